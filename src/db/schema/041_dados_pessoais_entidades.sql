-- dados pessoais entidades

ALTER TABLE entidades ADD COLUMN pessoa_contacto TEXT;
ALTER TABLE entidades ADD COLUMN telefone2 TEXT;
ALTER TABLE entidades ADD COLUMN data_nascimento TEXT;
ALTER TABLE entidades ADD COLUMN sexo TEXT;
ALTER TABLE entidades ADD COLUMN documento_identificacao TEXT;
ALTER TABLE entidades ADD COLUMN nacionalidade TEXT;
ALTER TABLE entidades ADD COLUMN profissao TEXT;

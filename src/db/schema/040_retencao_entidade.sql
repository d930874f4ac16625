-- retencao entidade

ALTER TABLE entidades ADD COLUMN retencao TEXT;

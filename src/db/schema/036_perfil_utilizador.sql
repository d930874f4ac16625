-- perfil utilizador

ALTER TABLE utilizadores ADD COLUMN foto TEXT;
ALTER TABLE utilizadores ADD COLUMN email TEXT;
ALTER TABLE utilizadores ADD COLUMN telefone TEXT;

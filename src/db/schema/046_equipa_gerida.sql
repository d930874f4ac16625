-- equipa gerida

ALTER TABLE postos ADD COLUMN conta_id TEXT;

ALTER TABLE utilizadores ADD COLUMN conta_id TEXT;
ALTER TABLE armazens ADD COLUMN conta_id TEXT;

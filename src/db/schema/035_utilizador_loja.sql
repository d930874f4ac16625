-- utilizador loja

ALTER TABLE utilizadores ADD COLUMN armazem_id INTEGER REFERENCES armazens(id);

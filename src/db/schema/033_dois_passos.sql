-- dois passos

ALTER TABLE utilizadores ADD COLUMN totp_segredo TEXT;
ALTER TABLE utilizadores ADD COLUMN totp_ultimo INTEGER;
ALTER TABLE utilizadores ADD COLUMN totp_recuperacao TEXT;

INSERT OR IGNORE INTO config (chave, valor) VALUES ('seguranca.dois_passos_internet', '0');

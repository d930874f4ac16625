-- fecho caixa

ALTER TABLE caixa_sessoes ADD COLUMN numero_z INTEGER;
ALTER TABLE caixa_sessoes ADD COLUMN contagem TEXT;
ALTER TABLE caixa_sessoes ADD COLUMN contado_modos TEXT;
ALTER TABLE caixa_sessoes ADD COLUMN cego INTEGER NOT NULL DEFAULT 0;
ALTER TABLE caixa_sessoes ADD COLUMN fechada_por INTEGER REFERENCES utilizadores(id);
ALTER TABLE caixa_sessoes ADD COLUMN observacoes TEXT;

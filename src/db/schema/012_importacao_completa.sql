-- importacao completa

ALTER TABLE contas ADD COLUMN id_origem TEXT;
ALTER TABLE movimentos_tesouraria ADD COLUMN id_origem TEXT;
ALTER TABLE caixa_sessoes ADD COLUMN id_origem TEXT;

ALTER TABLE rh_processamentos ADD COLUMN importado INTEGER NOT NULL DEFAULT 0;
ALTER TABLE rh_honorarios ADD COLUMN importado INTEGER NOT NULL DEFAULT 0;

CREATE INDEX idx_mov_tes_origem ON movimentos_tesouraria(id_origem);

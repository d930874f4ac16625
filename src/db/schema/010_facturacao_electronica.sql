-- facturacao electronica

CREATE TABLE fe_envios (
    id INTEGER PRIMARY KEY,
    documento_id INTEGER NOT NULL UNIQUE REFERENCES documentos(id),
    estado TEXT NOT NULL DEFAULT 'PENDENTE',
    request_id TEXT,
    erros TEXT,
    tentativas INTEGER NOT NULL DEFAULT 0,
    corrige TEXT,
    ambiente TEXT,
    criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime')),
    enviado_em TEXT,
    verificado_em TEXT
);
ALTER TABLE series ADD COLUMN fe_agt INTEGER NOT NULL DEFAULT 0;

INSERT OR IGNORE INTO config (chave, valor) VALUES ('fe.ativo', '0');
INSERT OR IGNORE INTO config (chave, valor) VALUES ('fe.ambiente', 'HML');
INSERT OR IGNORE INTO config (chave, valor) VALUES ('fe.estabelecimento', 'SEDE');
INSERT OR IGNORE INTO config (chave, valor) VALUES ('fe.produto', 'Doruna');

CREATE INDEX idx_fe_estado ON fe_envios(estado);

-- api

ALTER TABLE artigos ADD COLUMN alterado_em TEXT;

ALTER TABLE documentos ADD COLUMN api_chave_id INTEGER;
ALTER TABLE entidades ADD COLUMN alterado_em TEXT;

CREATE TABLE api_chaves (
    id INTEGER PRIMARY KEY,
    nome TEXT NOT NULL,
    prefixo TEXT NOT NULL UNIQUE,
    hash TEXT NOT NULL,
    utilizador_id INTEGER NOT NULL REFERENCES utilizadores(id),
    posto_id INTEGER REFERENCES postos(id),
    permissoes TEXT NOT NULL DEFAULT '[]',
    ips TEXT,
    limite_minuto INTEGER NOT NULL DEFAULT 120,
    expira_em TEXT,
    ativa INTEGER NOT NULL DEFAULT 1,
    revogada_em TEXT,
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    criado_por INTEGER REFERENCES utilizadores(id),
    ultimo_uso TEXT,
    ultimo_ip TEXT,
    pedidos INTEGER NOT NULL DEFAULT 0
);
-- Registo dos pedidos feitos à API (guardado 90 dias)
CREATE TABLE api_pedidos (
    id INTEGER PRIMARY KEY,
    data_hora TEXT NOT NULL,
    chave_id INTEGER,
    ip TEXT,
    metodo TEXT NOT NULL,
    caminho TEXT NOT NULL,
    estado INTEGER NOT NULL,
    duracao_ms INTEGER NOT NULL DEFAULT 0,
    erro TEXT
);
CREATE TABLE api_idempotencia (
    chave_id INTEGER NOT NULL,
    idem TEXT NOT NULL,
    documento_id INTEGER NOT NULL REFERENCES documentos(id),
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    PRIMARY KEY (chave_id, idem)
);

-- existing articles take their creation time as last change
UPDATE artigos SET alterado_em = replace(criado_em, ' ', 'T');

-- Entidades existentes: última alteração = criação, no formato com "T"
UPDATE entidades SET alterado_em = replace(criado_em, ' ', 'T');

INSERT OR IGNORE INTO config (chave, valor) VALUES ('api.ativo', '0');
INSERT OR IGNORE INTO config (chave, valor) VALUES ('api.porta', '7800');
INSERT OR IGNORE INTO config (chave, valor) VALUES ('api.rede', '1');

CREATE INDEX idx_artigos_alterado ON artigos(alterado_em);

CREATE INDEX idx_docs_api_chave ON documentos(api_chave_id);

CREATE INDEX idx_api_pedidos_data ON api_pedidos(data_hora);
CREATE INDEX idx_api_pedidos_chave ON api_pedidos(chave_id, id);
CREATE INDEX idx_entidades_alterado ON entidades(alterado_em);

CREATE TRIGGER trg_artigos_criado
AFTER INSERT ON artigos
BEGIN
    UPDATE artigos SET alterado_em = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = NEW.id;
END;
CREATE TRIGGER trg_artigos_alterado
AFTER UPDATE ON artigos
WHEN NEW.alterado_em IS OLD.alterado_em
BEGIN
    UPDATE artigos SET alterado_em = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = NEW.id;
END;
CREATE TRIGGER trg_entidades_criada
AFTER INSERT ON entidades
BEGIN
    UPDATE entidades SET alterado_em = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = NEW.id;
END;
CREATE TRIGGER trg_entidades_alterada
AFTER UPDATE ON entidades
WHEN NEW.alterado_em IS OLD.alterado_em
BEGIN
    UPDATE entidades SET alterado_em = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = NEW.id;
END;

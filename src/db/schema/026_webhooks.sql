-- webhooks

CREATE TABLE api_webhooks (
    id INTEGER PRIMARY KEY,
    nome TEXT NOT NULL,
    url TEXT NOT NULL,
    eventos TEXT NOT NULL DEFAULT '[]',
    segredo TEXT NOT NULL,
    ativo INTEGER NOT NULL DEFAULT 1,
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    ultimo_envio TEXT,
    ultimo_estado INTEGER,
    falhas_seguidas INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE api_eventos (
    id INTEGER PRIMARY KEY,
    tipo TEXT NOT NULL,
    objecto_id INTEGER,
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    distribuido INTEGER NOT NULL DEFAULT 0,
    pendente INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE api_entregas (
    id INTEGER PRIMARY KEY,
    webhook_id INTEGER NOT NULL REFERENCES api_webhooks(id) ON DELETE CASCADE,
    evento_id INTEGER NOT NULL REFERENCES api_eventos(id) ON DELETE CASCADE,
    estado TEXT NOT NULL DEFAULT 'PENDENTE',
    tentativas INTEGER NOT NULL DEFAULT 0,
    proxima_em TEXT,
    codigo_http INTEGER,
    erro TEXT,
    entregue_em TEXT,
    UNIQUE (webhook_id, evento_id)
);

CREATE INDEX idx_api_eventos_distr ON api_eventos(distribuido, tipo, objecto_id);
CREATE INDEX idx_api_eventos_pend ON api_eventos(pendente, criado_em);
CREATE INDEX idx_api_entregas_estado ON api_entregas(estado, proxima_em);

CREATE TRIGGER trg_evento_documento
AFTER INSERT ON documentos
WHEN NEW.importado = 0
 AND EXISTS (SELECT 1 FROM api_webhooks WHERE ativo = 1)
BEGIN
    INSERT INTO api_eventos (tipo, objecto_id) VALUES ('documento.emitido', NEW.id);
END;
CREATE TRIGGER trg_evento_anulacao
AFTER UPDATE OF estado ON documentos
WHEN NEW.estado = 'A' AND OLD.estado <> 'A'
 AND EXISTS (SELECT 1 FROM api_webhooks WHERE ativo = 1)
BEGIN
    INSERT INTO api_eventos (tipo, objecto_id) VALUES ('documento.anulado', NEW.id);
END;
CREATE TRIGGER trg_evento_stock
AFTER INSERT ON movimentos_stock
WHEN EXISTS (SELECT 1 FROM api_webhooks WHERE ativo = 1)
 AND NOT EXISTS (SELECT 1 FROM api_eventos
                 WHERE tipo = 'stock.alterado' AND objecto_id = NEW.artigo_id AND distribuido = 0)
BEGIN
    INSERT INTO api_eventos (tipo, objecto_id) VALUES ('stock.alterado', NEW.artigo_id);
END;
CREATE TRIGGER trg_evento_artigo_novo
AFTER INSERT ON artigos
WHEN EXISTS (SELECT 1 FROM api_webhooks WHERE ativo = 1)
 AND NOT EXISTS (SELECT 1 FROM api_eventos
                 WHERE tipo = 'artigo.alterado' AND objecto_id = NEW.id AND distribuido = 0)
BEGIN
    INSERT INTO api_eventos (tipo, objecto_id) VALUES ('artigo.alterado', NEW.id);
END;
CREATE TRIGGER trg_evento_artigo
AFTER UPDATE ON artigos
WHEN EXISTS (SELECT 1 FROM api_webhooks WHERE ativo = 1)
 AND NOT EXISTS (SELECT 1 FROM api_eventos
                 WHERE tipo = 'artigo.alterado' AND objecto_id = NEW.id AND distribuido = 0)
BEGIN
    INSERT INTO api_eventos (tipo, objecto_id) VALUES ('artigo.alterado', NEW.id);
END;

-- codigos balanca

CREATE TABLE artigo_codigos (
    id INTEGER PRIMARY KEY,
    artigo_id INTEGER NOT NULL REFERENCES artigos(id) ON DELETE CASCADE,
    codigo TEXT NOT NULL UNIQUE,
    descricao TEXT,
    quantidade REAL NOT NULL DEFAULT 1
);
ALTER TABLE artigos ADD COLUMN codigo_balanca TEXT;

CREATE INDEX idx_artigo_codigos_artigo ON artigo_codigos(artigo_id);
CREATE INDEX idx_artigos_balanca ON artigos(codigo_balanca);

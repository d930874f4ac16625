-- promocoes cupoes

CREATE TABLE promocao_regras (
    id INTEGER PRIMARY KEY,
    descricao TEXT NOT NULL,
    tipo TEXT NOT NULL,
    artigo_id INTEGER REFERENCES artigos(id),
    familia_id INTEGER REFERENCES familias(id),
    leve REAL,
    pague REAL,
    quantidade_min REAL,
    desconto_pct REAL,
    hora_inicio TEXT,
    hora_fim TEXT,
    dias_semana TEXT,
    data_inicio TEXT,
    data_fim TEXT,
    ativo INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE cupoes (
    id INTEGER PRIMARY KEY,
    codigo TEXT NOT NULL UNIQUE,
    descricao TEXT,
    tipo TEXT NOT NULL,
    valor REAL NOT NULL,
    valor_minimo INTEGER NOT NULL DEFAULT 0,
    data_inicio TEXT,
    data_fim TEXT,
    utilizacoes_max INTEGER,
    utilizacoes INTEGER NOT NULL DEFAULT 0,
    ativo INTEGER NOT NULL DEFAULT 1
);

ALTER TABLE documentos ADD COLUMN cupao TEXT;

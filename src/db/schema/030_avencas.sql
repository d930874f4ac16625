-- avencas

CREATE TABLE avencas (
    id INTEGER PRIMARY KEY,
    entidade_id INTEGER NOT NULL REFERENCES entidades(id),
    descricao TEXT NOT NULL,
    periodicidade TEXT NOT NULL DEFAULT 'MENSAL'
        CHECK (periodicidade IN ('MENSAL', 'TRIMESTRAL', 'SEMESTRAL', 'ANUAL')),
    proxima TEXT NOT NULL,
    fim TEXT,
    prazo TEXT,
    observacoes TEXT,
    vendedor_id INTEGER REFERENCES funcionarios(id),
    ativo INTEGER NOT NULL DEFAULT 1,
    criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime')),
    alterado_em TEXT
);
CREATE TABLE avenca_linhas (
    id INTEGER PRIMARY KEY,
    avenca_id INTEGER NOT NULL REFERENCES avencas(id) ON DELETE CASCADE,
    artigo_id INTEGER NOT NULL REFERENCES artigos(id),
    descricao TEXT,
    quantidade REAL NOT NULL DEFAULT 1 CHECK (quantidade > 0),
    preco INTEGER,
    desconto REAL NOT NULL DEFAULT 0 CHECK (desconto BETWEEN 0 AND 100)
);
CREATE TABLE avenca_emissoes (
    id INTEGER PRIMARY KEY,
    avenca_id INTEGER NOT NULL REFERENCES avencas(id),
    periodo TEXT NOT NULL,
    documento_id INTEGER REFERENCES documentos(id),
    emitido_em TEXT NOT NULL DEFAULT (datetime('now','localtime')),
    UNIQUE (avenca_id, periodo)
);

CREATE INDEX idx_avencas_proxima ON avencas(proxima) WHERE ativo = 1;
CREATE INDEX idx_avenca_linhas ON avenca_linhas(avenca_id);

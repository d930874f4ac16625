-- escola

CREATE TABLE anos_lectivos (
    id INTEGER PRIMARY KEY,
    designacao TEXT NOT NULL UNIQUE,
    inicio TEXT NOT NULL,
    fim TEXT NOT NULL,
    corrente INTEGER NOT NULL DEFAULT 0,
    CHECK (fim >= inicio)
);
CREATE TABLE turmas (
    id INTEGER PRIMARY KEY,
    ano_lectivo_id INTEGER NOT NULL REFERENCES anos_lectivos(id),
    classe TEXT NOT NULL,
    turma TEXT NOT NULL DEFAULT 'A',
    propina INTEGER NOT NULL DEFAULT 0 CHECK (propina >= 0),
    ativo INTEGER NOT NULL DEFAULT 1,
    UNIQUE (ano_lectivo_id, classe, turma)
);
CREATE TABLE matriculas (
    id INTEGER PRIMARY KEY,
    entidade_id INTEGER NOT NULL REFERENCES entidades(id),
    turma_id INTEGER NOT NULL REFERENCES turmas(id),
    ano_lectivo_id INTEGER NOT NULL REFERENCES anos_lectivos(id),
    data TEXT NOT NULL,
    desconto REAL NOT NULL DEFAULT 0 CHECK (desconto BETWEEN 0 AND 100),
    avenca_id INTEGER REFERENCES avencas(id),
    estado TEXT NOT NULL DEFAULT 'ACTIVA' CHECK (estado IN ('ACTIVA', 'ANULADA')),
    criado_em TEXT NOT NULL DEFAULT (datetime('now','localtime'))
);

CREATE UNIQUE INDEX idx_matricula_ano ON matriculas(entidade_id, ano_lectivo_id) WHERE estado = 'ACTIVA';
CREATE INDEX idx_matriculas_turma ON matriculas(turma_id);

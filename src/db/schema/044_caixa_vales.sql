-- caixa vales

ALTER TABLE caixa_movimentos ADD COLUMN beneficiario TEXT;
ALTER TABLE caixa_movimentos ADD COLUMN utilizador_id INTEGER REFERENCES utilizadores(id);
CREATE TABLE caixa_movimento_linhas (
    id INTEGER PRIMARY KEY,
    movimento_id INTEGER NOT NULL REFERENCES caixa_movimentos(id),
    descricao TEXT NOT NULL,
    rubrica TEXT,
    valor INTEGER NOT NULL CHECK (valor > 0)
);

CREATE INDEX idx_caixa_movimento_linhas ON caixa_movimento_linhas(movimento_id);

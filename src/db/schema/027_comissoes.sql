-- comissoes

CREATE TABLE comissao_taxas (
    tipo TEXT NOT NULL CHECK (tipo IN ('VENDEDOR', 'FAMILIA')),
    ref_id INTEGER NOT NULL,
    pct REAL NOT NULL CHECK (pct >= 0 AND pct <= 100),
    PRIMARY KEY (tipo, ref_id)
);

-- sales commissions rubric; an existing 019 row is kept
INSERT OR IGNORE INTO rh_rubricas (codigo, descricao, tipo, incide_inss, incide_irt, isento_irt_ate, mapa, ordem) VALUES
    ('019', 'Comissões de vendas', 'REMUNERACAO', 1, 1, 0, 'outros', 19);

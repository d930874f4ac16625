-- importacao rh oficina lotes

ALTER TABLE of_viaturas ADD COLUMN id_origem TEXT;

ALTER TABLE lotes ADD COLUMN saldo_inicial REAL NOT NULL DEFAULT 0;

ALTER TABLE funcionarios ADD COLUMN id_origem TEXT;

CREATE INDEX idx_viat_origem ON of_viaturas(id_origem);

CREATE INDEX idx_func_origem ON funcionarios (id_origem);

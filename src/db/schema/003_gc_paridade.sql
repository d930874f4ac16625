-- gc paridade

ALTER TABLE documentos ADD COLUMN doc_externo TEXT;
ALTER TABLE documentos ADD COLUMN motivo TEXT;
ALTER TABLE documentos ADD COLUMN referencia TEXT;
ALTER TABLE documentos ADD COLUMN prazo TEXT;
ALTER TABLE documentos ADD COLUMN transporte TEXT;
ALTER TABLE documentos ADD COLUMN entidade_localidade TEXT;
CREATE TABLE prazos_pagamento (
    codigo TEXT PRIMARY KEY,
    descricao TEXT NOT NULL,
    dias INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE retencoes (
    codigo TEXT PRIMARY KEY,
    descricao TEXT NOT NULL,
    percentagem REAL NOT NULL,
    base TEXT NOT NULL DEFAULT 'LIQUIDO',
    ativo INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE documento_retencoes (
    id INTEGER PRIMARY KEY,
    documento_id INTEGER NOT NULL REFERENCES documentos(id) ON DELETE CASCADE,
    codigo TEXT NOT NULL,
    descricao TEXT NOT NULL,
    percentagem REAL NOT NULL,
    base INTEGER NOT NULL,
    valor INTEGER NOT NULL
);
CREATE TABLE contas (
    id INTEGER PRIMARY KEY,
    descricao TEXT NOT NULL,
    tipo TEXT NOT NULL DEFAULT 'CAIXA',
    banco TEXT,
    agencia TEXT,
    numero TEXT,
    iban TEXT,
    saldo_inicial INTEGER NOT NULL DEFAULT 0,
    ativo INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE centros_custo (
    id INTEGER PRIMARY KEY,
    descricao TEXT NOT NULL,
    tipo TEXT NOT NULL DEFAULT 'DESPESA',
    ativo INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE movimentos_tesouraria (
    id INTEGER PRIMARY KEY,
    data TEXT NOT NULL,
    data_hora TEXT NOT NULL,
    conta_id INTEGER NOT NULL REFERENCES contas(id),
    tipo TEXT NOT NULL,
    valor INTEGER NOT NULL,
    descricao TEXT NOT NULL,
    centro_custo_id INTEGER REFERENCES centros_custo(id),
    entidade_id INTEGER REFERENCES entidades(id),
    documento TEXT,
    transferencia INTEGER,
    anulado INTEGER NOT NULL DEFAULT 0,
    motivo_anulacao TEXT,
    utilizador_id INTEGER NOT NULL REFERENCES utilizadores(id)
);

ALTER TABLE tipos_documento ADD COLUMN entidade TEXT;
ALTER TABLE tipos_documento ADD COLUMN credito INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tipos_documento ADD COLUMN externo INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tipos_documento ADD COLUMN grupo TEXT NOT NULL DEFAULT 'VENDAS';
ALTER TABLE tipos_documento ADD COLUMN ordem INTEGER NOT NULL DEFAULT 0;
ALTER TABLE modos_pagamento ADD COLUMN conta_id INTEGER NOT NULL DEFAULT 1;

INSERT INTO prazos_pagamento (codigo, descricao, dias) VALUES
    ('PP', 'Pronto pagamento', 0),
    ('15', '15 dias', 15),
    ('30', '30 dias', 30),
    ('45', '45 dias', 45),
    ('60', '60 dias', 60),
    ('90', '90 dias', 90);
INSERT INTO retencoes (codigo, descricao, percentagem, base) VALUES
    ('II', 'Imposto Industrial', 6.5, 'LIQUIDO'),
    ('IRT', 'Imposto sobre o Rendimento do Trabalho', 6.5, 'LIQUIDO'),
    ('IS', 'Imposto de Selo', 1, 'LIQUIDO'),
    ('IPU', 'Imposto Predial Urbano', 15, 'LIQUIDO'),
    ('IAC', 'Imposto sobre a Aplicação de Capitais', 10, 'LIQUIDO'),
    ('IVA', 'IVA Cativo', 50, 'IVA');
INSERT INTO contas (id, descricao, tipo) VALUES
    (1, 'Caixa Principal', 'CAIXA'),
    (2, 'Banco', 'BANCO');
INSERT INTO centros_custo (id, descricao, tipo) VALUES
    (1, 'Água e electricidade', 'DESPESA'),
    (2, 'Combustível', 'DESPESA'),
    (3, 'Salários', 'DESPESA'),
    (4, 'Renda', 'DESPESA'),
    (5, 'Comunicações', 'DESPESA'),
    (6, 'Material de escritório', 'DESPESA'),
    (7, 'Manutenção', 'DESPESA'),
    (8, 'Impostos e taxas', 'DESPESA'),
    (9, 'Outras despesas', 'DESPESA'),
    (10, 'Reforço de caixa', 'RECEITA'),
    (11, 'Outras receitas', 'RECEITA');

-- classificação dos tipos já existentes
UPDATE tipos_documento SET entidade = 'C', credito = 0, externo = 0, grupo = 'VENDAS', ordem = 1 WHERE codigo = 'FT';
UPDATE tipos_documento SET entidade = 'C', credito = 0, externo = 0, grupo = 'VENDAS', ordem = 2 WHERE codigo = 'FR';
UPDATE tipos_documento SET entidade = 'C', credito = 0, externo = 0, grupo = 'VENDAS', ordem = 3 WHERE codigo = 'PP';
UPDATE tipos_documento SET entidade = 'C', credito = 1, externo = 0, grupo = 'VENDAS', ordem = 4 WHERE codigo = 'NC';
UPDATE tipos_documento SET entidade = 'C', credito = 0, externo = 0, grupo = 'VENDAS', ordem = 5 WHERE codigo = 'ND';
UPDATE tipos_documento SET entidade = 'C', credito = 0, externo = 0, grupo = 'VENDAS', ordem = 6 WHERE codigo = 'NE';
UPDATE tipos_documento SET entidade = 'C', credito = 0, externo = 0, grupo = 'VENDAS', ordem = 7 WHERE codigo = 'OR';
UPDATE tipos_documento SET entidade = 'C', credito = 0, externo = 0, grupo = 'VENDAS', ordem = 8 WHERE codigo = 'GT';
UPDATE tipos_documento SET entidade = 'C', credito = 0, externo = 0, grupo = 'VENDAS', ordem = 9 WHERE codigo = 'RC';
UPDATE tipos_documento SET entidade = 'F', credito = 0, externo = 1, grupo = 'COMPRAS', ordem = 20 WHERE codigo = 'FC';
UPDATE tipos_documento SET entidade = NULL, credito = 0, externo = 0, grupo = 'STOCK', ordem = 40 WHERE codigo = 'ES';
UPDATE tipos_documento SET entidade = NULL, credito = 0, externo = 0, grupo = 'STOCK', ordem = 41 WHERE codigo = 'SS';
UPDATE tipos_documento SET entidade = NULL, credito = 0, externo = 0, grupo = 'STOCK', ordem = 42 WHERE codigo = 'TS';
UPDATE tipos_documento SET entidade = NULL, credito = 0, externo = 0, grupo = 'STOCK', ordem = 43 WHERE codigo = 'CI';
UPDATE tipos_documento SET entidade = NULL, credito = 0, externo = 0, grupo = 'STOCK', ordem = 44 WHERE codigo = 'IN';
-- tipos de compras e pagamentos
INSERT OR IGNORE INTO tipos_documento (codigo, descricao, classe, stock, conta_corrente, pago_no_acto, assinado, vias, ativo, entidade, credito, externo, grupo, ordem) VALUES
    ('AF', 'Factura/Recibo (Autofacturação)', 'COMPRA', 1, 0, 1, 1, 2, 1, 'F', 0, 0, 'COMPRAS', 10),
    ('VFR', 'V/Factura/Recibo', 'COMPRA', 1, 0, 1, 0, 1, 1, 'F', 0, 1, 'COMPRAS', 21),
    ('VNC', 'V/Nota de Crédito', 'COMPRA', -1, -1, 0, 0, 1, 1, 'F', 1, 1, 'COMPRAS', 22),
    ('VND', 'V/Nota de Débito', 'COMPRA', 0, 1, 0, 0, 1, 1, 'F', 0, 1, 'COMPRAS', 23),
    ('VNE', 'Encomenda a Fornecedor', 'COMPRA_DOC', 0, 0, 0, 0, 1, 1, 'F', 0, 0, 'COMPRAS', 24),
    ('VOR', 'V/Orçamento', 'COMPRA_DOC', 0, 0, 0, 0, 1, 1, 'F', 0, 1, 'COMPRAS', 25),
    ('VGT', 'V/Guia de Transporte', 'COMPRA_DOC', 0, 0, 0, 0, 1, 1, 'F', 0, 1, 'COMPRAS', 26),
    ('VRC', 'Pagamento a Fornecedor', 'PAGAMENTO', 0, -1, 1, 0, 1, 1, 'F', 0, 0, 'COMPRAS', 27);
-- os modos bancários entram na conta 2 (Banco)
UPDATE modos_pagamento SET conta_id = 2 WHERE codigo IN ('MB', 'TB', 'CC', 'CH');

CREATE INDEX idx_mov_tes_data ON movimentos_tesouraria(data);

-- Fluxo de caixa: pagamentos de documentos, movimentos de caixa e movimentos de tesouraria
CREATE VIEW vw_fluxo AS
SELECT 'D' || p.id AS chave,
       d.data_emissao AS data,
       d.data_hora AS data_hora,
       m.conta_id AS conta_id,
       CASE WHEN t.grupo = 'COMPRAS' THEN 'SAIDA' ELSE 'ENTRADA' END AS tipo,
       p.valor AS valor,
       d.numero_doc AS documento,
       d.entidade_nome AS descricao,
       m.descricao AS rubrica,
       'DOCUMENTO' AS origem,
       d.id AS origem_id,
       0 AS anulado
FROM documento_pagamentos p
JOIN documentos d ON d.id = p.documento_id
JOIN tipos_documento t ON t.codigo = d.tipo_codigo
JOIN modos_pagamento m ON m.codigo = p.modo_codigo
WHERE d.estado <> 'A'
UNION ALL
SELECT 'C' || cm.id,
       substr(cm.data_hora, 1, 10),
       cm.data_hora,
       COALESCE(m.conta_id, 1),
       cm.tipo,
       cm.valor,
       NULL,
       cm.descricao,
       COALESCE(cm.rubrica, 'Caixa POS'),
       'CAIXA',
       cm.id,
       0
FROM caixa_movimentos cm
LEFT JOIN modos_pagamento m ON m.codigo = COALESCE(cm.modo_codigo, 'NU')
UNION ALL
SELECT 'T' || mt.id,
       mt.data,
       mt.data_hora,
       mt.conta_id,
       mt.tipo,
       mt.valor,
       mt.documento,
       mt.descricao,
       cc.descricao,
       'TESOURARIA',
       mt.id,
       mt.anulado
FROM movimentos_tesouraria mt
LEFT JOIN centros_custo cc ON cc.id = mt.centro_custo_id;

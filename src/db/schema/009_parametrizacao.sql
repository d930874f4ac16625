-- parametrizacao

ALTER TABLE tipos_documento ADD COLUMN validade_dias INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tipos_documento ADD COLUMN repetir_linhas INTEGER NOT NULL DEFAULT 1;
ALTER TABLE tipos_documento ADD COLUMN prefixo_extenso TEXT;
ALTER TABLE tipos_documento ADD COLUMN texto_rodape TEXT;
ALTER TABLE tipos_documento ADD COLUMN formato TEXT NOT NULL DEFAULT 'A4';

-- a repetição de linhas passa das opções gerais para cada tipo
UPDATE tipos_documento SET repetir_linhas = COALESCE(
    (SELECT CAST(valor AS INTEGER) FROM config WHERE chave = 'vendas.repetir_linhas'), 1)
WHERE grupo = 'VENDAS';
UPDATE tipos_documento SET repetir_linhas = COALESCE(
    (SELECT CAST(valor AS INTEGER) FROM config WHERE chave = 'compras.repetir_linhas'), 1)
WHERE grupo = 'COMPRAS';
INSERT OR IGNORE INTO config (chave, valor) VALUES ('doc.mostrar_bancos', '1');
INSERT OR IGNORE INTO config (chave, valor) VALUES ('doc.valor_extenso', '0');
INSERT OR IGNORE INTO config (chave, valor) VALUES ('doc.assinaturas', '0');
INSERT OR IGNORE INTO config (chave, valor) VALUES ('doc.mostrar_operador', '1');

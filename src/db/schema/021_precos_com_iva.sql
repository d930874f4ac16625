-- precos com iva

ALTER TABLE artigos ADD COLUMN pvp1 INTEGER;
ALTER TABLE artigos ADD COLUMN pvp2 INTEGER;
ALTER TABLE artigos ADD COLUMN pvp3 INTEGER;
ALTER TABLE artigos ADD COLUMN pvp4 INTEGER;

ALTER TABLE documento_linhas ADD COLUMN pvp_unitario INTEGER;

-- prices with VAT from the prices without VAT at the article's rate
UPDATE artigos SET
    pvp1 = CAST(ROUND(preco1 * (100 + COALESCE((SELECT t.percentagem FROM taxas_iva t WHERE t.id = artigos.taxa_iva_id), 0)) / 100.0) AS INTEGER),
    pvp2 = CAST(ROUND(preco2 * (100 + COALESCE((SELECT t.percentagem FROM taxas_iva t WHERE t.id = artigos.taxa_iva_id), 0)) / 100.0) AS INTEGER),
    pvp3 = CAST(ROUND(preco3 * (100 + COALESCE((SELECT t.percentagem FROM taxas_iva t WHERE t.id = artigos.taxa_iva_id), 0)) / 100.0) AS INTEGER),
    pvp4 = CAST(ROUND(preco4 * (100 + COALESCE((SELECT t.percentagem FROM taxas_iva t WHERE t.id = artigos.taxa_iva_id), 0)) / 100.0) AS INTEGER);

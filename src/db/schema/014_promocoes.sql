-- promocoes

ALTER TABLE artigos ADD COLUMN promo_desconto REAL NOT NULL DEFAULT 0;
ALTER TABLE artigos ADD COLUMN promo_inicio TEXT;
ALTER TABLE artigos ADD COLUMN promo_fim TEXT;

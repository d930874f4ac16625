-- tipo inventario

ALTER TABLE artigos ADD COLUMN tipo_inventario TEXT NOT NULL DEFAULT 'M';

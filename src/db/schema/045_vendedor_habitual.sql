-- vendedor habitual

ALTER TABLE entidades ADD COLUMN vendedor_id INTEGER REFERENCES funcionarios(id);

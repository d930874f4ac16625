-- marca da empresa

-- Cada mudança da ficha da empresa dá-lhe uma marca nova, ao acaso, guardada
-- ao lado: o texto da empresa, que segue em cada documento emitido e pode
-- levar um logótipo de centenas de kilobytes, fica em memória e basta ler a
-- marca para saber se ainda é o mesmo. Os gatilhos mudam-na com a ficha, na
-- mesma transacção, também quando a ficha é mexida fora do Mercalo (sem
-- "OR REPLACE": a regra de conflito de quem grava a ficha passaria à frente).
CREATE TABLE empresa_marca (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    marca INTEGER NOT NULL
);
INSERT INTO empresa_marca (id, marca) VALUES (1, random());
CREATE TRIGGER trg_empresa_marca_ins AFTER INSERT ON empresa
BEGIN
    UPDATE empresa_marca SET marca = random() WHERE id = 1;
    INSERT INTO empresa_marca (id, marca) SELECT 1, random() WHERE NOT EXISTS (SELECT 1 FROM empresa_marca);
END;
CREATE TRIGGER trg_empresa_marca_upd AFTER UPDATE ON empresa
BEGIN
    UPDATE empresa_marca SET marca = random() WHERE id = 1;
    INSERT INTO empresa_marca (id, marca) SELECT 1, random() WHERE NOT EXISTS (SELECT 1 FROM empresa_marca);
END;
CREATE TRIGGER trg_empresa_marca_del AFTER DELETE ON empresa
BEGIN
    UPDATE empresa_marca SET marca = random() WHERE id = 1;
    INSERT INTO empresa_marca (id, marca) SELECT 1, random() WHERE NOT EXISTS (SELECT 1 FROM empresa_marca);
END;

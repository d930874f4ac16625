-- ramos

ALTER TABLE artigos ADD COLUMN atributos TEXT;

-- further units, each only where no unit has its abbreviation yet
INSERT INTO unidades (descricao, abreviatura) SELECT 'Hora', 'H' WHERE NOT EXISTS (SELECT 1 FROM unidades WHERE abreviatura = 'H');
INSERT INTO unidades (descricao, abreviatura) SELECT 'Dia', 'DIA' WHERE NOT EXISTS (SELECT 1 FROM unidades WHERE abreviatura = 'DIA');
INSERT INTO unidades (descricao, abreviatura) SELECT 'Mês', 'MES' WHERE NOT EXISTS (SELECT 1 FROM unidades WHERE abreviatura = 'MES');
INSERT INTO unidades (descricao, abreviatura) SELECT 'Par', 'PAR' WHERE NOT EXISTS (SELECT 1 FROM unidades WHERE abreviatura = 'PAR');
INSERT INTO unidades (descricao, abreviatura) SELECT 'Metro quadrado', 'M2' WHERE NOT EXISTS (SELECT 1 FROM unidades WHERE abreviatura = 'M2');
INSERT INTO unidades (descricao, abreviatura) SELECT 'Pacote', 'PCT' WHERE NOT EXISTS (SELECT 1 FROM unidades WHERE abreviatura = 'PCT');

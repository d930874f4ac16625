-- moedas pos

ALTER TABLE moedas ADD COLUMN pos INTEGER NOT NULL DEFAULT 0;

-- an active dollar with a known rate stays accepted at the till
UPDATE moedas SET pos = 1 WHERE codigo = 'USD' AND ativo = 1 AND cambio > 1;

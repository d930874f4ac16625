-- motivos isencao agt

-- missing exemption reasons; existing codes keep their wording
INSERT OR IGNORE INTO motivos_isencao (codigo, descricao) VALUES
    ('M15', 'Isento nos termos da alínea f) do nº1 do artigo 12.º do CIVA'),
    ('M16', 'Isento nos termos da alínea g) do nº1 do artigo 12.º do CIVA'),
    ('M17', 'Isento nos termos da alínea h) do nº1 do artigo 12.º do CIVA'),
    ('M18', 'Isento nos termos da alínea i) do nº1 do artigo 12.º do CIVA'),
    ('M19', 'Isento nos termos da alínea j) do nº1 do artigo 12.º do CIVA'),
    ('M21', 'Isento nos termos da alínea l) do nº1 do artigo 12.º do CIVA'),
    ('M22', 'Isento nos termos da alínea m) do artigo 12.º do CIVA'),
    ('M23', 'Isento nos termos da alínea n) do artigo 12.º do CIVA'),
    ('M24', 'Isento nos termos da alínea o) do artigo 12.º do CIVA');

-- importados e tipos protegidos

-- Um documento importado fica fora das protecções da cadeia de assinaturas;
-- por isso só entra durante uma importação de dados. A importação abre a sua
-- linha em `importacoes` (em_curso = 1) no início da transacção, guarda o
-- primeiro id de documento que pode usar e, antes de confirmar, fecha-a com o
-- último: os documentos importados de cada importação ficam entre os dois.
-- Fora de uma importação em curso, um INSERT de um documento importado é
-- recusado.
ALTER TABLE importacoes ADD COLUMN em_curso INTEGER NOT NULL DEFAULT 0;
ALTER TABLE importacoes ADD COLUMN primeiro_documento INTEGER;
ALTER TABLE importacoes ADD COLUMN ultimo_documento INTEGER;

-- O histórico já importado numa base anterior a esta versão fica por conta
-- da última importação registada.
UPDATE importacoes
SET primeiro_documento = (SELECT MIN(id) FROM documentos WHERE importado <> 0),
    ultimo_documento = (SELECT MAX(id) FROM documentos WHERE importado <> 0)
WHERE id = (SELECT MAX(id) FROM importacoes);

CREATE TRIGGER trg_doc_importado_ins
BEFORE INSERT ON documentos
WHEN NEW.importado IS NOT 0
 AND NOT EXISTS (SELECT 1 FROM importacoes WHERE em_curso = 1)
BEGIN
    SELECT RAISE(ABORT, 'Um documento importado só entra pela importação de dados.');
END;

-- O código de um tipo assinado, sempre assinado ou com documentos não muda
-- nem desaparece: os documentos e as séries ficariam com um tipo que não
-- existe, fora da verificação da cadeia, e o tipo deixava de se emitir.
CREATE TRIGGER trg_tipo_codigo
BEFORE UPDATE OF codigo ON tipos_documento
WHEN NEW.codigo IS NOT OLD.codigo
 AND (OLD.assinado = 1 OR OLD.codigo IN ('FR', 'FT', 'NC', 'ND', 'RC', 'PP', 'OR', 'GT', 'NE', 'AF')
      OR EXISTS (SELECT 1 FROM documentos d WHERE d.tipo_codigo = OLD.codigo))
BEGIN
    SELECT RAISE(ABORT, 'O código de um tipo de documento assinado ou com documentos não pode ser mudado.');
END;
CREATE TRIGGER trg_tipo_assinado_del
BEFORE DELETE ON tipos_documento
WHEN OLD.assinado = 1 OR OLD.codigo IN ('FR', 'FT', 'NC', 'ND', 'RC', 'PP', 'OR', 'GT', 'NE', 'AF')
  OR EXISTS (SELECT 1 FROM documentos d WHERE d.tipo_codigo = OLD.codigo)
BEGIN
    SELECT RAISE(ABORT, 'Um tipo de documento assinado ou com documentos não pode ser apagado.');
END;

-- importado protegido

-- Um documento emitido aqui não passa a importado: a marca desligaria todas
-- as protecções da linha (assinatura, anulação, versão da chave).
CREATE TRIGGER trg_doc_importado
BEFORE UPDATE OF importado ON documentos
WHEN OLD.importado = 0 AND NEW.importado IS NOT 0
BEGIN
    SELECT RAISE(ABORT, 'Um documento emitido neste sistema não pode passar a importado.');
END;

-- motivo da anulacao

-- A anulação de um documento assinado exige o motivo que a anulação do
-- programa exige: aparado dos espaços das pontas (os mesmos caracteres de
-- espaço do Unicode que o programa apara), com pelo menos 5 bytes. Uma linha
-- ANULAR escrita à mão com um motivo de quatro letras já não basta.
DROP TRIGGER trg_doc_anular;
CREATE TRIGGER trg_doc_anular
BEFORE UPDATE OF estado ON documentos
WHEN NEW.estado = 'A' AND OLD.estado IS NOT 'A' AND OLD.hash <> '' AND OLD.importado = 0
BEGIN
    SELECT RAISE(ABORT, 'Indique o motivo da anulação.')
    WHERE COALESCE(length(CAST(trim(NEW.motivo_anulacao,
                                    char(9, 10, 11, 12, 13, 32, 133, 160, 5760, 8192, 8193, 8194, 8195, 8196,
                                         8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288))
                               AS BLOB)), 0) < 5;
    SELECT RAISE(ABORT, 'Um documento assinado só se anula pela anulação, com o motivo e o seu registo na auditoria.')
    WHERE NOT EXISTS (SELECT 1 FROM auditoria a
                      WHERE a.acao = 'ANULAR' AND a.detalhe = NEW.numero_doc || ': ' || NEW.motivo_anulacao
                        AND a.selo IS NULL);
END;

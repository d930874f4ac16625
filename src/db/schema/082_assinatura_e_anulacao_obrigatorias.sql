-- assinatura e anulacao obrigatorias

-- Facturas, facturas/recibo, notas de crédito e de débito, recibos,
-- proformas, orçamentos, guias, notas de encomenda e autofacturas são sempre
-- assinados, tenham ou não documentos: a marca não se desliga, nem por
-- UPDATE, nem trocando a linha do tipo por outra (INSERT OR REPLACE), nem
-- dando o código a outro tipo. Uma base onde já a tivessem desligado volta a
-- assinar.
UPDATE tipos_documento SET assinado = 1
WHERE codigo IN ('FR', 'FT', 'NC', 'ND', 'RC', 'PP', 'OR', 'GT', 'NE', 'AF') AND assinado IS NOT 1;

DROP TRIGGER trg_tipo_assinado;
CREATE TRIGGER trg_tipo_assinado
BEFORE UPDATE OF codigo, assinado ON tipos_documento
BEGIN
    SELECT RAISE(ABORT, 'Este tipo tem documentos assinados: a assinatura não pode ser desligada.')
    WHERE OLD.assinado = 1 AND NEW.assinado IS NOT 1
      AND EXISTS (SELECT 1 FROM documentos d
                  WHERE d.tipo_codigo = OLD.codigo AND d.hash <> '' AND d.importado = 0);
    SELECT RAISE(ABORT, 'Os documentos deste tipo são sempre assinados: a assinatura não pode ser desligada.')
    WHERE NEW.codigo IN ('FR', 'FT', 'NC', 'ND', 'RC', 'PP', 'OR', 'GT', 'NE', 'AF') AND NEW.assinado IS NOT 1;
END;
CREATE TRIGGER trg_tipo_assinado_ins
BEFORE INSERT ON tipos_documento
WHEN NEW.codigo IN ('FR', 'FT', 'NC', 'ND', 'RC', 'PP', 'OR', 'GT', 'NE', 'AF') AND NEW.assinado IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'Os documentos deste tipo são sempre assinados: a assinatura não pode ser desligada.');
END;

-- Um documento assinado só fica anulado pela anulação: o motivo e a linha
-- ANULAR da auditoria ("<número>: <motivo>"), escrita antes na mesma
-- transacção e ainda por selar, vêm com a mudança de estado. Um UPDATE solto
-- deixava a venda fora dos totais sem motivo, sem registo e sem devolver o
-- stock.
CREATE TRIGGER trg_doc_anular
BEFORE UPDATE OF estado ON documentos
WHEN NEW.estado = 'A' AND OLD.estado IS NOT 'A' AND OLD.hash <> '' AND OLD.importado = 0
 AND NOT EXISTS (SELECT 1 FROM auditoria a
                 WHERE a.acao = 'ANULAR' AND a.detalhe = NEW.numero_doc || ': ' || NEW.motivo_anulacao
                   AND a.selo IS NULL AND trim(NEW.motivo_anulacao) <> '')
BEGIN
    SELECT RAISE(ABORT, 'Um documento assinado só se anula pela anulação, com o motivo e o seu registo na auditoria.');
END;

-- Um número que a auditoria dá como emitido e cujo documento já não existe
-- não se emite segunda vez: só acontece com o documento apagado e a série
-- recuada fora do programa. (Com o documento lá, é uma substituição, que
-- trg_doc_assinado_ins recusa.)
CREATE TRIGGER trg_doc_numero_emitido
BEFORE INSERT ON documentos
WHEN NEW.hash <> '' AND NEW.importado = 0
 AND EXISTS (SELECT 1 FROM auditoria a WHERE a.acao = 'EMITIR' AND a.detalhe = NEW.numero_doc)
 AND NOT EXISTS (SELECT 1 FROM documentos d WHERE d.numero_doc = NEW.numero_doc)
BEGIN
    SELECT RAISE(ABORT, 'Este número já foi emitido: a numeração da série foi recuada fora do programa.');
END;

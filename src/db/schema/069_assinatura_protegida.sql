-- assinatura protegida

-- Um tipo com documentos assinados neste sistema continua a assinar: com a
-- marca desligada, os documentos novos sairiam sem assinatura e podiam ser
-- apagados.
CREATE TRIGGER trg_tipo_assinado
BEFORE UPDATE OF assinado ON tipos_documento
WHEN OLD.assinado = 1 AND NEW.assinado IS NOT 1
 AND EXISTS (SELECT 1 FROM documentos d
             WHERE d.tipo_codigo = OLD.codigo AND d.hash <> '' AND d.importado = 0)
BEGIN
    SELECT RAISE(ABORT, 'Este tipo tem documentos assinados: a assinatura não pode ser desligada.');
END;

-- As retenções de um documento assinado e os documentos que um recibo
-- assinado liquida são tão fixos como as linhas: os mesmos gatilhos.
CREATE TRIGGER trg_retencao_assinada_upd
BEFORE UPDATE ON documento_retencoes
WHEN EXISTS (SELECT 1 FROM documentos d
             WHERE d.id = OLD.documento_id AND d.hash <> '' AND d.importado = 0)
BEGIN
    SELECT RAISE(ABORT, 'Retenção de um documento assinado: não pode ser alterada.');
END;
CREATE TRIGGER trg_retencao_assinada_del
BEFORE DELETE ON documento_retencoes
WHEN EXISTS (SELECT 1 FROM documentos d
             WHERE d.id = OLD.documento_id AND d.hash <> '' AND d.importado = 0)
BEGIN
    SELECT RAISE(ABORT, 'Retenção de um documento assinado: não pode ser apagada.');
END;
CREATE TRIGGER trg_retencao_assinada_ins
BEFORE INSERT ON documento_retencoes
BEGIN
    SELECT RAISE(ABORT, 'Retenção de um documento assinado: não pode ser substituída.')
    WHERE EXISTS (SELECT 1 FROM documento_retencoes r JOIN documentos d ON d.id = r.documento_id
                  WHERE r.id = NEW.id AND d.hash <> '' AND d.importado = 0);
    SELECT RAISE(ABORT, 'Documento assinado: não pode receber retenções novas.')
    WHERE EXISTS (SELECT 1 FROM documentos d
                  WHERE d.id = NEW.documento_id AND d.hash <> '' AND d.importado = 0
                    AND EXISTS (SELECT 1 FROM auditoria a WHERE a.acao = 'EMITIR' AND a.detalhe = d.numero_doc));
END;
CREATE TRIGGER trg_retencao_para_assinado
BEFORE UPDATE OF documento_id ON documento_retencoes
WHEN NEW.documento_id IS NOT OLD.documento_id
 AND EXISTS (SELECT 1 FROM documentos d WHERE d.id = NEW.documento_id AND d.hash <> '' AND d.importado = 0)
BEGIN
    SELECT RAISE(ABORT, 'Documento assinado: não pode receber retenções novas.');
END;

CREATE TRIGGER trg_liquidacao_assinada_upd
BEFORE UPDATE ON recibo_documentos
WHEN EXISTS (SELECT 1 FROM documentos d
             WHERE d.id = OLD.recibo_id AND d.hash <> '' AND d.importado = 0)
BEGIN
    SELECT RAISE(ABORT, 'Documento liquidado por um documento assinado: não pode ser alterado.');
END;
CREATE TRIGGER trg_liquidacao_assinada_del
BEFORE DELETE ON recibo_documentos
WHEN EXISTS (SELECT 1 FROM documentos d
             WHERE d.id = OLD.recibo_id AND d.hash <> '' AND d.importado = 0)
BEGIN
    SELECT RAISE(ABORT, 'Documento liquidado por um documento assinado: não pode ser apagado.');
END;
CREATE TRIGGER trg_liquidacao_assinada_ins
BEFORE INSERT ON recibo_documentos
BEGIN
    SELECT RAISE(ABORT, 'Documento liquidado por um documento assinado: não pode ser substituído.')
    WHERE EXISTS (SELECT 1 FROM recibo_documentos r JOIN documentos d ON d.id = r.recibo_id
                  WHERE r.id = NEW.id AND d.hash <> '' AND d.importado = 0);
    SELECT RAISE(ABORT, 'Documento assinado: não pode liquidar documentos novos.')
    WHERE EXISTS (SELECT 1 FROM documentos d
                  WHERE d.id = NEW.recibo_id AND d.hash <> '' AND d.importado = 0
                    AND EXISTS (SELECT 1 FROM auditoria a WHERE a.acao = 'EMITIR' AND a.detalhe = d.numero_doc));
END;
CREATE TRIGGER trg_liquidacao_para_assinado
BEFORE UPDATE OF recibo_id ON recibo_documentos
WHEN NEW.recibo_id IS NOT OLD.recibo_id
 AND EXISTS (SELECT 1 FROM documentos d WHERE d.id = NEW.recibo_id AND d.hash <> '' AND d.importado = 0)
BEGIN
    SELECT RAISE(ABORT, 'Documento assinado: não pode liquidar documentos novos.');
END;

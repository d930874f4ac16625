-- substituicao protegida

-- INSERT OR REPLACE e UPDATE OR REPLACE apagam a linha em conflito sem
-- disparar os gatilhos de apagamento, a não ser com recursive_triggers (que
-- cada ligação do programa liga). Os gatilhos de inserção recusam logo à
-- entrada uma linha que substituiria uma protegida: de um documento emitido
-- neste sistema e assinado, as mesmas que os gatilhos de apagamento guardam.
--
-- A emissão grava o documento já assinado e só depois, na mesma transacção,
-- as linhas e os pagamentos; o último passo é a linha de auditoria EMITIR com
-- o número do documento. A partir dela o documento está fechado: não recebe
-- linhas nem pagamentos novos. Nenhuma escrita legítima passa uma linha ou um
-- pagamento de outro documento para um assinado.
CREATE INDEX idx_auditoria_emitir ON auditoria(detalhe) WHERE acao = 'EMITIR';

CREATE TRIGGER trg_doc_assinado_ins
BEFORE INSERT ON documentos
WHEN EXISTS (SELECT 1 FROM documentos d
             WHERE (d.id = NEW.id OR d.numero_doc = NEW.numero_doc
                    OR (d.tipo_codigo = NEW.tipo_codigo AND d.serie = NEW.serie AND d.numero = NEW.numero))
               AND d.hash <> '' AND d.importado = 0)
BEGIN
    SELECT RAISE(ABORT, 'Documento assinado: não pode ser substituído. Corrija com uma nota de crédito ou de débito.');
END;

CREATE TRIGGER trg_linha_assinada_ins
BEFORE INSERT ON documento_linhas
BEGIN
    SELECT RAISE(ABORT, 'Linha de um documento assinado: não pode ser substituída.')
    WHERE EXISTS (SELECT 1 FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id
                  WHERE l.id = NEW.id AND d.hash <> '' AND d.importado = 0);
    SELECT RAISE(ABORT, 'Documento assinado: não pode receber linhas novas.')
    WHERE EXISTS (SELECT 1 FROM documentos d
                  WHERE d.id = NEW.documento_id AND d.hash <> '' AND d.importado = 0
                    AND EXISTS (SELECT 1 FROM auditoria a WHERE a.acao = 'EMITIR' AND a.detalhe = d.numero_doc));
END;
CREATE TRIGGER trg_linha_para_assinado
BEFORE UPDATE OF documento_id ON documento_linhas
WHEN NEW.documento_id IS NOT OLD.documento_id
 AND EXISTS (SELECT 1 FROM documentos d WHERE d.id = NEW.documento_id AND d.hash <> '' AND d.importado = 0)
BEGIN
    SELECT RAISE(ABORT, 'Documento assinado: não pode receber linhas novas.');
END;

CREATE TRIGGER trg_pagamento_assinado_ins
BEFORE INSERT ON documento_pagamentos
BEGIN
    SELECT RAISE(ABORT, 'Pagamento de um documento assinado: não pode ser substituído.')
    WHERE EXISTS (SELECT 1 FROM documento_pagamentos p JOIN documentos d ON d.id = p.documento_id
                  WHERE p.id = NEW.id AND d.hash <> '' AND d.importado = 0);
    SELECT RAISE(ABORT, 'Documento assinado: não pode receber pagamentos novos.')
    WHERE EXISTS (SELECT 1 FROM documentos d
                  WHERE d.id = NEW.documento_id AND d.hash <> '' AND d.importado = 0
                    AND EXISTS (SELECT 1 FROM auditoria a WHERE a.acao = 'EMITIR' AND a.detalhe = d.numero_doc));
END;
CREATE TRIGGER trg_pagamento_para_assinado
BEFORE UPDATE OF documento_id ON documento_pagamentos
WHEN NEW.documento_id IS NOT OLD.documento_id
 AND EXISTS (SELECT 1 FROM documentos d WHERE d.id = NEW.documento_id AND d.hash <> '' AND d.importado = 0)
BEGIN
    SELECT RAISE(ABORT, 'Documento assinado: não pode receber pagamentos novos.');
END;

-- Com recursive_triggers ligado, a data de alteração gravada por estes
-- gatilhos voltaria a dispará-los enquanto o valor não mudasse (duas
-- alterações no mesmo segundo): param quando a data já é a de agora.
DROP TRIGGER trg_artigos_alterado;
CREATE TRIGGER trg_artigos_alterado
AFTER UPDATE ON artigos
WHEN NEW.alterado_em IS OLD.alterado_em
 AND NEW.alterado_em IS NOT strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')
BEGIN
    UPDATE artigos SET alterado_em = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = NEW.id;
END;
DROP TRIGGER trg_entidades_alterada;
CREATE TRIGGER trg_entidades_alterada
AFTER UPDATE ON entidades
WHEN NEW.alterado_em IS OLD.alterado_em
 AND NEW.alterado_em IS NOT strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')
BEGIN
    UPDATE entidades SET alterado_em = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = NEW.id;
END;

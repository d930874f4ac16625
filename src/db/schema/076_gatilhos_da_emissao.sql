-- gatilhos da emissao

-- O aviso de stock reservado por uma linha de encomenda só se grava havendo
-- webhooks activos. Cada linha de qualquer documento lia primeiro o tipo do
-- seu documento; perguntar primeiro pelos webhooks poupa essa leitura a cada
-- linha emitida numa loja sem webhooks. A condição é a mesma.
DROP TRIGGER trg_evento_reserva_linha;
CREATE TRIGGER trg_evento_reserva_linha
AFTER INSERT ON documento_linhas
WHEN NEW.artigo_id IS NOT NULL
 AND EXISTS (SELECT 1 FROM api_webhooks WHERE ativo = 1)
 AND (SELECT tipo_codigo FROM documentos WHERE id = NEW.documento_id) = 'NE'
 AND NOT EXISTS (SELECT 1 FROM api_eventos
                 WHERE tipo = 'stock.alterado' AND objecto_id = NEW.artigo_id AND distribuido = 0)
BEGIN
    INSERT INTO api_eventos (tipo, objecto_id) VALUES ('stock.alterado', NEW.artigo_id);
END;

-- indices parciais

-- Colunas que a maior parte dos documentos e das linhas de auditoria deixa
-- vazias: o índice guarda só as linhas que as têm, e cada emissão deixa de
-- escrever uma página em cada um por nada. As procuras são sempre por um
-- valor (=), que o índice parcial continua a servir.
DROP INDEX idx_docs_origem;
CREATE INDEX idx_docs_origem ON documentos(doc_origem_id) WHERE doc_origem_id IS NOT NULL;
DROP INDEX idx_docs_api_chave;
CREATE INDEX idx_docs_api_chave ON documentos(api_chave_id) WHERE api_chave_id IS NOT NULL;
DROP INDEX idx_doc_vendedor;
CREATE INDEX idx_doc_vendedor ON documentos(vendedor_id) WHERE vendedor_id IS NOT NULL;
DROP INDEX idx_auditoria_ficha;
CREATE INDEX idx_auditoria_ficha ON auditoria(entidade, registo_id) WHERE entidade IS NOT NULL;

-- ordenacao recentes

CREATE INDEX idx_docs_data_hora ON documentos(data_hora);
CREATE INDEX idx_caixa_aberta ON caixa_sessoes(aberta_em);

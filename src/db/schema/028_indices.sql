-- indices

CREATE INDEX idx_doc_tipo_data ON documentos(tipo_codigo, data_emissao);
CREATE INDEX idx_doc_caixa_sessao ON documentos(caixa_sessao_id) WHERE caixa_sessao_id IS NOT NULL;
CREATE INDEX idx_doc_pendentes ON documentos(entidade_id, data_vencimento) WHERE estado = 'N' AND valor_pendente > 0;
CREATE INDEX idx_doc_vencimento ON documentos(data_vencimento) WHERE data_vencimento IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_mov_tes_conta ON movimentos_tesouraria(conta_id, data);

CREATE INDEX idx_api_entregas_evento ON api_entregas(evento_id);

-- indices painel

-- Os valores em aberto do painel lêem só este índice: cada documento em
-- aberto com o tipo, o vencimento, a data, o valor e o armazém, já pela
-- ordem em que se somam por tipo e dia (o estado vai nele para que a leitura
-- não precise da linha). Só os documentos em aberto o escrevem.
CREATE INDEX idx_doc_abertos
    ON documentos(tipo_codigo, data_vencimento, data_emissao, valor_pendente, armazem_id, estado)
    WHERE estado = 'N' AND valor_pendente > 0;

-- As somas de vendas por datas (hoje, o mês, os últimos 30 dias) acham no
-- índice de tipo e data tudo o que lêem, sem ir à linha de cada documento.
-- Substitui o anterior, que começava pelas mesmas colunas.
DROP INDEX idx_doc_tipo_data;
CREATE INDEX idx_doc_tipo_data ON documentos(tipo_codigo, data_emissao, estado, armazem_id, total, total_iva);

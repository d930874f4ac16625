-- The documents' dates of issue with their times: the first and last time of
-- each day are read from the index alone (the documents list bounds its walk
-- in the order of the times with those of the range of dates it shows).
DROP INDEX IF EXISTS idx_docs_data;
CREATE INDEX idx_docs_data ON documentos(data_emissao, data_hora);

-- compras saft

ALTER TABLE documentos ADD COLUMN doc_externo_hash TEXT;
ALTER TABLE documentos ADD COLUMN doc_externo_data TEXT;
ALTER TABLE documentos ADD COLUMN deducao_tipo TEXT;

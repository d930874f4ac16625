-- entidades nif

-- Procura de uma entidade pelo NIF (e, com o NIF genérico, pelo nome): a
-- importação faz uma por cliente ou fornecedor e sem índice cada uma
-- percorria a tabela inteira.
CREATE INDEX idx_entidades_nif_nome ON entidades(nif, nome);

-- vencimento proformas

-- O índice dos vencimentos só serve o aviso do painel das proformas que
-- expiram nos próximos dias. Guardava o vencimento de todos os documentos
-- (cada venda escrevia nele uma página); passa a guardar só as proformas em
-- aberto, que são as que o aviso conta. A condição é a mesma que a procura
-- escreve (services/relatorios/proformas_a_expirar.h): os tipos da classe
-- PROFORMA e o estado em aberto. Os tipos vão em comparações ligadas por OU
-- e não numa lista IN, que o SQLite avalia a cada documento gravado através
-- de uma tabela temporária.
DROP INDEX idx_doc_vencimento;
CREATE INDEX idx_doc_vencimento ON documentos(data_vencimento)
    WHERE (tipo_codigo = 'PP' OR tipo_codigo = 'NE' OR tipo_codigo = 'OR') AND estado = 'N';

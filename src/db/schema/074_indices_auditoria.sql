-- indices auditoria

-- Cada linha de auditoria escrevia uma página em cada índice. O das acções e
-- o das emissões (procurado pelas protecções dos documentos assinados, por
-- acção 'EMITIR' e número) passam a ser um só, pela acção e pelo detalhe:
-- serve as duas procuras e a lista das acções. O do utilizador não servia
-- nenhuma procura (a lista filtra o utilizador dentro do intervalo de datas)
-- e deixa de se escrever.
DROP INDEX idx_auditoria_utilizador;
DROP INDEX idx_auditoria_emitir;
DROP INDEX idx_auditoria_acao;
CREATE INDEX idx_auditoria_acao ON auditoria(acao, detalhe);

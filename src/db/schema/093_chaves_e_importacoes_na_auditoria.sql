-- chaves e importacoes na auditoria

-- A verificação da cadeia só aceita uma chave de assinatura com a linha
-- AGT_CHAVE que a nomeia (a chave pública no membro "chave_publica" de
-- "depois"), e um documento importado só quando a importação que o traz tem a
-- sua linha IMPORTAR com o seu n.º (entidade 'importacoes') e os n.ºs dos seus
-- documentos. O programa passa a escrevê-las; as chaves e as importações que
-- já registou recebem-nas aqui.
INSERT INTO auditoria (acao, detalhe, depois, origem)
SELECT 'AGT_CHAVE', 'Chave de assinatura registada (' || origem || ')', json_object('chave_publica', chave_publica),
       'local'
FROM agt_chaves ORDER BY id;

INSERT INTO auditoria (acao, detalhe, entidade, registo_id, depois, origem)
SELECT 'IMPORTAR', origem, 'importacoes', CAST(id AS TEXT),
       json_object('primeiro_documento', primeiro_documento, 'ultimo_documento', ultimo_documento), 'local'
FROM importacoes WHERE em_curso = 0 ORDER BY id;

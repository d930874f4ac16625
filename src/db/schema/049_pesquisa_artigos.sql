-- pesquisa artigos

-- O texto em que a lista de artigos pesquisa: a descrição, a referência, o
-- código de barras e os valores de texto (do primeiro nível) dos dados do
-- ramo, separados por mudanças de linha.
CREATE VIEW vw_artigos_texto AS
SELECT a.id,
       IFNULL(a.descricao, '') || char(10) || IFNULL(a.referencia, '') || char(10) || IFNULL(a.codigo_barras, '') ||
       char(10) || CASE WHEN json_valid(a.atributos)
                        THEN IFNULL((SELECT group_concat(j.value, char(10)) FROM json_each(a.atributos) j
                                     WHERE j.type = 'text'), '')
                        ELSE IFNULL(a.atributos, '') END AS texto
FROM artigos a;

-- Índice de trigramas desse texto, uma linha por artigo (rowid = artigos.id).
-- Só escolhe candidatos: a pesquisa volta a aplicar o LIKE a cada um, por
-- isso o índice pode dar a mais (dobra maiúsculas também fora do ASCII, onde
-- o LIKE não dobra) mas nunca a menos.
CREATE VIRTUAL TABLE artigos_pesquisa USING fts5(texto, tokenize = 'trigram case_sensitive 0');

INSERT INTO artigos_pesquisa (rowid, texto) SELECT id, texto FROM vw_artigos_texto;

-- OR REPLACE: um artigo gravado por cima de outro (INSERT OR REPLACE) não
-- dispara o gatilho de apagar; a linha antiga do índice é substituída aqui.
CREATE TRIGGER trg_artigos_pesquisa_ins AFTER INSERT ON artigos
BEGIN
    INSERT OR REPLACE INTO artigos_pesquisa (rowid, texto) SELECT id, texto FROM vw_artigos_texto WHERE id = NEW.id;
END;

CREATE TRIGGER trg_artigos_pesquisa_upd AFTER UPDATE OF id, descricao, referencia, codigo_barras, atributos ON artigos
BEGIN
    DELETE FROM artigos_pesquisa WHERE rowid = OLD.id;
    INSERT OR REPLACE INTO artigos_pesquisa (rowid, texto) SELECT id, texto FROM vw_artigos_texto WHERE id = NEW.id;
END;

CREATE TRIGGER trg_artigos_pesquisa_del AFTER DELETE ON artigos
BEGIN
    DELETE FROM artigos_pesquisa WHERE rowid = OLD.id;
END;

-- escrita só pelo programa em toda a base

-- A partir desta versão, todas as tabelas da base de dados recusam uma
-- escrita que não venha de uma ligação do programa, como já o faziam as do
-- registo fiscal: os gatilhos trg_programa_<tabela>_ins, _upd e _del de cada
-- tabela que ainda não os tem são criados a partir do próprio esquema, no fim
-- desta migração e de cada uma das seguintes (db/barreira.cpp), de modo que
-- uma tabela nova os recebe na mesma transacção que a cria.
--
-- Também a partir dela, o programa só sela as linhas do registo de auditoria
-- que ele próprio escreveu (auditoria/selo.cpp).
SELECT 1;

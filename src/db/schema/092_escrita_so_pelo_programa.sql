-- escrita só pelo programa

-- O registo fiscal só se escreve pelo programa. Cada ligação do programa à
-- base de dados define a função escrita_do_programa(), que dá 1
-- (db/escrita_do_programa.cpp); nas tabelas abaixo, um INSERT, UPDATE ou
-- DELETE de outra ligação (a consola sqlite3, outro cliente) é recusado: sem
-- a função, SQLite nem chega a preparar a instrução ("no such function"); com
-- uma função desse nome que dê outra coisa, o gatilho aborta. Ler continua
-- aberto a qualquer ferramenta.
--
-- Tabelas: os documentos, as suas linhas, pagamentos e retenções; o que
-- liquida documentos (recibos, créditos usados e devolvidos, regularizações
-- de conta corrente); as séries, os tipos de documento, as taxas de IVA e os
-- motivos de isenção; as importações de dados; as chaves de assinatura; os
-- envios da facturação electrónica; o registo de auditoria e o seu selo.
-- Um gatilho por tabela e operação: trg_programa_<tabela>_ins, _upd e _del.

CREATE TRIGGER trg_programa_documentos_ins
BEFORE INSERT ON documentos
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_documentos_upd
BEFORE UPDATE ON documentos
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_documentos_del
BEFORE DELETE ON documentos
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_documento_linhas_ins
BEFORE INSERT ON documento_linhas
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_documento_linhas_upd
BEFORE UPDATE ON documento_linhas
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_documento_linhas_del
BEFORE DELETE ON documento_linhas
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_documento_pagamentos_ins
BEFORE INSERT ON documento_pagamentos
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_documento_pagamentos_upd
BEFORE UPDATE ON documento_pagamentos
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_documento_pagamentos_del
BEFORE DELETE ON documento_pagamentos
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_documento_retencoes_ins
BEFORE INSERT ON documento_retencoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_documento_retencoes_upd
BEFORE UPDATE ON documento_retencoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_documento_retencoes_del
BEFORE DELETE ON documento_retencoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_recibo_documentos_ins
BEFORE INSERT ON recibo_documentos
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_recibo_documentos_upd
BEFORE UPDATE ON recibo_documentos
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_recibo_documentos_del
BEFORE DELETE ON recibo_documentos
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_credito_utilizacoes_ins
BEFORE INSERT ON credito_utilizacoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_credito_utilizacoes_upd
BEFORE UPDATE ON credito_utilizacoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_credito_utilizacoes_del
BEFORE DELETE ON credito_utilizacoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_credito_devolucoes_ins
BEFORE INSERT ON credito_devolucoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_credito_devolucoes_upd
BEFORE UPDATE ON credito_devolucoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_credito_devolucoes_del
BEFORE DELETE ON credito_devolucoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_cc_regularizacoes_ins
BEFORE INSERT ON cc_regularizacoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_cc_regularizacoes_upd
BEFORE UPDATE ON cc_regularizacoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_cc_regularizacoes_del
BEFORE DELETE ON cc_regularizacoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_cc_regularizacao_docs_ins
BEFORE INSERT ON cc_regularizacao_docs
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_cc_regularizacao_docs_upd
BEFORE UPDATE ON cc_regularizacao_docs
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_cc_regularizacao_docs_del
BEFORE DELETE ON cc_regularizacao_docs
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_series_ins
BEFORE INSERT ON series
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_series_upd
BEFORE UPDATE ON series
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_series_del
BEFORE DELETE ON series
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_tipos_documento_ins
BEFORE INSERT ON tipos_documento
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_tipos_documento_upd
BEFORE UPDATE ON tipos_documento
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_tipos_documento_del
BEFORE DELETE ON tipos_documento
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_taxas_iva_ins
BEFORE INSERT ON taxas_iva
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_taxas_iva_upd
BEFORE UPDATE ON taxas_iva
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_taxas_iva_del
BEFORE DELETE ON taxas_iva
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_motivos_isencao_ins
BEFORE INSERT ON motivos_isencao
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_motivos_isencao_upd
BEFORE UPDATE ON motivos_isencao
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_motivos_isencao_del
BEFORE DELETE ON motivos_isencao
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_importacoes_ins
BEFORE INSERT ON importacoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_importacoes_upd
BEFORE UPDATE ON importacoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_importacoes_del
BEFORE DELETE ON importacoes
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_agt_chaves_ins
BEFORE INSERT ON agt_chaves
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_agt_chaves_upd
BEFORE UPDATE ON agt_chaves
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_agt_chaves_del
BEFORE DELETE ON agt_chaves
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_fe_envios_ins
BEFORE INSERT ON fe_envios
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_fe_envios_upd
BEFORE UPDATE ON fe_envios
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_fe_envios_del
BEFORE DELETE ON fe_envios
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

CREATE TRIGGER trg_programa_auditoria_ins
BEFORE INSERT ON auditoria
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_auditoria_upd
BEFORE UPDATE ON auditoria
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;
CREATE TRIGGER trg_programa_auditoria_del
BEFORE DELETE ON auditoria
WHEN escrita_do_programa() IS NOT 1
BEGIN
    SELECT RAISE(ABORT, 'O registo fiscal só pode ser alterado pelo Mercalo.');
END;

-- auditoria seria

ALTER TABLE auditoria ADD COLUMN entidade TEXT;
ALTER TABLE auditoria ADD COLUMN registo_id TEXT;
ALTER TABLE auditoria ADD COLUMN antes TEXT;
ALTER TABLE auditoria ADD COLUMN depois TEXT;
ALTER TABLE auditoria ADD COLUMN posto_id INTEGER;
ALTER TABLE auditoria ADD COLUMN origem TEXT;
ALTER TABLE auditoria ADD COLUMN selo TEXT;

CREATE INDEX idx_auditoria_ficha ON auditoria(entidade, registo_id);
CREATE INDEX idx_auditoria_utilizador ON auditoria(utilizador_id);
CREATE INDEX idx_auditoria_acao ON auditoria(acao);

-- o registo de auditoria só cresce: nada se apaga
CREATE TRIGGER auditoria_nao_se_apaga BEFORE DELETE ON auditoria
BEGIN
    SELECT RAISE(ABORT, 'O registo de auditoria não se apaga.');
END;
-- só se admite gravar o selo de uma linha ainda por selar
CREATE TRIGGER auditoria_nao_se_altera BEFORE UPDATE ON auditoria
WHEN OLD.selo IS NOT NULL
    OR NEW.id IS NOT OLD.id
    OR NEW.data_hora IS NOT OLD.data_hora
    OR NEW.utilizador_id IS NOT OLD.utilizador_id
    OR NEW.acao IS NOT OLD.acao
    OR NEW.detalhe IS NOT OLD.detalhe
    OR NEW.entidade IS NOT OLD.entidade
    OR NEW.registo_id IS NOT OLD.registo_id
    OR NEW.antes IS NOT OLD.antes
    OR NEW.depois IS NOT OLD.depois
    OR NEW.posto_id IS NOT OLD.posto_id
    OR NEW.origem IS NOT OLD.origem
BEGIN
    SELECT RAISE(ABORT, 'O registo de auditoria não se altera.');
END;

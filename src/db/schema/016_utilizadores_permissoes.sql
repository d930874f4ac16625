-- utilizadores permissoes

CREATE TABLE perfis (
    codigo TEXT PRIMARY KEY,
    descricao TEXT NOT NULL,
    nivel INTEGER NOT NULL DEFAULT 1,
    permissoes TEXT,
    sistema INTEGER NOT NULL DEFAULT 0
);

ALTER TABLE utilizadores ADD COLUMN mudar_senha INTEGER NOT NULL DEFAULT 0;
ALTER TABLE utilizadores ADD COLUMN tentativas INTEGER NOT NULL DEFAULT 0;
ALTER TABLE utilizadores ADD COLUMN bloqueado_ate TEXT;
ALTER TABLE utilizadores ADD COLUMN ultimo_acesso TEXT;
ALTER TABLE utilizadores ADD COLUMN senha_alterada_em TEXT;
CREATE TABLE acessos (
    id INTEGER PRIMARY KEY,
    data_hora TEXT NOT NULL DEFAULT (datetime('now','localtime')),
    utilizador_id INTEGER REFERENCES utilizadores(id),
    login TEXT,
    evento TEXT NOT NULL,
    posto_id INTEGER,
    detalhe TEXT
);

INSERT INTO perfis (codigo, descricao, nivel, permissoes, sistema) VALUES ('ADMIN', 'Administrador', 3, NULL, 1);
INSERT INTO perfis (codigo, descricao, nivel, permissoes, sistema) VALUES ('GESTOR', 'Gestor', 2, NULL, 1);
INSERT INTO perfis (codigo, descricao, nivel, permissoes, sistema) VALUES ('CAIXA', 'Caixa (POS)', 1, NULL, 1);

-- imported users that never signed in must replace their provisional password
UPDATE utilizadores SET mudar_senha = 1 WHERE id_origem IS NOT NULL AND NOT EXISTS (SELECT 1 FROM auditoria a WHERE a.utilizador_id = utilizadores.id AND a.acao = 'LOGIN');
-- GESTOR users with their own list get the two new permission names
UPDATE utilizadores SET permissoes = json_insert(json_insert(permissoes, '$[#]', 'sistema.tabelas'), '$[#]', 'tesouraria.regularizar') WHERE perfil = 'GESTOR' AND permissoes IS NOT NULL AND json_valid(permissoes);
INSERT OR IGNORE INTO config (chave, valor) VALUES
    ('seguranca.senha_min', '6'),
    ('seguranca.tentativas', '5'),
    ('seguranca.bloqueio_min', '15'),
    ('seguranca.inatividade_min', '0'),
    ('seguranca.login_pin', '0');

CREATE INDEX idx_auditoria_data ON auditoria(data_hora);

CREATE INDEX idx_acessos_data ON acessos(data_hora);
CREATE INDEX idx_acessos_utilizador ON acessos(utilizador_id);

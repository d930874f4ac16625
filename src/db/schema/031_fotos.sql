-- fotos

CREATE TABLE artigo_fotos (
    artigo_id INTEGER PRIMARY KEY REFERENCES artigos(id) ON DELETE CASCADE,
    miniatura TEXT NOT NULL,
    imagem TEXT NOT NULL,
    alterado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime'))
);

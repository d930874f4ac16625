// The sales of the reports' benchmarks: `documentos` documents of 3 lines
// (150,000 unless told) over the three years up to `ultimo_dia` (14 Dec 2026
// unless told), `clientes`
// customers, `artigos` articles with stock in warehouse 1, three warehouses
// and four workstations. The indexes and triggers of the document tables
// are dropped for the bulk insert and made again after it (an index is then
// sorted once instead of grown row by row), and the connection's page cache
// holds the whole insert meanwhile instead of spilling it to the log. Users
// 1 to 3 are added unless the database already has them (a shop set up by
// its wizard keeps its administrator).
#pragma once
#include <string>

#include "apoio/escrita_em_massa.h"

#include "db/pool.h"

namespace mercalo::bench {

inline void criar_vendas(const db::Pool& pool, int clientes, int artigos, int documentos = 150'000,
                         const std::string& ultimo_dia = "2026-12-14") {
  auto tx = db::iniciar_transacao(pool);
  const auto esquema = largar_esquema(tx, "'documentos', 'documento_linhas', 'documento_pagamentos'");
  const std::string sql = R"(
    INSERT OR IGNORE INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES
      (1, 'Ana', 'ana', 'x', 'ADMIN'), (2, 'Beto', 'beto', 'x', 'CAIXA'), (3, 'Carla', 'carla', 'x', 'CAIXA');
    INSERT INTO armazens (id, nome) VALUES (2, 'Norte'), (3, 'Sul');
    INSERT INTO postos (id, descricao, armazem_id) VALUES (2, 'Caixa 2', 1), (3, 'Caixa 3', 2), (4, 'Caixa 4', 3);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
    INSERT INTO funcionarios (id, nome) SELECT i, 'Vendedor ' || i FROM n;
    WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
    INSERT INTO familias (id, descricao) SELECT i, 'Família ' || i FROM n;
    WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < @clientes + 1)
    INSERT INTO entidades (id, tipo, nome, nif) SELECT i, 'C', 'Cliente ' || i, printf('5%08d', i) FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @artigos)
    INSERT INTO artigos (id, referencia, descricao, familia_id, taxa_iva_id, preco1, custo_medio, qtd_minima)
      SELECT i, 'R' || i, 'Artigo ' || i, 1 + i % 30, CASE WHEN i % 10 = 0 THEN 2 ELSE 1 END, 1000 + i, 600, i % 7 FROM n;
    INSERT INTO stock (artigo_id, armazem_id, quantidade) SELECT id, 1, id % 40 FROM artigos;
    INSERT INTO api_chaves (id, nome, prefixo, hash, utilizador_id, pedidos, ultimo_uso)
      VALUES (1, 'Loja online', 'p1', 'h', 1, 500, '2026-12-14T11:00:00');
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @documentos),
    d(i, tipo, dia) AS (
      SELECT i,
             CASE WHEN i % 20 = 0 THEN 'NC' WHEN i % 20 = 1 THEN 'RC' WHEN i % 20 = 2 THEN 'PP' WHEN i % 20 = 3 THEN 'FC'
                  WHEN i % 2 = 0 THEN 'FT' ELSE 'FR' END,
             date('2026-12-14', '-' || (1095 - (i - 1) * 1096 / @documentos) || ' day')
      FROM n)
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, data_vencimento,
                            entidade_id, entidade_nome, entidade_nif, utilizador_id, posto_id, armazem_id, estado,
                            total_liquido, total_iva, total, valor_pendente, vendedor_id, api_chave_id, importado)
      SELECT i, tipo, 'B', i, tipo || ' B/' || i, dia, dia || 'T' || printf('%02d:%02d:00', 8 + i % 10, i % 60),
             CASE WHEN tipo IN ('FT', 'FC', 'PP') THEN date(dia, '+30 day') END,
             2 + i % @clientes, 'Cliente ' || (2 + i % @clientes), printf('5%08d', 2 + i % @clientes), 1 + i % 3, 1 + i % 4,
             1 + i % 3, CASE WHEN i % 50 = 7 THEN 'A' ELSE 'N' END,
             6000 + (i % 97) * 30, 840 + (i % 97) * 4, 6840 + (i % 97) * 34,
             CASE WHEN tipo IN ('FT', 'FC') AND i % 10 < 3 THEN 6840 ELSE 0 END,
             CASE WHEN i % 4 = 0 THEN NULL ELSE 1 + i % 20 END, CASE WHEN i % 25 = 4 THEN 1 END,
             CASE WHEN i <= 20000 THEN 1 ELSE 0 END
      FROM d;
    WITH k(k) AS (VALUES (0), (1), (2))
    INSERT INTO documento_linhas (documento_id, linha, artigo_id, referencia, descricao, quantidade, preco_unitario,
                                  taxa_iva_pct, motivo_isencao, valor_liquido, valor_iva, total, custo)
      SELECT d.id, k.k + 1, a.id, a.referencia, a.descricao, 1 + k.k, 2000, CASE WHEN a.id % 10 = 0 THEN 0 ELSE 14 END,
             CASE WHEN a.id % 10 = 0 THEN 'Isento' END, 2000 * (1 + k.k), CASE WHEN a.id % 10 = 0 THEN 0 ELSE 280 * (1 + k.k) END,
             CASE WHEN a.id % 10 = 0 THEN 2000 ELSE 2280 END * (1 + k.k), 600
      FROM documentos d CROSS JOIN k JOIN artigos a ON a.id = 1 + (d.id * 7 + k.k * 1301) % @artigos;
    INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor)
      SELECT id, CASE WHEN id % 3 = 0 THEN 'MB' ELSE 'NU' END, total FROM documentos WHERE tipo_codigo IN ('FR', 'RC');
  )";
  std::string com_dia = com_numeros(sql, {{"@clientes", clientes}, {"@artigos", artigos}, {"@documentos", documentos}});
  for (size_t p = com_dia.find("2026-12-14"); p != std::string::npos; p = com_dia.find("2026-12-14", p + ultimo_dia.size()))
    com_dia.replace(p, 10, ultimo_dia);
  tx.executar_script(com_dia);
  refazer_esquema(tx, esquema);
  tx.commit();
}

}  // namespace mercalo::bench

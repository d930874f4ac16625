// The shop of the screens' benchmark (bench/ecras_loja.mjs), written into a
// data folder that the real `mercalo` opens as it would its own: the master
// key file, the migrated database, the company and its administrator made by
// the wizard's own call (login "admin", password "admin123"), then in bulk
// 100,000 articles with stock and bar codes, 5,006 customers, 150,000
// documents over the three years up to yesterday (of which the school's fee
// invoices), 5,000 pupils enrolled in this school year, 3,000 employees with
// last month's payroll processed, and minimums that put about 17,000
// articles in the purchase suggestion.
//
//   ecras_loja_semear <pasta> [--artigos=N] [--alunos=N] [--funcionarios=N]
//
// Prints what it made, with the seconds each part took.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "apoio/escrita_em_massa.h"
#include "apoio/vendas_de_bench.h"

#include "auditoria/abertura.h"
#include "core/erro.h"
#include "core/json.h"
#include "core/relogio.h"
#include "db/migracoes.h"
#include "rpc/despacho.h"
#include "segredos/chave_mestra.h"
#include "state/estado.h"
#include "state/permissoes.h"

namespace {

using mercalo::Json;
using relogio_semear = std::chrono::steady_clock;

struct Contagens {
  int artigos = 100'000;
  int clientes = 5'005;  // besides the walk-in customer of every database
  int documentos = 150'000;
  int alunos = 5'000;
  int funcionarios = 3'000;
};

// The school year running today: from September to the next July.
struct AnoLectivo {
  int inicio = 0;         // the year it starts in
  int meses_emitidos = 0;  // September up to this month
};

AnoLectivo ano_lectivo_de(const std::string& hoje) {
  const int ano = std::stoi(hoje.substr(0, 4)), mes = std::stoi(hoje.substr(5, 2));
  AnoLectivo a;
  a.inicio = mes >= 9 ? ano : ano - 1;
  a.meses_emitidos = mes >= 9 ? mes - 8 : mes + 4;
  if (a.meses_emitidos > 10) a.meses_emitidos = 10;
  return a;
}

void passo(const char* o_que, relogio_semear::time_point& desde) {
  const auto agora = relogio_semear::now();
  std::printf("%-58s %6.1f s\n", o_que, std::chrono::duration<double>(agora - desde).count());
  std::fflush(stdout);
  desde = agora;
}

// 5,000 pupils: the first customers, each enrolled in one of 30 classes with
// a monthly fee, and one invoice per month from September to this month, a
// quarter of them owing all of it and a quarter half of it.
void criar_escola(const mercalo::db::Pool& pool, int alunos, const AnoLectivo& ano, int primeiro_documento) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  const auto esquema = mercalo::bench::largar_esquema(tx, "'documentos', 'avenca_emissoes', 'matriculas', 'avencas'");
  const std::string serie = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @alunos) ";
  const std::string meses = "WITH RECURSIVE m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m WHERE k < @meses - 1), "
                            "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @alunos) ";
  const std::string sql = R"(
    INSERT INTO artigos (referencia, descricao, tipo, taxa_iva_id, preco1, controla_stock)
      VALUES ('PROP', 'Propina mensal', 'S', 1, 1500000, 0);
    INSERT INTO anos_lectivos (id, designacao, inicio, fim, corrente)
      VALUES (1, '@ano/@seguinte', '@ano-09-01', '@seguinte-07-01', 1);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
    INSERT INTO turmas (id, ano_lectivo_id, classe, turma, propina)
      SELECT i, 1, (1 + (i - 1) % 12) || '.ª classe', char(65 + (i - 1) / 12), 1500000 FROM n;
    )" + serie + R"(
    INSERT INTO avencas (id, entidade_id, descricao, periodicidade, proxima, fim, observacoes)
      SELECT i, 1 + i, 'Propina — Cliente ' || (1 + i), 'MENSAL', date('@ano-09-01', '+@meses months'), '@seguinte-07-01', 'Propina'
      FROM n;
    )" + serie + R"(
    INSERT INTO avenca_linhas (avenca_id, artigo_id, descricao, quantidade, preco, desconto)
      SELECT i, (SELECT id FROM artigos WHERE referencia = 'PROP'), 'Propina {periodo}', 1, 1500000, (i % 3) * 25 FROM n;
    )" + serie + R"(
    INSERT INTO matriculas (entidade_id, turma_id, ano_lectivo_id, data, desconto, avenca_id)
      SELECT 1 + i, 1 + i % 30, 1, '@ano-09-01', (i % 3) * 25, i FROM n;
    )" + meses + R"(
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, data_vencimento,
                            entidade_id, entidade_nome, entidade_nif, utilizador_id, armazem_id, estado, importado,
                            total_liquido, total_iva, total, valor_pendente)
      SELECT @documento + m.k * @alunos + n.i, 'FT', 'P', m.k * @alunos + n.i, 'FT P/' || (m.k * @alunos + n.i),
             date('@ano-09-01', '+' || m.k || ' months'), date('@ano-09-01', '+' || m.k || ' months') || 'T08:00:00',
             date('@ano-09-01', '+' || m.k || ' months', '+29 days'), 1 + n.i, 'Cliente ' || (1 + n.i),
             printf('5%08d', 1 + n.i), 1, 1, 'N', 1, 1500000, 210000, 1710000,
             CASE (n.i + m.k) % 4 WHEN 0 THEN 1710000 WHEN 1 THEN 855000 ELSE 0 END
      FROM m CROSS JOIN n;
    )" + meses + R"(
    INSERT INTO avenca_emissoes (avenca_id, periodo, documento_id)
      SELECT n.i, date('@ano-09-01', '+' || m.k || ' months'), @documento + m.k * @alunos + n.i FROM m CROSS JOIN n;
  )";
  tx.executar_script(mercalo::bench::com_numeros(sql, {{"@alunos", alunos},
                                                       {"@meses", ano.meses_emitidos},
                                                       {"@seguinte", ano.inicio + 1},
                                                       {"@ano", ano.inicio},
                                                       {"@documento", primeiro_documento}}));
  mercalo::bench::refazer_esquema(tx, esquema);
  tx.commit();
}

// 3,000 employees, the first 20 being the sellers of the sales, with three
// changes each in the month to process.
void criar_funcionarios(const mercalo::db::Pool& pool, int funcionarios, int ano, int mes) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  tx.executar_script(mercalo::bench::com_numeros(R"(
    UPDATE funcionarios SET numero = id, nif = '5000' || id, departamento_id = 2, funcao_id = 2, categoria_id = 3,
      provincia = 'Luanda', banco = 'BAI', iban = 'AO06 0040 0000 ' || printf('%013d', id), salario_base = 15000000 + 10000 * id,
      sub_alimentacao = 3500000, sub_transporte = 2500000;
    WITH RECURSIVE n(i) AS (SELECT 21 UNION ALL SELECT i + 1 FROM n WHERE i < @funcionarios)
    INSERT INTO funcionarios (id, numero, nome, nif, departamento_id, funcao_id, categoria_id, provincia, banco, iban,
                              salario_base, sub_alimentacao, sub_transporte)
      SELECT i, i, 'Funcionário ' || i, '5000' || i, 2, 2, 3, 'Luanda', 'BAI', 'AO06 0040 0000 ' || printf('%013d', i),
             15000000 + 10000 * i, 3500000, 2500000 FROM n;
    INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor)
      SELECT id, @ano, @mes, '006', 6, 0 FROM funcionarios;
    INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor)
      SELECT id, @ano, @mes, '015', 0, 250000 FROM funcionarios;
    INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor)
      SELECT id, @ano, @mes, '101', 1, 0 FROM funcionarios WHERE id % 5 = 0;
  )", {{"@funcionarios", funcionarios}, {"@ano", ano}, {"@mes", mes}}));
  tx.commit();
}

// Bar codes for the scanner, and minimums that put 17 % of the articles
// below them whatever their stock (which goes up to 39).
void acabar_artigos(const mercalo::db::Pool& pool) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  tx.executar_script(R"(
    UPDATE artigos SET codigo_barras = '2' || printf('%011d', id),
      qtd_minima = CASE WHEN id % 100 < 17 THEN 40 ELSE 0 END
    WHERE tipo = 'P' AND referencia <> 'PROP';
  )");
  tx.commit();
}

}  // namespace

int main(int argc, char** argv) {
  Contagens n;
  n.artigos = mercalo::bench::opcao_numerica(argc, argv, "--artigos=", n.artigos);
  n.alunos = mercalo::bench::opcao_numerica(argc, argv, "--alunos=", n.alunos);
  n.funcionarios = std::max(20, mercalo::bench::opcao_numerica(argc, argv, "--funcionarios=", n.funcionarios));
  if (argc != 2) {
    std::fprintf(stderr, "Uso: %s <pasta de dados> [--artigos=N] [--alunos=N] [--funcionarios=N]\n", argv[0]);
    return 2;
  }
  n.clientes = std::max(n.clientes, n.alunos);
  const std::filesystem::path pasta = argv[1];
  try {
    std::filesystem::create_directories(pasta);
    if (std::filesystem::exists(pasta / "doruna.db")) throw mercalo::erro_msg("A pasta já tem uma base de dados.");
    auto desde = relogio_semear::now();
    mercalo::segredos::carregar_chave_mestra(pasta);
    mercalo::db::Pool pool = mercalo::auditoria::abrir_base_dados((pasta / "doruna.db").string());
    mercalo::EstadoApp estado(pool);
    estado.pasta_dados = pasta;
    mercalo::rpc::executar_rpc(estado, "setup.inicializar",
                               Json{{"empresa", {{"nome", "Loja Grande, Lda"}, {"nif", "5417038461"}}},
                                    {"admin", {{"nome", "Administrador"}, {"login", "admin"}, {"senha", "admin123"}}}});
    passo("empresa, administrador e chave de assinatura", desde);

    const std::string hoje = mercalo::hoje_iso();
    const AnoLectivo ano = ano_lectivo_de(hoje);
    const int propinas = n.alunos * ano.meses_emitidos;
    const int vendas = std::max(1'000, n.documentos - propinas);
    mercalo::bench::criar_vendas(pool, n.clientes, n.artigos, vendas, mercalo::ontem_iso());
    passo("artigos, stock, clientes e documentos de três anos", desde);
    acabar_artigos(pool);
    passo("códigos de barras e mínimos", desde);
    criar_escola(pool, n.alunos, ano, vendas);
    passo("alunos, matrículas e propinas", desde);

    int ano_rh = std::stoi(hoje.substr(0, 4)), mes_rh = std::stoi(hoje.substr(5, 2)) - 1;
    if (mes_rh == 0) mes_rh = 12, --ano_rh;
    criar_funcionarios(pool, n.funcionarios, ano_rh, mes_rh);
    mercalo::Sessao s;
    s.id = 1;
    s.nome = "Administrador";
    s.permissoes = mercalo::todas_permissoes();
    mercalo::definir_sessao(estado, s);
    const Json rh = mercalo::rpc::executar_rpc(estado, "rh.processar", Json{{"ano", ano_rh}, {"mes", mes_rh}});
    passo("funcionários e o processamento do mês passado", desde);

    const Json sugestao = mercalo::rpc::executar_rpc(estado, "compras.sugestao", nullptr);
    auto c = pool.obter();
    // The statistics are written under the write lock taken first: taken on the way, from a reading that another
    // connection's commit made stale meanwhile, it is refused at once ("database is locked", seen on two cores).
    c.executar_script("BEGIN IMMEDIATE; PRAGMA optimize; COMMIT; PRAGMA wal_checkpoint(TRUNCATE)");
    passo("estatísticas e checkpoint", desde);
    std::printf("artigos %lld, clientes %lld, documentos %lld (do ano %lld), alunos %lld, funcionários %lld, "
                "recibos %s, linhas da sugestão de compra %zu\n",
                (long long)c.inteiro("SELECT COUNT(*) FROM artigos").value_or(0),
                (long long)c.inteiro("SELECT COUNT(*) FROM entidades WHERE tipo = 'C'").value_or(0),
                (long long)c.inteiro("SELECT COUNT(*) FROM documentos").value_or(0),
                (long long)c.inteiro("SELECT COUNT(*) FROM documentos WHERE data_emissao >= ?", {hoje.substr(0, 4) + "-01-01"})
                    .value_or(0),
                (long long)c.inteiro("SELECT COUNT(*) FROM matriculas").value_or(0),
                (long long)c.inteiro("SELECT COUNT(*) FROM funcionarios").value_or(0), rh.value("funcionarios", Json(0)).dump().c_str(),
                sugestao.value("linhas", Json::array()).size());
  } catch (const mercalo::Erro& e) {
    std::fprintf(stderr, "Não foi possível semear a loja: %s\n", e.mensagem().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Não foi possível semear a loja: %s\n", e.what());
    return 1;
  }
  return 0;
}

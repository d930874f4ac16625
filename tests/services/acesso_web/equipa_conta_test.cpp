// The team of the online account applied to the local database, and its
// delivery by the online service.
#include "services/acesso_web/equipa_conta.h"

#include <gtest/gtest.h>

#include "apoio/base_de_teste.h"
#include "apoio/certificados.h"
#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/servidores_falsos.h"
#include "segredos/segredos.h"

namespace mercalo {
namespace {

// Appears unchanged in the senha_hash an expected text shows, so the provisional hash is stored as
// it came. The cases fix how little of its form is checked: "pbkdf2-sha256$" alone is accepted,
// "pbkdf2-sha256" without the "$" is refused.
const std::string kHash = "pbkdf2-sha256$1000$c2Fs$aGFzaA";

// A fresh database with an active administrator "chefe" (id 1) and a store
// "Principal" (id 1), then the case's own rows.
struct Caso {
  const char* nome;
  const char* preparar;  // SQL run before
  // Must hold "versao": the loop reads it through a const Json, where operator[] needs the key to
  // exist.
  Json equipa;
  // In SQL, || with a NULL gives NULL and group_concat leaves that row out, so columns that may be
  // NULL go through ifnull.
  const char* consulta;  // one text: what the case looks at after
  // The queries have no ORDER BY inside group_concat, so this text relies on SQLite visiting the
  // rows in id order.
  std::string esperado;
  // Compared as a whole, so both the wording and the order of the warnings count.
  std::vector<std::string> avisos;
};

TEST(EquipaConta, CasosDaDescricao) {
  // Matching by the account's id comes before matching by name: L9 renames store 2 to "Rua"
  // although store 3 already has that name. Entries lacking an id, a description or a name are
  // skipped without a warning. An unknown store refuses a till (P2), but an employee is still
  // created with no store (Ana). In the last case the order matters: "segundo" is demoted first,
  // which leaves "chefe" as the only administrator when his own entry is reached, so his role
  // stays while his password still changes.
  const Caso casos[] = {
      {"versão já aplicada", "INSERT INTO config (chave, valor) VALUES ('conta.equipa_versao', '3')",
       {{"versao", 3}, {"lojas", {{{"id", "L1"}, {"nome", "Nova"}}}}},
       "SELECT group_concat(nome) || '|' || (SELECT valor FROM config WHERE chave = 'conta.equipa_versao') FROM armazens",
       "Principal|3", {}},
      {"versão mais nova", "INSERT INTO config (chave, valor) VALUES ('conta.equipa_versao', '2')",
       {{"versao", 3}, {"lojas", {{{"id", "L1"}, {"nome", "Nova"}}}}},
       "SELECT group_concat(nome) || '|' || (SELECT valor FROM config WHERE chave = 'conta.equipa_versao') FROM armazens",
       "Principal,Nova|3", {}},
      {"loja ligada pelo nome sem olhar a maiúsculas", "",
       {{"versao", 1}, {"lojas", {{{"id", "L1"}, {"nome", " PRINCIPAL "}, {"ativo", 0}}}}},
       "SELECT group_concat(id || ':' || nome || ':' || ativo || ':' || conta_id) FROM armazens", "1:PRINCIPAL:1:L1", {}},
      {"loja já ligada a outro nome",
       "INSERT INTO armazens (id, nome, conta_id) VALUES (2, 'Antiga', 'L9'); INSERT INTO armazens (id, nome) VALUES (3, 'Rua')",
       {{"versao", 1}, {"lojas", {{{"id", "L9"}, {"nome", "Rua"}, {"ativo", false}}, {{"id", ""}, {"nome", "X"}}}}},
       "SELECT group_concat(id || ':' || nome || ':' || ativo || ':' || ifnull(conta_id, '-')) FROM armazens",
       "1:Principal:1:-,2:Rua:0:L9,3:Rua:1:-", {}},
      {"posto novo copia as opções do posto 1", "UPDATE postos SET opcoes = '{\"vias\":2}', serie_prefixo = 'A' WHERE id = 1",
       {{"versao", 1},
        {"postos",
         {{{"id", "P1"}, {"descricao", "Balcão"}, {"loja", "principal"}},
          {{"id", "P2"}, {"descricao", "Armazém"}, {"loja", "Lua"}},
          {{"id", "P3"}, {"descricao", ""}, {"loja", "Principal"}}}}},
       "SELECT group_concat(descricao || ':' || armazem_id || ':' || serie_prefixo || ':' || opcoes || ':' || "
       "ifnull(conta_id, '-'), ' ') FROM postos",
       "Posto#1:1:A:{\"vias\":2}:- Balcão:1::{\"vias\":2}:P1", {"Posto «Armazém»: a loja «Lua» não existe."}},
      {"funcionários: perfil, senha e loja",
       "",
       {{"versao", 1},
        {"funcionarios",
         {{{"id", "F1"}, {"login", " Ana "}, {"nome", "Ana"}, {"perfil", "caixa"}, {"loja", "Lua"}, {"senha_provisoria", "pbkdf2-sha256$"}},
          {{"id", "F2"}, {"login", "rui"}, {"nome", "Rui"}, {"perfil", "chefe"}, {"senha_provisoria", kHash}},
          {{"id", "F3"}, {"login", "eva"}, {"nome", "Eva"}, {"perfil", "CAIXA"}, {"senha_provisoria", "pbkdf2-sha256"}},
          {{"id", "F4"}, {"login", "ze"}, {"nome", "Zé"}, {"perfil", "CAIXA"}},
          {{"id", "F5"}, {"login", "sem_nome"}, {"perfil", "CAIXA"}, {"senha_provisoria", kHash}}}}},
       "SELECT group_concat(login || ':' || perfil || ':' || ativo || ':' || ifnull(armazem_id, 'NULL') || ':' || "
       "senha_hash || ':' || mudar_senha || ':' || ifnull(conta_id, '-'), ' ') FROM utilizadores",
       "chefe:ADMIN:1:NULL:x:0:- ana:CAIXA:1:NULL:pbkdf2-sha256$:1:F1",
       {"«rui»: o perfil CHEFE não existe neste Mercalo.", "«eva»: senha provisória em formato desconhecido.",
        "«ze»: falta a senha provisória (reponha-a no site)."}},
      {"o único administrador continua", "",
       {{"versao", 1},
        {"funcionarios",
         {{{"id", "F1"}, {"login", "CHEFE"}, {"nome", "Novo nome"}, {"perfil", "CAIXA"}, {"ativo", false}, {"loja", "Principal"}}}}},
       "SELECT group_concat(login || ':' || nome || ':' || perfil || ':' || ativo || ':' || armazem_id || ':' || conta_id) "
       "FROM utilizadores",
       "chefe:Novo nome:ADMIN:1:1:F1", {"«chefe» é o único administrador activo: continua activo e administrador."}},
      {"com outro administrador a despromoção passa; o anterior conta",
       "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (2, 'Segundo', 'segundo', 'x', 'ADMIN')",
       {{"versao", 1},
        {"funcionarios",
         {{{"id", "F2"}, {"login", "segundo"}, {"nome", "Segundo"}, {"perfil", "CAIXA"}},
          {{"id", "F1"}, {"login", "chefe"}, {"nome", "Chefe"}, {"perfil", "GESTOR"}, {"senha_provisoria", kHash}}}}},
       "SELECT group_concat(login || ':' || perfil || ':' || ativo || ':' || mudar_senha || ':' || tentativas || ':' || "
       "ifnull(bloqueado_ate, '-') || ':' || senha_hash, ' ') FROM utilizadores",
       "chefe:ADMIN:1:1:0:-:" + kHash + " segundo:CAIXA:1:0:0:-:x",
       {"«chefe» é o único administrador activo: continua activo e administrador."}},
  };
  for (const auto& c : casos) {
    // A new database for each case, so ids start again and the expected texts can name them.
    teste::BaseDeTeste base;
    auto con = base.pool().obter();
    // The 3 failed attempts and the lock date are there for the last case: a new provisional
    // password must bring them to 0 and NULL. The store "Principal" is not inserted here; it comes
    // with the test database.
    con.executar_script(
        "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil, tentativas, bloqueado_ate) VALUES (1, "
        "'Chefe', 'chefe', 'x', 'ADMIN', 3, '2099-01-01')");
    // Looks at the first character, so "" means no preparation; a null pointer is not allowed.
    if (*c.preparar) con.executar_script(c.preparar);
    Json r = acesso_web::aplicar_equipa_conta(base.pool(), c.equipa);
    // "aplicada" repeats the version offered even when nothing was done: in the first case version
    // 3 is already stored, the answer is still 3, and "Nova" is not created. Comparing the whole
    // object also catches extra keys.
    EXPECT_EQ(r, (Json{{"aplicada", c.equipa["versao"]}, {"avisos", c.avisos}})) << c.nome;
    EXPECT_EQ(con.texto(c.consulta).value_or("(nulo)"), c.esperado) << c.nome;
  }
}

TEST(EquipaConta, SemVersaoValida) {
  teste::BaseDeTeste base;
  // The version must be a positive JSON integer. 3.0 and 1e3 are whole numbers but parse as
  // floating point, so they are refused like the text "3".
  for (const Json& v : {Json(nullptr), Json(0), Json(-1), Json(3.0), Json("3"), Json(1e3)}) {
    EXPECT_EQ(teste::erro_de([&] { acesso_web::aplicar_equipa_conta(base.pool(), {{"versao", v}}); }),
              "Equipa do site sem versão.")
        << v;
  }
  // An answer that is not an object gets the same message instead of a JSON type error.
  EXPECT_EQ(teste::erro_de([&] { acesso_web::aplicar_equipa_conta(base.pool(), Json::array()); }),
            "Equipa do site sem versão.");
  // None of the refused teams left a version behind; with no row stored the version reads as 0.
  EXPECT_EQ(acesso_web::versao_equipa_conta(base.pool()), 0);
  // The stored text must be a number from end to end, with an optional sign: a leading space or a
  // trailing letter makes it 0, not 7. A negative value is returned as it is.
  const std::pair<const char*, int64_t> guardadas[] = {{"7", 7}, {"+8", 8}, {"-2", -2}, {" 7", 0}, {"7a", 0}, {"", 0}};
  for (const auto& [texto, valor] : guardadas) {
    // The row exists from the second pass on, so a plain INSERT would repeat the key.
    base.pool().obter().executar(
        "INSERT INTO config (chave, valor) VALUES ('conta.equipa_versao', ?) ON CONFLICT(chave) DO UPDATE SET valor = "
        "excluded.valor",
        {texto});
    EXPECT_EQ(acesso_web::versao_equipa_conta(base.pool()), valor) << texto;
  }
}

// F1 is linked to user 3 by conta_id, and its new login "RUI" becomes "rui", which user 2 already
// has. The error must undo the whole team, including the store that has no fault of its own.
TEST(EquipaConta, LoginRepetidoDesfazTudo) {
  teste::BaseDeTeste base;
  auto con = base.pool().obter();
  con.executar_script(
      "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Chefe', 'chefe', 'x', 'ADMIN');"
      "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (2, 'Rui', 'rui', 'x', 'CAIXA');"
      "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil, conta_id) VALUES (3, 'Ana', 'ana', 'x', 'CAIXA', 'F1');"
      "INSERT INTO config (chave, valor) VALUES ('conta.equipa_versao', '4')");
  // Version 5 is above the stored 4; otherwise the team would be skipped and the clash never
  // reached.
  Json equipa = {{"versao", 5},
                 {"lojas", {{{"id", "L1"}, {"nome", "Nova"}}}},
                 {"funcionarios", {{{"id", "F1"}, {"login", "RUI"}, {"nome", "Outro"}, {"perfil", "CAIXA"},
                                    {"senha_provisoria", kHash}}}}};
  // "(sem erro)" is what erro_de returns when nothing is thrown; the error's own text is left open
  // here.
  EXPECT_NE(teste::erro_de([&] { acesso_web::aplicar_equipa_conta(base.pool(), equipa); }), "(sem erro)");
  EXPECT_EQ(con.texto("SELECT group_concat(nome) FROM armazens"), "Principal");
  // If 5 were stored, the same team sent again would count as already applied.
  EXPECT_EQ(acesso_web::versao_equipa_conta(base.pool()), 4);
  EXPECT_EQ(con.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'EQUIPA_DO_SITE'"), 0);
}

TEST(EquipaConta, VersaoEDetalheDaAuditoria) {
  teste::BaseDeTeste base;
  // Both entries are refused, yet version 9 is recorded: a warning does not hold back the version,
  // unlike an error.
  Json equipa = {{"versao", 9},
                 {"postos", {{{"id", "P1"}, {"descricao", "Caixa 2"}, {"loja", "Lua"}}}},
                 {"funcionarios", {{{"id", "F1"}, {"login", "ana"}, {"nome", "Ana"}, {"perfil", "XPTO"}}}}};
  acesso_web::aplicar_equipa_conta(base.pool(), equipa);
  EXPECT_EQ(acesso_web::versao_equipa_conta(base.pool()), 9);
  auto con = base.pool().obter();
  // A NULL utilizador_id marks a change made by no local user. Warnings follow the version after a
  // line break and are joined by " · ".
  EXPECT_EQ(con.texto("SELECT detalhe FROM auditoria WHERE acao = 'EQUIPA_DO_SITE' AND utilizador_id IS NULL"),
            "versão 9\n; avisos: Posto «Caixa 2»: a loja «Lua» não existe. · «ana»: o perfil XPTO não existe neste "
            "Mercalo.");
  // The lists may be missing altogether; the version alone still moves on and is audited.
  acesso_web::aplicar_equipa_conta(base.pool(), {{"versao", 10}});
  // The newest row comes first, since the one for version 9 is still there. Without warnings the
  // detail ends at the number.
  EXPECT_EQ(con.texto("SELECT detalhe FROM auditoria WHERE acao = 'EQUIPA_DO_SITE' ORDER BY id DESC"), "versão 10");
}

// The delivery: only from the online service over https with a certificate
// the system trusts, and only for an installation with a maker's address.
TEST(EquipaConta, EntregaPeloServicoOnline) {
  teste::LojaDeTeste loja;
  teste::AutoridadeDeTeste autoridade;
  const Json equipa = {{"versao", 2}, {"lojas", {{{"id", "L1"}, {"nome", "Nova"}}}}};
  // Gives the same team to any request, so what was asked is checked from the recorded requests.
  teste::ServicoFalso servico([&](const PedidoHttp&) { return RespostaHttp{200, Json{{"equipa", equipa}}.dump()}; },
                              autoridade.emitir());
  // The address ends in "/", and the path checked further down shows it is not doubled.
  teste::VariavelDeAmbiente url{"MERCALO_SERVICO_URL", servico.url("/")};
  // No address under the online service: nothing is asked.
  EXPECT_EQ(acesso_web::receber_equipa_conta(loja.estado()), nullptr);
  EXPECT_TRUE(servico.pedidos().empty());
  // This secret is what makes the installation count as having an address under the service; the
  // call before it made no request.
  segredos::gravar_segredo(loja.pool(), "web.token", "eyJx");
  // A certificate the system does not trust: nothing applied.
  EXPECT_EQ(acesso_web::receber_equipa_conta(loja.estado()), nullptr);
  EXPECT_EQ(acesso_web::versao_equipa_conta(loja.pool()), 0);
  {
    // Trust lasts only for this block, so the same call that just failed now succeeds with nothing
    // else changed.
    teste::ConfiarEm confiar(autoridade);
    EXPECT_EQ(acesso_web::receber_equipa_conta(loja.estado()), (Json{{"aplicada", 2}, {"avisos", Json::array()}}));
  }
  EXPECT_EQ(acesso_web::versao_equipa_conta(loja.pool()), 2);
  auto p = servico.pedidos().back();
  EXPECT_EQ(p.alvo, "/v1/conta/equipa");
  Json corpo = Json::parse(p.corpo);
  // The request carries the version held before the delivery, hence 0 although 2 is stored by now.
  EXPECT_EQ(corpo["versao"], 0);
  EXPECT_TRUE(corpo.contains("instalacao") && corpo.contains("chave"));
  // The own domain: nothing is asked.
  loja.pool().obter().executar("INSERT INTO config (chave, valor) VALUES ('web.proprio', '1')");
  // Earlier requests are still recorded, so the check is that the count does not grow.
  const size_t antes = servico.pedidos().size();
  EXPECT_EQ(acesso_web::receber_equipa_conta(loja.estado()), nullptr);
  EXPECT_EQ(servico.pedidos().size(), antes);
}

}  // namespace
}  // namespace mercalo

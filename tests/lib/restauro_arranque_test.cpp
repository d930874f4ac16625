// The restore that a start carries out: only a request this installation
// wrote for the copy it prepared, only a copy with the protections its
// migrations create, the request kept until the restore stood or failed, and
// each outcome on the standard error stream, in the audit log and in
// sistema.info.
#include <gtest/gtest.h>

#include <functional>

#include "apoio/pasta_temporaria.h"
#include "apoio/sqlite_de_teste.h"
#include "auditoria/abertura.h"
#include "db/config.h"
#include "db/migracoes.h"
#include "lib/restauro.h"
#include "rpc/despacho.h"
#include "segredos/chave_mestra.h"
#include "services/copias/copias.h"
#include "services/copias/restauro_pedido.h"
#include "state/estado.h"
#include "state/permissoes.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

const std::string kChave(32, 'T');
const std::string kFalhou = "O restauro da cópia de segurança falhou: Não foi possível restaurar a cópia: ";
const std::string kAlterada = "A cópia foi alterada fora do Mercalo: ";

// A data directory whose database says "antiga" and whose pending copy,
// taken from it a moment before, says "restaurada".
struct Instalacao {
  teste::PastaTemporaria pasta;
  fs::path pendente = servicos::copia_pendente(pasta.caminho());
  fs::path automatica = pasta / "copias" / "mercalo-20260101-080000.db";

  Instalacao() {
    segredos::trocar_chave_mestra_para_testes(kChave);
    db::Pool pool = auditoria::abrir_base_dados((pasta / "doruna.db").string());
    fs::create_directories(pendente.parent_path());
    pool.obter().executar(
        "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Administrador', 'admin', 'x', "
        "'ADMIN')");
    db::gravar_config(pool, "marca.teste", "automática");
    servicos::copiar_base(pool, automatica);
    db::gravar_config(pool, "marca.teste", "restaurada");
    servicos::copiar_base(pool, pendente);
    db::gravar_config(pool, "marca.teste", "antiga");
  }

  // restaurar.json for the file as it now is, signed with the key.
  void pedir(const std::string& chave = kChave, std::optional<fs::path> ficheiro = std::nullopt) {
    auto p = servicos::pedido_de_restauro(chave, ficheiro.value_or(pendente), "pen USB", "2026-03-10T09:15:30");
    ASSERT_TRUE(p);
    teste::escrever_ficheiro(pasta / "restaurar.json", json_compacto(*p));
  }

  // Leaves the data directory as a start killed after it put the copy in
  // place would (the attempt's number in the mark).
  void morto_com_a_copia_no_lugar(int tentativa) {
    teste::escrever_ficheiro(pasta / "doruna.db-restauro-em-curso", std::to_string(tentativa));
    for (const char* nome : {"doruna.db", "doruna.db-wal", "doruna.db-shm"})
      if (fs::exists(pasta / nome)) fs::rename(pasta / nome, pasta / (std::string(nome) + ".antes-do-restauro"));
    fs::copy_file(pendente, pasta / "doruna.db");
  }

  struct Arranque {
    std::string marca, erros;
    Json desfecho;  // the last restore audit row: acao, detalhe
    Json info;      // sistema.info's "ultimo_restauro"
  };
  Arranque arrancar() {
    ::testing::internal::CaptureStderr();
    db::Pool pool = abrir_base_com_restauro(pasta.caminho());
    Arranque a;
    a.erros = ::testing::internal::GetCapturedStderr();
    a.marca = db::ler_config(pool, "marca.teste").value_or("");
    a.desfecho = pool.obter()
                     .linha("SELECT acao, detalhe FROM auditoria WHERE acao LIKE 'RESTAURO_%' ORDER BY id DESC LIMIT 1")
                     .value_or(nullptr);
    EstadoApp estado(pool);
    estado.pasta_dados = pasta.caminho();
    Sessao s;
    s.id = 1;
    s.perfil = "ADMIN";
    s.permissoes = todas_permissoes();
    definir_sessao(estado, s);
    a.info = rpc::executar_rpc(estado, "sistema.info", nullptr)["ultimo_restauro"];
    return a;
  }

  // Nothing of the restore's own work is left in the data directory.
  void sem_restos() {
    for (const auto& f : fs::directory_iterator(pasta.caminho()))
      EXPECT_EQ(f.path().filename().string().find("restaur"), std::string::npos) << f.path();
  }
};

TEST(RestauroAoArrancar, PedidoDestaInstalacao) {
  Instalacao i;
  i.pedir();
  auto a = i.arrancar();
  EXPECT_EQ(a.marca, "restaurada");
  EXPECT_NE(a.erros.find("Cópia de segurança restaurada: pen USB"), std::string::npos) << a.erros;
  EXPECT_EQ(a.desfecho, Json({{"acao", "RESTAURO_APLICADO"}, {"detalhe", "Cópia de segurança restaurada: pen USB"}}));
  EXPECT_EQ(a.info["aplicado"], true);
  EXPECT_EQ(a.info["detalhe"], "Cópia de segurança restaurada: pen USB");
  EXPECT_FALSE(fs::exists(i.pendente));
  i.sem_restos();
  // The next start has nothing to do, and says nothing.
  auto b = i.arrancar();
  EXPECT_EQ(b.marca, "restaurada");
  EXPECT_EQ(b.erros, "");
}

// A protection trigger written with other line breaks and blanks is the same
// protection.
TEST(RestauroAoArrancar, EspacosNaoContam) {
  Instalacao i;
  const std::string sql =
      teste::texto_sql_em(i.pendente, "SELECT sql FROM sqlite_master WHERE name = 'trg_doc_assinado_del'");
  ASSERT_FALSE(sql.empty());
  std::string espacado;
  for (char c : sql) espacado += c == ' ' ? std::string("  \n\t") : std::string(1, c);
  teste::executar_sql_em(i.pendente, "DROP TRIGGER trg_doc_assinado_del; " + espacado + ";");
  i.pedir();
  EXPECT_EQ(i.arrancar().marca, "restaurada");
}

TEST(RestauroAoArrancar, Recusas) {
  struct Caso {
    std::string nome;
    std::function<void(Instalacao&)> preparar;
    std::string razao;
  } casos[] = {
      {"plantado, a nomear uma cópia automática",
       [](Instalacao& i) {
         teste::escrever_ficheiro(i.pasta / "restaurar.json",
                                  json_compacto(Json{{"ficheiro", i.automatica.string()}, {"origem", "pen USB"}}));
       },
       "o pedido de restauro não foi feito por este Mercalo"},
      {"assinado por outra instalação", [](Instalacao& i) { i.pedir(std::string(32, 'O')); },
       "o pedido de restauro não foi feito por este Mercalo"},
      {"alterado depois de assinado",
       [](Instalacao& i) {
         i.pedir();
         Json p = Json::parse(teste::ler_ficheiro(i.pasta / "restaurar.json"));
         p["pedido_em"] = "2026-03-11T09:15:30";
         teste::escrever_ficheiro(i.pasta / "restaurar.json", json_compacto(p));
       },
       "o pedido de restauro não foi feito por este Mercalo"},
      {"não é JSON", [](Instalacao& i) { teste::escrever_ficheiro(i.pasta / "restaurar.json", "{não"); },
       "o pedido de restauro não se lê"},
      {"a nomear outro ficheiro", [](Instalacao& i) { i.pedir(kChave, i.automatica); },
       "o pedido de restauro indica {automatica}, que não é a cópia que o pedido preparou"},
      {"cópia trocada depois do pedido",
       [](Instalacao& i) {
         i.pedir();
         fs::copy_file(i.automatica, i.pendente, fs::copy_options::overwrite_existing);
       },
       "a cópia que o pedido preparou já não existe ou foi alterada"},
      {"cópia apagada",
       [](Instalacao& i) {
         i.pedir();
         fs::remove(i.pendente);
       },
       "a cópia que o pedido preparou já não existe ou foi alterada"},
      {"gatilho de protecção oco",
       [](Instalacao& i) {
         teste::executar_sql_em(i.pendente,
                                "DROP TRIGGER trg_doc_assinado_del; CREATE TRIGGER trg_doc_assinado_del BEFORE DELETE "
                                "ON documentos BEGIN SELECT 1; END;");
         i.pedir();
       },
       kAlterada + "tem alterado o gatilho trg_doc_assinado_del."},
      {"gatilho de protecção em falta",
       [](Instalacao& i) {
         teste::executar_sql_em(i.pendente, "DROP TRIGGER trg_serie_del;");
         i.pedir();
       },
       kAlterada + "não tem o gatilho trg_serie_del."},
      {"gatilho a mais",
       [](Instalacao& i) {
         teste::executar_sql_em(i.pendente,
                                "CREATE TRIGGER trancar AFTER INSERT ON auditoria BEGIN SELECT RAISE(ABORT, 'O "
                                "registo de auditoria não se apaga.'); END;");
         i.pedir();
       },
       kAlterada + "tem o gatilho trancar, que o Mercalo não cria."},
      {"vista a mais",
       [](Instalacao& i) {
         teste::executar_sql_em(i.pendente, "CREATE VIEW vista AS SELECT 1;");
         i.pedir();
       },
       kAlterada + "tem a vista vista, que o Mercalo não cria."},
      {"parado a meio três vezes",
       [](Instalacao& i) {
         i.pedir();
         i.morto_com_a_copia_no_lugar(3);
       },
       "o Mercalo parou a meio do restauro 3 vezes"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Instalacao i;
    c.preparar(i);
    std::string razao = c.razao;
    if (auto p = razao.find("{automatica}"); p != std::string::npos) razao.replace(p, 12, i.automatica.string());
    auto a = i.arrancar();
    EXPECT_EQ(a.marca, "antiga");
    EXPECT_NE(a.erros.find(kFalhou + razao), std::string::npos) << a.erros;
    const std::string origem = c.nome == "não é JSON" ? "?" : "pen USB";
    EXPECT_EQ(a.desfecho,
              Json({{"acao", "RESTAURO_FALHOU"}, {"detalhe", "Restauro de " + origem + " falhou: " + razao}}));
    EXPECT_EQ(a.info["aplicado"], false);
    i.sem_restos();
    // A refused request is not tried again.
    auto b = i.arrancar();
    EXPECT_EQ(b.erros, "");
    EXPECT_EQ(b.marca, "antiga");
  }
}

// A start stopped after it put the copy in place keeps the request: the next
// one puts the database back, says so, and carries the restore out.
TEST(RestauroAoArrancar, ParadoAMeioTentaDeNovo) {
  Instalacao i;
  i.pedir();
  i.morto_com_a_copia_no_lugar(1);
  auto a = i.arrancar();
  EXPECT_EQ(a.marca, "restaurada");
  EXPECT_NE(a.erros.find("O restauro da cópia de segurança foi interrompido: a base de dados anterior foi reposta e o "
                         "restauro volta a ser tentado."),
            std::string::npos)
      << a.erros;
  EXPECT_NE(a.erros.find("Cópia de segurança restaurada: pen USB"), std::string::npos) << a.erros;
  EXPECT_EQ(a.desfecho["acao"], "RESTAURO_APLICADO");
  i.sem_restos();
}

// Stopped once the restore stood but before its files were cleared: the
// restored database stays and the request is not carried out again.
TEST(RestauroAoArrancar, ParadoDepoisDeFeito) {
  Instalacao i;
  i.pedir();
  i.morto_com_a_copia_no_lugar(1);
  teste::escrever_ficheiro(i.pasta / "doruna.db-restauro-feito", "");
  auto a = i.arrancar();
  EXPECT_EQ(a.marca, "restaurada");
  EXPECT_EQ(a.erros, "");
  EXPECT_FALSE(fs::exists(i.pendente));
  i.sem_restos();
}

}  // namespace
}  // namespace mercalo

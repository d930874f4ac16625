/*
 * Carries out one call that reached this server over the network and wraps the outcome in an
 * envelope with the caller's id. executar_pedido_rede first turns away local methods and serves
 * downloads, then looks up the workstation, registers the call and runs it under a context that
 * names workstation, token and session. Answers of the file-producing methods leave a record in a
 * shared, mutex-guarded table, and descarregar_ficheiro serves nothing that the same token has not
 * had recorded there within the hour.
 */
#include "rede/pedido_rede.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "core/base64.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "rede/sessoes_remotas.h"
#include "rpc/despacho.h"
#include "state/contexto.h"
#include "state/postos.h"

namespace mercalo::rede {

namespace {

// Not the same list as prefixos_locais: "impressao." is accepted from the network, and "web." is
// refused although a client workstation does not run it locally.
constexpr std::array kPrefixosRecusadosRede = {"rede.", "sistema.exportar", "atualizacao.",
                                               "partilha.", "internet.", "web."};
// The methods that write a file on the server and answer its path in
// "ficheiro": only their answers make a path downloadable.
constexpr std::array kMetodosQueGeramFicheiros = {"sistema.backup", "saft.exportar", "saft.exportarEstado",
                                                  "saft.exportarCompras"};
constexpr auto kVidaFicheiroGerado = std::chrono::seconds(3600);

// Keys are the token, a line break and the canonical path; the value is when the file was last
// generated. The steady clock keeps a change of the system's time from stretching or cutting the
// hour.
struct FicheirosGerados {
  std::mutex m;
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> entradas;
};
FicheirosGerados& ficheiros_gerados() {
  static FicheirosGerados f;
  return f;
}

// The canonical path of an existing regular file; none otherwise.
std::optional<std::filesystem::path> ficheiro_canonico(std::string_view caminho) {
  std::error_code ec;
  // canonical resolves links and "..", so a path written differently at download still matches the
  // entry made when the file was generated.
  auto c = std::filesystem::canonical(std::filesystem::path(std::string(caminho)), ec);
  if (ec || !std::filesystem::is_regular_file(c, ec) || ec) return std::nullopt;
  return c;
}

Json falha_rede(std::string_view erro) { return Json{{"ok", false}, {"erro", erro}}; }

Json descarregar_ficheiro(const Pedido& p) {
  std::string caminho;
  // A missing name becomes an empty path, which has no canonical form and so ends in the same
  // refusal as an unknown file.
  if (p.params.is_object()) caminho = texto_do_membro(p.params, "ficheiro").value_or("");
  auto canonico = ficheiro_canonico(caminho);
  if (!canonico) return falha_rede(kErroFicheiroIndisponivel);
  {
    // The lock covers just the lookup; reading a large file below does not hold up other calls.
    auto& f = ficheiros_gerados();
    std::lock_guard lk(f.m);
    auto it = f.entradas.find(p.token + "\n" + canonico->string());
    // Not recorded for this token and expired give the same answer as a file that does not exist.
    // At exactly 3600 seconds the entry no longer counts.
    if (it == f.entradas.end() || std::chrono::steady_clock::now() - it->second >= kVidaFicheiroGerado)
      return falha_rede(kErroFicheiroIndisponivel);
  }
  std::error_code ec;
  uintmax_t tamanho = std::filesystem::file_size(*canonico, ec);
  if (ec) return falha_rede("Não foi possível ler o ficheiro: " + ec.message());
  // Checked before the content is loaded, as the file and its base64 text are both held in memory.
  // The message gives whole units, rounded down: 5767168 bytes show as 5 MB.
  if (tamanho > kFicheiroDescarregavelMaximo)
    return falha_rede("O ficheiro tem " + std::to_string(tamanho / 1'048'576) +
                      " MB: é grande demais para levar pelo browser. Copie-o do servidor: " + caminho);
  std::ifstream in(*canonico, std::ios::binary);
  std::string bytes(tamanho, '\0');
  // Exactly the measured size must be read; a file that shrank meanwhile is a failure, not a
  // shortened download.
  if (!in || !in.read(bytes.data(), std::streamsize(tamanho)))
    return falha_rede("Não foi possível ler o ficheiro: " + std::string(std::strerror(errno)));
  // The name offered comes from the path as the caller wrote it, not from the target of a link.
  std::string nome = std::filesystem::path(caminho).filename().string();
  if (nome.empty()) nome = "ficheiro";
  return Json{{"ok", true}, {"dados", {{"nome", Json(nome)}, {"base64", base64_codificar(bytes)}}}};
}

}  // namespace

std::string erro_posto_inexistente(int64_t posto) {
  return "O posto n.º " + std::to_string(posto) +
         " não existe no servidor. Crie-o no servidor, em Configurações → Postos e impressão → «Novo posto», ou "
         "escolha o número de um posto que lá exista.";
}

bool metodo_recusado_rede(std::string_view metodo) {
  for (std::string_view p : kPrefixosRecusadosRede)
    if (metodo.starts_with(p)) return true;
  return false;
}

void registar_ficheiro_gerado(const std::string& token, std::string_view metodo, const Json& resultado) {
  // Other methods may also answer a "ficheiro" member, but that must not make a path on this
  // server downloadable.
  if (std::find(kMetodosQueGeramFicheiros.begin(), kMetodosQueGeramFicheiros.end(), metodo) ==
      kMetodosQueGeramFicheiros.end())
    return;
  auto caminho = resultado.is_object() ? texto_do_membro(resultado, "ficheiro") : std::nullopt;
  if (!caminho) return;
  auto canonico = ficheiro_canonico(*caminho);
  if (!canonico) return;
  auto& f = ficheiros_gerados();
  auto agora = std::chrono::steady_clock::now();
  std::lock_guard lk(f.m);
  // Expired entries are cleared out at each registration, which keeps the table from growing with
  // old files.
  std::erase_if(f.entradas, [&](const auto& par) { return agora - par.second >= kVidaFicheiroGerado; });
  // Generating the same file again restarts its hour.
  f.entradas[token + "\n" + canonico->string()] = agora;
}

void esquecer_ficheiros_gerados() {
  auto& f = ficheiros_gerados();
  std::lock_guard lk(f.m);
  f.entradas.clear();
}

RespostaJson executar_pedido_rede(EstadoApp& estado, const Pedido& pedido, const std::string& endereco,
                                  bool pela_internet, const std::optional<std::string>& agente,
                                  const std::string& local) {
  const auto com_id = [&](Json r) {
    r["id"] = pedido.id;
    return r;
  };
  // Both early answers come before the workstation lookup and the registry, so a refused call or a
  // download leaves no trace there.
  if (metodo_recusado_rede(pedido.metodo)) return com_id(falha_rede(kErroMetodoLocal));
  if (pedido.metodo == "ficheiros.descarregar") return com_id(descarregar_ficheiro(pedido));

  // The workstation the calls run under is the one the registry shows; a
  // number the server does not have is refused before the registry is touched.
  std::optional<Posto> posto;
  try {
    posto = procurar_posto(estado.pool, pedido.posto);
  } catch (const Erro& e) {
    return com_id(falha_rede(e.mensagem()));
  }
  if (!posto) return com_id(falha_rede(erro_posto_inexistente(pedido.posto)));

  DadosPedido dados;
  dados.posto = posto->id;
  dados.descricao_posto = pedido.descricao_posto;
  dados.endereco = endereco;
  dados.agente = agente;
  dados.local = local;
  dados.pela_internet = pela_internet;
  // The list of workstations a computer being set up chooses from leaves no
  // trace in the registry: that computer is not yet a till of this server.
  const bool sem_registo = pedido.metodo == "setup.postos";
  // setup.postos gets a fresh slot outside the registry, so the context below has a session object
  // in either case.
  auto slot = sem_registo ? std::make_shared<SlotSessao>() : registar_pedido(pedido.token, dados);

  try {
    // Declared before ComContexto, so it is destroyed after it and the context outlives its use.
    ContextoChamada ctx;
    ctx.tipo = ContextoChamada::Tipo::Rede;
    ctx.internet = pela_internet;
    // The record may be moved away here, since dados already took its number.
    ctx.posto = std::move(*posto);
    ctx.token = id_curto_sessao(pedido.token);
    ctx.sessao = slot;
    ComContexto com(ctx);
    RespostaJson v = rpc::executar_rpc_resposta(estado, pedido.metodo, pedido.params);
    if (!sem_registo) concluir_pedido(pedido.token);
    if (const Json* valor = v.valor_se_houver()) {
      // Must come before the next line, which moves the answer out of v while valor still points
      // into it.
      registar_ficheiro_gerado(pedido.token, pedido.metodo, *valor);
      return com_id(Json{{"ok", true}, {"dados", std::move(v).valor()}});
    }
    // Rows written as text go into the envelope as they are (keys in order).
    std::string texto = "{\"dados\":" + std::move(v).texto() + ",\"id\":";
    // Completes the envelope by hand without parsing the rows again: rows [1,2] and id 7 give
    // {"dados":[1,2],"id":7,"ok":true}.
    escrever_texto_json(texto, pedido.id);
    texto += ",\"ok\":true}";
    return RespostaJson::de_texto(std::move(texto));
  } catch (const Erro& e) {
    // A method that fails with Erro is closed in the registry just like one that succeeds.
    if (!sem_registo) concluir_pedido(pedido.token);
    return com_id(falha_rede(e.mensagem()));
  }
}

}  // namespace mercalo::rede

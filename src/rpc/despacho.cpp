#include "rpc/despacho.h"

#include <optional>
#include <utility>

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/faixa_lenta.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/so_leitura.h"
#include "db/vez_de_escrita.h"
#include "rpc/auditados.h"
#include "rpc/tabela.h"

namespace mercalo::rpc {

namespace {

constexpr std::string_view kPublicos[] = {
    "auth.login",           "auth.loginPin",           "auth.logout",      "auth.sessao",
    "auth.desbloquear",     "auth.alterarSenha",       "auth.recuperarVerificar", "auth.recuperarConcluir",
    "seguranca.politica",   "setup.estado",            "setup.inicializar", "setup.restaurar",
    "setup.postos"};

// What is known of a method before it runs: whether it only reads (it runs
// on the pool's reading connections, never waiting for one a writer holds)
// and whether it is slow (a report, a long list, an export, a copy: it runs
// in the workers' slow lane, so quick calls never queue behind it). A method
// not listed may write and is quick.
struct Natureza {
  bool so_le = false;
  bool lenta = false;
};
constexpr Natureza kLeitura{.so_le = true};
constexpr Natureza kLeituraLenta{.so_le = true, .lenta = true};
constexpr Natureza kLenta{.lenta = true};

constexpr std::pair<std::string_view, Natureza> kNaturezas[] = {
    {"auth.sessao", kLeitura},
    {"artigos.listar", kLeitura},
    {"artigos.obter", kLeitura},
    {"documentos.obter", kLeitura},
    {"documentos.porChave", kLeitura},
    {"empresa.obter", kLeitura},
    {"entidades.listar", kLeitura},
    {"entidades.obter", kLeitura},
    {"moedas.listar", kLeitura},
    {"series.listar", kLeitura},
    {"documentos.listar", kLeituraLenta},
    {"relatorios.fornecedores", kLeituraLenta},
    {"relatorios.rastreio", kLeituraLenta},
    {"relatorios.sintese", kLeituraLenta},
    {"relatorios.stock", kLeituraLenta},
    {"stock.listar", kLeituraLenta},
    {"relatorios.top", kLeituraLenta},
    {"relatorios.vendas", kLeituraLenta},
    {"contabilidade.lancamentos", kLeituraLenta},
    {"agt.verificarIntegridade", kLenta},
    {"auditoria.verificar", kLenta},
    {"saft.exportar", kLenta},
    {"saft.exportarCompras", kLenta},
    {"saft.inventario", kLenta},
    {"sistema.backup", kLenta},
    {"sistema.copiaAgora", kLenta},
    {"sistema.exportar", kLenta},
    {"sistema.exportarBinario", kLenta},
};

Natureza natureza_de(std::string_view metodo) {
  for (const auto& [nome, n] : kNaturezas)
    if (nome == metodo) return n;
  return {};
}

constexpr std::string_view kPrefixos[] = {"avencas.", "modo.", "escola.", "tv.", "fotos."};

// The session gate: a locked session, or one that must change its
// provisional password, reaches only the public methods.
void verificar_sessao(EstadoApp& estado, std::string_view metodo) {
  if (metodo_publico(metodo)) return;
  if (auto s = sessao_partilhada(estado)) {
    if (s->bloqueada) throw erro_msg("A sessão está bloqueada. Introduza a sua senha ou PIN para continuar.");
    if (s->mudar_senha) throw erro_msg("Mude a sua senha provisória antes de continuar.");
  }
}

// Where a name leads: the area of its prefix, with the rest of the name, or
// the method of the table.
struct DestinoChamada {
  const Area* area = nullptr;
  std::string_view resto;
  const Metodo* metodo = nullptr;
  Natureza natureza;

  RespostaJson operator()(EstadoApp& estado, const Json& params) const {
    if (area) return (*area)(estado, resto, params);
    return (*metodo)(estado, params);
  }
};

DestinoChamada destino_de(std::string_view metodo) {
  const Tabela& tabela = tabela_metodos();
  for (auto prefixo : kPrefixos) {
    if (!metodo.starts_with(prefixo)) continue;
    if (const Area* area = tabela.area(prefixo)) return DestinoChamada{area, metodo.substr(prefixo.size()), nullptr, {}};
    break;  // an area not built here knows no method
  }
  bool prefixado = false;
  for (auto prefixo : kPrefixos) prefixado = prefixado || metodo.starts_with(prefixo);
  if (!prefixado)
    if (const Metodo* m = tabela.procurar(metodo)) return DestinoChamada{nullptr, {}, m, natureza_de(metodo)};
  throw erro_msg("Método desconhecido: " + cortado(metodo, kCitacaoMaxima));
}

}  // namespace

bool metodo_publico(std::string_view metodo) {
  for (auto p : kPublicos)
    if (p == metodo) return true;
  return false;
}

Json despachar_rpc(EstadoApp& estado, std::string_view metodo, const Json& params) {
  verificar_sessao(estado, metodo);
  return destino_de(metodo)(estado, params).valor();
}

// The road of a call: the gate, the handler its name reaches, and, for a
// changing call, the audit step around that handler (the change and its
// audit row commit together). A call that only reads runs on the reading
// connections; any other one may write (a nested call too). A slow call
// moves to the workers' slow lane first, and starts once the writers in line
// for the write turn have taken it: issuing keeps its pace beside long reads.
RespostaJson executar_rpc_resposta(EstadoApp& estado, std::string_view metodo, const Json& params) {
  verificar_sessao(estado, metodo);
  const DestinoChamada destino = destino_de(metodo);
  std::optional<FaixaLenta> lenta;
  if (destino.natureza.lenta) {
    lenta.emplace();
    if (estado.pool) db::deixar_passar_escrita(db::fila_de_escrita(estado.pool.caminho()));
  }
  if (auto alvo = alvo_auditoria(metodo, params)) {
    db::SoLeitura escreve(false);
    // The audit step reads the answer's value (the key of what it made).
    return auditoria::auditar_em_volta(estado, *alvo, params, [&] { return destino(estado, params).valor(); });
  }
  db::SoLeitura leitura(destino.natureza.so_le);
  return destino(estado, params);
}

Json executar_rpc(EstadoApp& estado, std::string_view metodo, const Json& params) {
  return executar_rpc_resposta(estado, metodo, params).valor();
}

}  // namespace mercalo::rpc

/*
 * Keeps the method handlers in two hash maps, one by exact name and one by area prefix, and builds
 * the single table of the process. The first call of tabela_metodos passes an empty table through
 * the area functions, which add their entries; later calls return the same const object, so
 * lookups only read it. The maps hold string views and do not own the names, so each name must
 * outlive the table, as string literals do.
 */
#include "rpc/tabela.h"

namespace mercalo::rpc {

// Assignment through operator[] means that adding a name twice replaces the earlier handler
// without any error.
void Tabela::adicionar(std::string_view nome, Metodo m) { metodos_[nome] = std::move(m); }
void Tabela::adicionar_area(std::string_view prefixo, Area a) { areas_[prefixo] = std::move(a); }

// Returns a pointer into the map, or null for an unknown name. The table keeps ownership, so
// callers must neither delete the handler nor use it after the table is gone.
const Metodo* Tabela::procurar(std::string_view nome) const {
  auto it = metodos_.find(nome);
  return it == metodos_.end() ? nullptr : &it->second;
}

// Matches the whole prefix text and does no splitting, so the caller has to cut the prefix from
// the method name first.
const Area* Tabela::area(std::string_view prefixo) const {
  auto it = areas_.find(prefixo);
  return it == areas_.end() ? nullptr : &it->second;
}

// The views in the result point at the registered names, not at copies of them.
std::vector<std::string_view> Tabela::nomes() const {
  std::vector<std::string_view> r;
  r.reserve(metodos_.size());
  for (const auto& [nome, m] : metodos_) r.push_back(nome);
  return r;
}

std::vector<std::string_view> Tabela::prefixos() const {
  std::vector<std::string_view> r;
  r.reserve(areas_.size());
  for (const auto& [prefixo, a] : areas_) r.push_back(prefixo);
  return r;
}

const Tabela& tabela_metodos() {
  // The lambda fills a local table and the static is initialised from it. If an area function
  // throws, the static stays uninitialised and the next call runs the whole fill again.
  static const Tabela t = [] {
    Tabela t;
    // The current session, read synchronously; null without one.
    t.adicionar("auth.sessao", [](EstadoApp& e, const Json&) -> Json {
      auto s = sessao_partilhada(e);
      return s ? sessao_para_json(*s) : Json(nullptr);
    });
    // A new area needs its call in this list, or its methods are never found. Where two functions
    // add the same name, the later call wins.
    metodos_auditoria(t);
    metodos_posto(t);
    metodos_empresa(t);
    metodos_aparencia(t);
    metodos_agt(t);
    metodos_modo(t);
    metodos_setup(t);
    metodos_rede(t);
    metodos_series(t);
    metodos_parametros(t);
    metodos_auth(t);
    metodos_sessoes(t);
    metodos_seguranca(t);
    metodos_acessos(t);
    metodos_tabelas(t);
    metodos_ramos(t);
    metodos_artigo_guardar(t);
    metodos_artigos(t);
    metodos_artigos_codigo(t);
    metodos_stock(t);
    metodos_moedas(t);
    metodos_dois_passos(t);
    metodos_recuperacao(t);
    metodos_perfis(t);
    metodos_utilizadores(t);
    metodos_perfil_proprio(t);
    metodos_entidades(t);
    metodos_entidades_listas(t);
    metodos_promocoes(t);
    metodos_fidelizacao(t);
    metodos_artigos_lote(t);
    metodos_fotos(t);
    metodos_inventario(t);
    metodos_variantes(t);
    metodos_documentos(t);
    metodos_caixa_abertura(t);
    metodos_caixa_movimentos(t);
    metodos_caixa_estado(t);
    metodos_caixa_fecho(t);
    metodos_tesouraria(t);
    metodos_contas(t);
    metodos_comissoes(t);
    metodos_suspensos(t);
    metodos_avencas(t);
    metodos_escola(t);
    metodos_impressao_visor(t);
    metodos_impressao_gaveta(t);
    metodos_email(t);
    metodos_envio_documento(t);
    metodos_partilha(t);
    metodos_rh(t);
    metodos_fe(t);
    metodos_saft_vendas(t);
    metodos_saft_compras(t);
    metodos_integridade(t);
    metodos_impressao_talao(t);
    metodos_copias(t);
    metodos_restauro(t);
    metodos_importar(t);
    metodos_relatorios(t);
    metodos_oficina_viaturas(t);
    metodos_oficina_ordens(t);
    metodos_tv(t);
    metodos_documentos_quadro(t);
    metodos_contabilidade_contas(t);
    metodos_contabilidade_lancamentos(t);
    metodos_compras(t);
    metodos_inteligencia(t);
    metodos_resumo_email(t);
    metodos_inteligencia_perguntar(t);
    metodos_webhooks(t);
    metodos_acesso_web(t);
    metodos_internet(t);
    metodos_atualizacao(t);
    metodos_sistema_info(t);
    metodos_exportar(t);
    metodos_api_chaves(t);
    return t;
  }();
  return t;
}

}  // namespace mercalo::rpc

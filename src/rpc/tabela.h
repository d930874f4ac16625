// The method table: every exact method name the back-end answers, and the
// area handlers of the prefixed areas. Each area adds its own entries next to
// its services (src/rpc/metodos/<area>.cpp).
#pragma once
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.h"
#include "core/json_texto.h"
#include "rpc/decodificador.h"
#include "state/estado.h"

namespace mercalo::rpc {

// A method: decodes what it needs from the params and runs its service. Its
// answer is a value, or the text of one (long lists of rows).
using Metodo = std::function<RespostaJson(EstadoApp&, const Json& params)>;
// An area handler: gets the method name without the prefix.
using Area = std::function<Json(EstadoApp&, std::string_view sub, const Json& params)>;

class Tabela {
 public:
  void adicionar(std::string_view nome, Metodo m);
  void adicionar_area(std::string_view prefixo, Area a);
  const Metodo* procurar(std::string_view nome) const;
  const Area* area(std::string_view prefixo) const;
  size_t tamanho() const { return metodos_.size(); }
  // Every exact name, and every area prefix, in no set order.
  std::vector<std::string_view> nomes() const;
  std::vector<std::string_view> prefixos() const;

 private:
  std::unordered_map<std::string_view, Metodo> metodos_;
  std::unordered_map<std::string_view, Area> areas_;
};

// The table of this build, filled once.
const Tabela& tabela_metodos();

// Entry builders for the kinds of entry.
template <class R, class In>
Metodo com_registo(R (*servico)(EstadoApp&, const In&)) {
  return [servico](EstadoApp& e, const Json& p) { return servico(e, decodificar<In>(p)); };
}
inline Metodo sem_parametros(Json (*servico)(EstadoApp&)) {
  return [servico](EstadoApp& e, const Json&) { return servico(e); };
}
inline Metodo com_parametros(Json (*servico)(EstadoApp&, const Json&)) {
  return [servico](EstadoApp& e, const Json& p) { return servico(e, p); };
}
// Null params mean the record's defaults; anything else is decoded.
template <class In>
Metodo registo_opcional(Json (*servico)(EstadoApp&, const In&)) {
  return [servico](EstadoApp& e, const Json& p) { return servico(e, p.is_null() ? In{} : decodificar<In>(p)); };
}

// Areas add their entries here; one function per area.
void metodos_auditoria(Tabela& t);
void metodos_posto(Tabela& t);
void metodos_empresa(Tabela& t);
void metodos_aparencia(Tabela& t);
void metodos_agt(Tabela& t);
void metodos_modo(Tabela& t);
void metodos_setup(Tabela& t);
void metodos_rede(Tabela& t);
void metodos_series(Tabela& t);
void metodos_parametros(Tabela& t);
void metodos_auth(Tabela& t);
void metodos_sessoes(Tabela& t);
void metodos_seguranca(Tabela& t);
void metodos_acessos(Tabela& t);
void metodos_tabelas(Tabela& t);
void metodos_ramos(Tabela& t);
void metodos_artigo_guardar(Tabela& t);
void metodos_artigos(Tabela& t);
void metodos_artigos_codigo(Tabela& t);
void metodos_stock(Tabela& t);
void metodos_moedas(Tabela& t);
void metodos_dois_passos(Tabela& t);
void metodos_recuperacao(Tabela& t);
void metodos_perfis(Tabela& t);
void metodos_utilizadores(Tabela& t);
void metodos_perfil_proprio(Tabela& t);
void metodos_entidades(Tabela& t);
void metodos_entidades_listas(Tabela& t);
void metodos_tesouraria(Tabela& t);
void metodos_contas(Tabela& t);
void metodos_comissoes(Tabela& t);
void metodos_promocoes(Tabela& t);
void metodos_fidelizacao(Tabela& t);
void metodos_artigos_lote(Tabela& t);
void metodos_fotos(Tabela& t);
void metodos_inventario(Tabela& t);
void metodos_variantes(Tabela& t);
void metodos_documentos(Tabela& t);
void metodos_caixa_abertura(Tabela& t);
void metodos_caixa_movimentos(Tabela& t);
void metodos_caixa_estado(Tabela& t);
void metodos_caixa_fecho(Tabela& t);
void metodos_suspensos(Tabela& t);
void metodos_avencas(Tabela& t);
void metodos_escola(Tabela& t);
void metodos_impressao_visor(Tabela& t);
void metodos_impressao_gaveta(Tabela& t);
void metodos_email(Tabela& t);
void metodos_envio_documento(Tabela& t);
void metodos_partilha(Tabela& t);
void metodos_rh(Tabela& t);
void metodos_fe(Tabela& t);
void metodos_saft_vendas(Tabela& t);
void metodos_saft_compras(Tabela& t);
void metodos_integridade(Tabela& t);
void metodos_impressao_talao(Tabela& t);
void metodos_copias(Tabela& t);
void metodos_restauro(Tabela& t);
void metodos_importar(Tabela& t);
void metodos_relatorios(Tabela& t);
void metodos_oficina_viaturas(Tabela& t);
void metodos_oficina_ordens(Tabela& t);
void metodos_tv(Tabela& t);
void metodos_documentos_quadro(Tabela& t);
void metodos_contabilidade_contas(Tabela& t);
void metodos_contabilidade_lancamentos(Tabela& t);
void metodos_compras(Tabela& t);
void metodos_inteligencia(Tabela& t);
void metodos_resumo_email(Tabela& t);
void metodos_inteligencia_perguntar(Tabela& t);
void metodos_webhooks(Tabela& t);
void metodos_acesso_web(Tabela& t);
void metodos_internet(Tabela& t);
void metodos_atualizacao(Tabela& t);
void metodos_sistema_info(Tabela& t);
void metodos_exportar(Tabela& t);
void metodos_api_chaves(Tabela& t);

}  // namespace mercalo::rpc

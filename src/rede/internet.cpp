/*
 * Shows and changes the proxy settings of this computer. internet_guardar builds a complete new
 * ConfigInternet from the request and the settings in force, writes it, installs it with
 * definir_proxy, records the change and answers through internet_estado. That answer reads the
 * settings back with proxy_atual and asks proxy_para which way the maker's site is reached, so it
 * shows what is in force and not what was typed.
 */
#include "rede/internet.h"

#include "core/enderecos_externos.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "http/config_internet.h"
#include "http/proxy.h"
#include "rede/diagnostico.h"
#include "rede/servico_online.h"
#include "rpc/tabela.h"
#include "segredos/segredos.h"
#include "state/permissoes.h"

namespace mercalo::rede {

std::string url_site_mercalo() { return url_do_ambiente("MERCALO_SITE_URL", kSiteMercalo); }

std::string origem_actualizacoes() { return url_site_mercalo() + std::string(kCaminhoActualizacoes); }

std::string host_do_endereco(std::string_view endereco) {
  size_t esquema = endereco.find("://");
  if (esquema == std::string_view::npos) return {};
  std::string_view resto = endereco.substr(esquema + 3);
  return std::string(resto.substr(0, resto.find_first_of("/:")));
}

Json proxy_efectivo(std::string_view host, bool https) {
  auto proxy = proxy_para(host, https);
  if (!proxy) return nullptr;
  // Tells whether credentials go with the proxy, without giving them.
  return Json{{"endereco", proxy->host + ":" + std::to_string(proxy->porta)},
              {"origem", proxy->origem},
              {"autenticacao", proxy->autorizacao.has_value()}};
}

Json internet_estado(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  const ConfigInternet c = proxy_atual();
  const std::string site = url_site_mercalo();
  // The password is reported as present or not; neither its text nor its enciphered form leaves
  // this method.
  return Json{{"proxy", c.proxy},
              {"utilizador", c.utilizador},
              {"tem_senha", !c.senha.empty()},
              {"excepcoes", c.excepcoes},
              {"do_sistema", c.do_sistema},
              {"efectivo", proxy_efectivo(host_do_endereco(site), true)},
              {"origem_actualizacoes", origem_actualizacoes()}};
}

Json internet_guardar(EstadoApp& estado, const rpc::internet::GuardarIn& in) {
  const Sessao s = exigir_permissao(estado, "sistema.configuracoes");
  ConfigInternet nova;
  nova.proxy = std::string(aparar_unicode(in.proxy));
  // An empty text after trimming means no own proxy and skips validation. A refusal thrown here
  // comes before anything is written or installed.
  if (!nova.proxy.empty()) validar_proxy(nova.proxy);
  // Read before definir_proxy replaces it, since an absent password is carried over from here.
  const ConfigInternet atual = proxy_atual();
  // Absent keeps the stored (enciphered) password; empty removes it; any
  // other text is enciphered exactly as typed, spaces included.
  if (!in.senha) nova.senha = atual.senha;
  else if (!in.senha->empty()) nova.senha = segredos::cifrar_valor(*in.senha);
  nova.utilizador = std::string(aparar_unicode(in.utilizador));
  nova.excepcoes = std::string(aparar_unicode(in.excepcoes));
  nova.do_sistema = in.do_sistema;

  // The file comes before the settings in force: if writing throws, the running program keeps its
  // former proxy.
  gravar_config_internet(estado.pasta_dados / "internet.json", nova);
  definir_proxy(nova);
  const std::string detalhe =
      nova.proxy.empty() ? "Ligação à Internet: sem proxy próprio" : "Ligação à Internet pelo proxy " + nova.proxy;
  // The audit detail carries the proxy as stored, but neither the user name nor the password.
  estado.pool.obter().executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'INTERNET', ?)",
                               {s.id, detalhe});
  return internet_estado(estado);
}

}  // namespace mercalo::rede

namespace mercalo::rpc {

void metodos_internet(Tabela& t) {
  // The "internet." prefix is in prefixos_locais, so a client workstation answers these itself,
  // and metodo_recusado_rede refuses them when they come over the network.
  t.adicionar("internet.estado", sem_parametros(&::mercalo::rede::internet_estado));
  t.adicionar("internet.guardar", com_registo(&::mercalo::rede::internet_guardar));
  t.adicionar("internet.diagnostico", sem_parametros(&::mercalo::rede::internet_diagnostico));
}

}  // namespace mercalo::rpc

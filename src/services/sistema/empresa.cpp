#include "services/sistema/empresa.h"

#include "agt/chaves.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {
constexpr size_t kLogoMaximo = 1'400'000;

bool logo_valido(const std::string& logo) {
  return logo.size() <= kLogoMaximo &&
         (logo.starts_with("data:image/png;base64,") || logo.starts_with("data:image/jpeg;base64,"));
}
}  // namespace

void gravar_empresa(db::Executor& c, const rpc::empresa::EmpresaIn& in) {
  std::string nome(aparar_unicode(in.nome)), nif(aparar_unicode(in.nif));
  if (nome.empty() || nif.empty()) throw erro_msg("Nome e NIF da empresa são obrigatórios.");
  std::optional<std::string> logo = in.logo;
  if (logo && logo->empty()) logo.reset();
  if (logo && !logo_valido(*logo)) throw erro_msg("O logótipo deve ser PNG ou JPEG com menos de 1 MB.");
  c.executar(
      "INSERT INTO empresa (id, nome, designacao_comercial, nif, endereco, localidade, provincia, telefone, email, "
      "regime_iva, rodape, bancos, logo) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
      "nome = excluded.nome, designacao_comercial = excluded.designacao_comercial, nif = excluded.nif, "
      "endereco = excluded.endereco, localidade = excluded.localidade, provincia = excluded.provincia, "
      "telefone = excluded.telefone, email = excluded.email, regime_iva = excluded.regime_iva, "
      "rodape = excluded.rodape, bancos = excluded.bancos, logo = excluded.logo",
      {nome, in.designacao_comercial, nif, in.endereco, in.localidade, in.provincia, in.telefone, in.email,
       in.regime_iva.value_or("GERAL"), in.rodape,
       in.bancos ? std::optional<std::string>(json_compacto(*in.bancos)) : std::nullopt, logo});
}

Json empresa_lida(db::Executor& c) {
  auto linha = c.linha("SELECT * FROM empresa WHERE id = 1");
  if (!linha) return nullptr;
  Json r = std::move(*linha);
  if (r["bancos"].is_string()) {
    Json b = Json::parse(r["bancos"].get<std::string>(), nullptr, false);
    if (!b.is_discarded()) r["bancos"] = std::move(b);
  }
  r["certificado"] = agt::ler_numero_certificado(c);
  auto anterior = db::ler_config(c, "agt.certificado_anterior");
  r["certificado_anterior"] = anterior ? Json(*anterior) : Json(nullptr);
  return r;
}

Json empresa_obter(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  return empresa_lida(c);
}

Json empresa_guardar(EstadoApp& estado, const rpc::empresa::EmpresaIn& in) {
  exigir_permissao(estado, "sistema.configuracoes");
  auto c = estado.pool.obter();
  gravar_empresa(c, in);
  return nullptr;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_empresa(Tabela& t) {
  t.adicionar("empresa.obter", sem_parametros(&servicos::empresa_obter));
  t.adicionar("empresa.guardar", com_registo(&servicos::empresa_guardar));
}

}  // namespace mercalo::rpc

/*
 * Saves and reads the company's single record. Saving checks the name, the tax number and the
 * logo, then inserts or replaces row 1. Reading joins that row with two certificate numbers as
 * JSON text and keeps the last text in a process-wide cache under a mutex. Saving does not clear
 * the cache: the old text stops being used because the record's mark no longer matches.
 */
#include "services/sistema/empresa.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agt/chaves.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {
// Counts the characters of the whole data URL, not image bytes. Base64 spends four characters on
// three bytes, so 1,400,000 characters hold about 1,050,000 bytes, close to the 1 MB named in the
// refusal.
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
  // Every column but the id takes the new value on conflict, so a logo or bank list left out is
  // set to NULL, not kept, and a missing regime_iva becomes GERAL.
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

namespace {

// The company's text as last written, with what it was written from: the
// record's mark (a new one at every change of the record, by its triggers)
// and the two certificate numbers. One for the process: the mark tells one
// database's record from another's.
struct EmpresaEscrita {
  int64_t marca = 0;
  // Both are kept as JSON text, the form escrever_empresa compares them in.
  std::string certificado, anterior;
  // Shared and constant, so a reader can go on using the text after another thread has replaced
  // the cache entry.
  std::shared_ptr<const std::string> texto;
};
std::mutex g_protecao_empresa;
EmpresaEscrita g_empresa_escrita;

std::shared_ptr<const std::string> empresa_ja_escrita(int64_t marca, const std::string& certificado,
                                                      const std::string& anterior) {
  std::lock_guard g(g_protecao_empresa);
  const auto& e = g_empresa_escrita;
  // A null `texto` means nothing was cached yet, so the initial mark of 0 can never count as a
  // match.
  if (e.texto && e.marca == marca && e.certificado == certificado && e.anterior == anterior) return e.texto;
  return nullptr;
}

// The certificate arguments arrive as ready JSON text, `null` included, and are passed on without
// further quoting.
void escrever_linha_da_empresa(db::Instrucao& st, const std::string& certificado, const std::string& anterior,
                               std::string& saida) {
  // The bank list is kept as JSON text.
  std::optional<std::string> bancos;
  if (const int i = st.indice("bancos"); i >= 0)
    if (auto texto = st.texto_json(i)) bancos = json_guardado(*texto);
  std::vector<db::MembroJson> outros;
  if (bancos) outros.push_back({"bancos", *bancos});
  outros.push_back({"certificado", certificado});
  outros.push_back({"certificado_anterior", anterior});
  st.escrever_linha_json(saida, outros);
}

}  // namespace

void escrever_empresa(db::Executor& c, std::string& saida) {
  std::string certificado, anterior;
  escrever_texto_json(certificado, agt::ler_numero_certificado(c));
  if (auto a = db::ler_config(c, "agt.certificado_anterior"))
    escrever_texto_json(anterior, *a);
  else
    anterior = "null";
  // The mark is read in the same snapshot as the record would be: a change
  // not yet committed, or undone, has a mark of its own.
  const std::optional<int64_t> marca = c.inteiro("SELECT marca FROM empresa_marca WHERE id = 1");
  // Without a mark there is no way to tell whether the text is current, so the cache is neither
  // read here nor filled below.
  if (marca)
    if (auto texto = empresa_ja_escrita(*marca, certificado, anterior)) {
      saida += *texto;
      return;
    }
  auto st = c.consultar("SELECT * FROM empresa WHERE id = 1");
  if (!st.passo()) {
    saida += "null";
    return;
  }
  // Built apart from `saida`, which may already hold other text of the caller's that must not
  // enter the cache.
  std::string texto;
  escrever_linha_da_empresa(st, certificado, anterior, texto);
  saida += texto;
  if (!marca) return;
  // The lock covers only the replacement, not the query. Two threads may both build the text; the
  // last to arrive stays, and each later lookup still compares its mark.
  std::lock_guard g(g_protecao_empresa);
  g_empresa_escrita = {*marca, std::move(certificado), std::move(anterior),
                       std::make_shared<const std::string>(std::move(texto))};
}

// Reading needs only a session, while empresa_guardar demands the settings permission.
RespostaJson empresa_obter(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  std::string r;
  escrever_empresa(c, r);
  return RespostaJson::de_texto(std::move(r));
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
  t.adicionar("empresa.obter", [](EstadoApp& estado, const Json&) { return servicos::empresa_obter(estado); });
  t.adicionar("empresa.guardar", com_registo(&servicos::empresa_guardar));
}

}  // namespace mercalo::rpc

/*
 * Serves reading, storing and deleting article photos, with despachar_fotos choosing the handler
 * from the method name. Reads need only a session, while changes need the "artigos.editar"
 * permission. A new photo passes validar_imagem before the transaction opens. The photo row and
 * the article's change stamp are then written in that one transaction, so they change together.
 */
#include "services/catalogo/fotos.h"

#include <cstdio>

#include "core/base64.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rpc/records/fotos.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// Bounds the placeholders in one query. Ids past this count are ignored without an error, so a
// caller with more must ask in batches.
constexpr size_t kMaxMiniaturas = 300;

bool assinatura_certa(std::string_view tipo, std::string_view b) {
  if (tipo == "image/png") return b.size() >= 4 && b.substr(0, 4) == "\x89PNG";
  if (tipo == "image/jpeg") return b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF";
  // Reached for WebP: validar_imagem has already refused types other than the three. Bytes 4 to 7
  // hold the RIFF length, which varies and is not compared.
  return b.size() >= 13 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP";
}

// Local time with milliseconds, the form of the photo's change stamp.
std::string agora_com_milissegundos() {
  // The clock is read once, so the seconds and the milliseconds belong to the same instant.
  const int64_t ms = agora_ms();
  char resto[8];
  // The second modulo keeps the value within 0 to 999 for a negative time too: -1 gives 999. The
  // text then takes at most 5 bytes with its terminator.
  std::snprintf(resto, sizeof resto, ".%03d", int(((ms % 1000) + 1000) % 1000));
  return local_iso_de_ms(ms) + resto;
}

// Photos live in their own table, so the article's stamp has to be moved explicitly. An unknown id
// updates no row.
void marcar_alterado(db::Executor& c, int64_t artigo_id) {
  c.executar("UPDATE artigos SET alterado_em = ? WHERE id = ?", {agora_iso(), artigo_id});
}

Json obter(EstadoApp& estado, const rpc::fotos::IdIn& in) {
  sessao_obrigatoria(estado);
  auto imagem = estado.pool.obter().texto("SELECT imagem FROM artigo_fotos WHERE artigo_id = ?", {in.artigo_id});
  // An article without a photo gives null, not an error.
  return {{"imagem", imagem ? Json(*imagem) : Json(nullptr)}};
}

Json miniaturas(EstadoApp& estado, const rpc::fotos::IdsIn& in) {
  sessao_obrigatoria(estado);
  // Keyed by article id as text. Ids without a photo have no entry, and repeated ids share one.
  Json r = Json::object();
  const size_t n = std::min(in.ids.size(), kMaxMiniaturas);
  if (n == 0) return r;
  std::string sql = "SELECT artigo_id, miniatura FROM artigo_fotos WHERE artigo_id IN (";
  std::vector<db::Parametro> ids;
  for (size_t i = 0; i < n; ++i) {
    // Only placeholders enter the SQL text; the ids themselves are bound as parameters.
    sql += i ? ",?" : "?";
    ids.emplace_back(in.ids[i]);
  }
  sql += ")";
  auto c = estado.pool.obter();
  auto st = c.consultar(sql, ids);
  while (st.passo()) r[std::to_string(st.inteiro(0))] = st.texto(1);
  return r;
}

Json guardar(EstadoApp& estado, const rpc::fotos::GuardarIn& in) {
  exigir_permissao(estado, "artigos.editar");
  // Called for their exceptions: the decoded bytes are dropped, and the data URL is stored as it
  // was received. Running them before the transaction keeps the decoding out of it.
  validar_imagem(in.miniatura, kLimiteMiniatura);
  validar_imagem(in.imagem, kLimiteImagem);
  auto tx = db::iniciar_transacao(estado.pool);
  // Gives a not-found error for an unknown article before anything is written.
  if (!tx.inteiro("SELECT id FROM artigos WHERE id = ?", {in.artigo_id})) throw Erro::nao_encontrado();
  tx.executar(
      "INSERT INTO artigo_fotos (artigo_id, miniatura, imagem, alterado_em) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(artigo_id) DO UPDATE SET miniatura = excluded.miniatura, imagem = excluded.imagem, "
      "alterado_em = excluded.alterado_em",
      {in.artigo_id, in.miniatura, in.imagem, agora_com_milissegundos()});
  marcar_alterado(tx, in.artigo_id);
  tx.commit();
  return {{"ok", true}};
}

// Deleting a photo that does not exist also answers ok, and the article's stamp still moves.
Json apagar(EstadoApp& estado, const rpc::fotos::IdIn& in) {
  exigir_permissao(estado, "artigos.editar");
  auto tx = db::iniciar_transacao(estado.pool);
  tx.executar("DELETE FROM artigo_fotos WHERE artigo_id = ?", {in.artigo_id});
  marcar_alterado(tx, in.artigo_id);
  tx.commit();
  return {{"ok", true}};
}

}  // namespace

ImagemValidada validar_imagem(std::string_view texto, uint64_t limite) {
  const auto virgula = texto.find(',');
  if (virgula == std::string_view::npos) throw erro_msg("Imagem inválida.");
  std::string_view cabecalho = texto.substr(0, virgula), carga = texto.substr(virgula + 1);
  if (!cabecalho.starts_with("data:")) throw erro_msg("Imagem inválida.");
  cabecalho.remove_prefix(5);
  // Taking off "data:" and ";base64" must leave exactly a type, so "data:image/png;base64" gives
  // "image/png". Any extra parameter in between fails the comparison below, which is also
  // case-sensitive.
  if (!cabecalho.ends_with(";base64")) throw erro_msg("Imagem inválida.");
  cabecalho.remove_suffix(7);
  if (cabecalho != "image/webp" && cabecalho != "image/jpeg" && cabecalho != "image/png")
    throw erro_msg("A fotografia tem de ser WebP, JPEG ou PNG.");
  // limite × 4 ÷ 3 + 4 (the Base64 length of `limite` bytes plus four),
  // worked out without overflow for the largest limits.
  const uint64_t maximo = limite / 3 * 4 + limite % 3 * 4 / 3 + 4;
  // Measured on the encoded text, so an oversized payload is refused without decoding it. A limit
  // of 61440 allows 20480 × 4 + 4 = 81924 characters, including spaces that are trimmed
  // afterwards.
  if (carga.size() > maximo)
    throw erro_msg("A fotografia é grande demais (máximo " + std::to_string(limite / 1024) + " KB).");
  auto dados = base64_decodificar(aparar_unicode(carga));
  if (!dados) throw erro_msg("Imagem inválida.");
  // The declared type must match the content: JPEG bytes announced as PNG are refused.
  if (!assinatura_certa(cabecalho, *dados)) throw erro_msg("O conteúdo não é uma imagem válida.");
  return {std::string(cabecalho), std::move(*dados)};
}

Json despachar_fotos(EstadoApp& estado, std::string_view sub, const Json& params) {
  if (sub == "obter") return obter(estado, rpc::decodificar<rpc::fotos::IdIn>(params));
  if (sub == "miniaturas") return miniaturas(estado, rpc::decodificar<rpc::fotos::IdsIn>(params));
  if (sub == "guardar") return guardar(estado, rpc::decodificar<rpc::fotos::GuardarIn>(params));
  if (sub == "apagar") return apagar(estado, rpc::decodificar<rpc::fotos::IdIn>(params));
  throw erro_msg("Método desconhecido: fotos." + std::string(sub));
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_fotos(Tabela& t) { t.adicionar_area("fotos.", &servicos::despachar_fotos); }

}  // namespace mercalo::rpc

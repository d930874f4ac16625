/*
 * Reads and saves the personal data of the user who is signed in. The row is always chosen by the
 * id in the session, so a request cannot name another user. Saving checks the fields it will write
 * before the first update, then records the access and puts the new name into the session, whose
 * JSON is the reply.
 */
#include "services/acesso/perfil_proprio.h"

#include "acesso/registo_acessos.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "rpc/tabela.h"

namespace mercalo::servicos {

namespace {

// Counted in characters of the whole data URI, prefix included: 400,000 base64 characters carry
// about 300,000 bytes of image, the 300 KB of the message.
constexpr size_t kFotoMaxima = 400'000;

std::optional<std::string> vazio_e_nulo(const std::string& t) {
  if (t.empty()) return std::nullopt;
  return t;
}

// The first matching prefix settles the answer by size alone; the base64 after it is not decoded.
bool foto_valida(const std::string& f) {
  for (const char* prefixo : {"data:image/jpeg;base64,", "data:image/png;base64,", "data:image/webp;base64,"})
    if (f.starts_with(prefixo)) return f.size() <= kFotoMaxima;
  return false;
}

}  // namespace

Json auth_perfil(EstadoApp& estado) {
  Sessao s = sessao_obrigatoria(estado);
  auto l =
      estado.pool.obter().linha("SELECT nome, login, email, telefone, foto FROM utilizadores WHERE id = ?", {s.id});
  if (!l) throw Erro::db("Query returned no rows");
  (*l)["perfil"] = s.perfil_descricao.value_or(s.perfil);
  // The explicit move is needed: *l is not a plain local variable, so returning it would copy the
  // row, photograph included.
  return std::move(*l);
}

Json auth_guardar_perfil(EstadoApp& estado, const rpc::auth::MeuPerfilIn& in) {
  Sessao s = sessao_obrigatoria(estado);
  const std::string nome(aparar_unicode(in.nome));
  if (nome.empty() || contar_caracteres(nome) > 80) throw erro_msg("Escreva o seu nome (até 80 caracteres).");
  const std::string email(aparar_unicode(in.email));
  // An empty e-mail is allowed and is stored as NULL. The limit here is in bytes, while the name
  // and telephone are counted in characters.
  if (!email.empty() &&
      (email.size() > 120 || email.find('@') == std::string::npos || email.find(' ') != std::string::npos))
    throw erro_msg("O email não parece certo.");
  const std::string telefone(aparar_unicode(in.telefone));
  if (contar_caracteres(telefone) > 30) throw erro_msg("O telefone é demasiado comprido.");
  if (in.foto && !in.foto->empty() && !foto_valida(*in.foto))
    throw erro_msg("A fotografia deve ser JPEG, PNG ou WebP e pequena (até 300 KB).");

  auto c = estado.pool.obter();
  // Read before the update, as the access record below compares the old name with the new one.
  auto antigo = c.texto("SELECT nome FROM utilizadores WHERE id = ?", {s.id});
  if (!antigo) throw Erro::db("Query returned no rows");
  c.executar("UPDATE utilizadores SET nome = ?, email = ?, telefone = ? WHERE id = ?",
             {nome, vazio_e_nulo(email), vazio_e_nulo(telefone), s.id});
  // The photograph has three cases: absent leaves the stored one alone, empty clears it to NULL,
  // and a data URI replaces it.
  if (in.foto) c.executar("UPDATE utilizadores SET foto = ? WHERE id = ?", {vazio_e_nulo(*in.foto), s.id});
  acesso::registar_acesso(estado, s.id, s.login, "PERFIL",
                          *antigo != nome ? "nome: «" + *antigo + "» → «" + nome + "»" : "contactos ou fotografia");
  s.nome = nome;
  definir_sessao(estado, s);
  return sessao_para_json(s);
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_perfil_proprio(Tabela& t) {
  t.adicionar("auth.perfil", sem_parametros(&servicos::auth_perfil));
  t.adicionar("auth.guardarPerfil", com_registo(&servicos::auth_guardar_perfil));
}

}  // namespace mercalo::rpc

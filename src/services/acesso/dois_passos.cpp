/*
 * Lets a signed-in user switch a TOTP second step on and off, and lets a user administrator clear
 * it for somebody else. Switching on takes two calls: the first hands out a fresh secret without
 * saving it, the second must bring that secret back with the password and a current code before
 * anything is written. The state lives in three columns of utilizadores, which are set together
 * and cleared together, and each such change is then audited.
 */
#include "services/acesso/dois_passos.h"

#include "acesso/bloqueio.h"
#include "acesso/dois_passos.h"
#include "acesso/entrada.h"
#include "acesso/politica.h"
#include "acesso/senhas.h"
#include "acesso/totp.h"
#include "acesso/verificacoes_entrada.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "rpc/tabela.h"
#include "segredos/segredos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// A wrong password counts towards the lockout as at sign-in.
void exigir_senha(EstadoApp& estado, const Sessao& s, const Json& u, const std::string& senha, const char* ocasiao) {
  // A user without a stored hash is checked against empty text. The occasion completes the reason:
  // "ligar" gives "senha errada ao ligar os dois passos".
  if (!acesso::verificar_senha(senha, texto_do_membro(u, "senha_hash").value_or("")))
    throw acesso::falha_na_sessao(estado, acesso::ler_politica(estado), s,
                                  std::string("senha errada ao ") + ocasiao + " os dois passos",
                                  "A senha não está certa.");
}

// There is no separate on/off flag: on means that totp_segredo is neither null nor empty. The
// answer comes from the row passed in, so after an update the caller must read the user again.
Json estado_dois_passos(const EstadoApp& estado, const Json& u) {
  return {{"activo", !texto_do_membro(u, "totp_segredo").value_or("").empty()},
          {"codigos_restantes", acesso::ler_resumos(u.value("totp_recuperacao", Json())).size()},
          {"exigido_internet", acesso::ler_politica(estado).dois_passos_internet}};
}

constexpr const char* kDesligar =
    "UPDATE utilizadores SET totp_segredo = NULL, totp_ultimo = NULL, totp_recuperacao = NULL WHERE id = ?";

}  // namespace

std::string uri_dois_passos(std::string_view login, std::string_view segredo) {
  static const char* hex = "0123456789ABCDEF";
  std::string rotulo;
  // The unsigned type matters: as a negative signed char, a byte from 0x80 up would index outside
  // hex. The login is encoded byte by byte, so "ã" in UTF-8 (C3 A3) becomes "%C3%A3".
  for (unsigned char c : login) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      rotulo.push_back(static_cast<char>(c));
    } else {
      rotulo += '%';
      rotulo += hex[c >> 4];
      rotulo += hex[c & 0x0F];
    }
  }
  return "otpauth://totp/Mercalo:" + rotulo + "?secret=" + std::string(segredo) +
         "&issuer=Mercalo&algorithm=SHA1&digits=6&period=30";
}

Json auth_dois_passos_estado(EstadoApp& estado) {
  Sessao s = sessao_obrigatoria(estado);
  return estado_dois_passos(estado, acesso::linha_utilizador(estado, s.id));
}

Json auth_dois_passos_novo(EstadoApp& estado) {
  Sessao s = sessao_obrigatoria(estado);
  // Twenty random bytes give 32 base32 characters (160 bits, 5 per character). Nothing is saved,
  // so abandoning the set-up leaves the account as it was.
  std::string segredo = acesso::base32_codificar(bytes_aleatorios(20));
  return {{"segredo", segredo}, {"uri", uri_dois_passos(s.login, segredo)}};
}

Json auth_dois_passos_ligar(EstadoApp& estado, const rpc::auth::LigarIn& in) {
  Sessao s = sessao_obrigatoria(estado);
  Json u = acesso::linha_utilizador(estado, s.id);
  exigir_senha(estado, s, u, in.senha, "ligar");
  auto bytes = acesso::base32_descodificar(in.segredo);
  // The secret comes back from the client, so its form and length are checked again; one issued by
  // auth_dois_passos_novo has 20 bytes.
  if (!bytes || bytes->size() < 16) throw erro_msg("Segredo inválido: comece de novo.");
  // A new secret has no accepted step yet, hence nullopt; the step matched here becomes
  // totp_ultimo.
  auto t = acesso::conferir_totp(*bytes, in.codigo, std::nullopt, acesso::passo_totp());
  if (!t.confere)
    throw erro_msg(
        "O código não confere. Confirme que a hora do telemóvel está certa e escreva o código que a aplicação mostra "
        "agora.");
  auto codigos = acesso::gerar_codigos_recuperacao();
  // The secret is encoded again from its bytes, then encrypted. Of the recovery codes only the
  // result of resumir_codigos_recuperacao is stored; the codes themselves go out in this one
  // reply.
  estado.pool.obter().executar(
      "UPDATE utilizadores SET totp_segredo = ?, totp_ultimo = ?, totp_recuperacao = ? WHERE id = ?",
      {segredos::cifrar_valor(acesso::base32_codificar(*bytes)), t.passo,
       json_compacto(Json(acesso::resumir_codigos_recuperacao(codigos))), s.id});
  acesso::auditar_dois_passos(estado, s.id, "Verificação em dois passos ligada para " + s.login);
  return {{"codigos", codigos}};
}

Json auth_dois_passos_desligar(EstadoApp& estado, const rpc::auth::DesligarIn& in) {
  Sessao s = sessao_obrigatoria(estado);
  Json u = acesso::linha_utilizador(estado, s.id);
  exigir_senha(estado, s, u, in.senha, "desligar");
  // The password comes first, so a wrong one stops the call before the code is looked at. Any
  // result but Seguir leaves the second step on.
  if (acesso::verificar_dois_passos_entrada(estado, u, in.codigo) != acesso::PassoEntrada::Seguir)
    throw erro_msg("O código não confere.");
  estado.pool.obter().executar(kDesligar, {s.id});
  acesso::auditar_dois_passos(estado, s.id, "Verificação em dois passos desligada por " + s.login);
  // Read again, because u still holds the columns as they were before the update.
  return estado_dois_passos(estado, acesso::linha_utilizador(estado, s.id));
}

Json utilizadores_dois_passos_repor(EstadoApp& estado, const rpc::utilizadores::ReporIn& in) {
  Sessao s = exigir_permissao(estado, "sistema.utilizadores");
  // The login serves twice: its absence shows that the user does not exist, and the audit text
  // names it. The permission alone decides here; neither a password nor a code is asked for.
  auto login = estado.pool.obter().texto("SELECT login FROM utilizadores WHERE id = ?", {in.id});
  if (!login) throw Erro::nao_encontrado();
  estado.pool.obter().executar(kDesligar, {in.id});
  acesso::auditar_dois_passos(estado, s.id, "Verificação em dois passos de " + *login + " reposta pelo administrador");
  return {{"ok", true}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_dois_passos(Tabela& t) {
  t.adicionar("auth.doisPassosEstado", sem_parametros(&servicos::auth_dois_passos_estado));
  t.adicionar("auth.doisPassosNovo", sem_parametros(&servicos::auth_dois_passos_novo));
  t.adicionar("auth.doisPassosLigar", com_registo(&servicos::auth_dois_passos_ligar));
  t.adicionar("auth.doisPassosDesligar", com_registo(&servicos::auth_dois_passos_desligar));
  t.adicionar("utilizadores.doisPassosRepor", com_registo(&servicos::utilizadores_dois_passos_repor));
}

}  // namespace mercalo::rpc

/*
 * Helpers that index source rows by document number, then look up, total and attribute them for
 * the group importers.
 */
#include "services/importacao/grupos_documentos.h"

#include "services/importacao/documentos_origem.h"

namespace mercalo::importacao {

LinhasPorNumero agrupar_por_numero(const std::vector<LinhaOrigem>& linhas, Candidatos chave) {
  LinhasPorNumero grupos;
  // The groups point into `linhas`, which must outlive them unchanged.
  for (const LinhaOrigem& l : linhas)
    if (auto numero = texto_origem(l, chave)) grupos[*numero].push_back(&l);
  return grupos;
}

const std::vector<const LinhaOrigem*>& linhas_do_numero(const LinhasPorNumero& grupos, const std::string& numero) {
  // Static, so the reference returned for an unknown number stays valid.
  static const std::vector<const LinhaOrigem*> kNumeroSemLinhas;
  auto it = grupos.find(numero);
  return it == grupos.end() ? kNumeroSemLinhas : it->second;
}

int64_t utilizador_por_origem(const ContextoImportacao& ctx, const LinhaOrigem& linha) {
  // A missing, unreadable or unmapped id falls through to the importing user.
  if (auto u = inteiro_origem(linha, {"IdUsuario"}))
    if (auto it = ctx.mapas.utilizadores.find(*u); it != ctx.mapas.utilizadores.end()) return it->second;
  return ctx.utilizador_id;
}

std::string_view primeira_palavra_numero(std::string_view numero_doc) {
  // Without white space the search gives npos, and substr then takes everything.
  return numero_doc.substr(0, numero_doc.find_first_of(" \t\r\n\f\v"));
}

int64_t somar_linhas(const std::vector<const LinhaOrigem*>& linhas, Candidatos candidatos) {
  int64_t soma = 0;
  for (const LinhaOrigem* l : linhas) soma = soma_centimos_origem(soma, centimos_origem(*l, candidatos));
  return soma;
}

}  // namespace mercalo::importacao

/*
 * Turns audited tables, fields and values into the wording the log shows, from constant tables
 * built into the code and without reading the database. While a change row is built, ignored
 * fields are dropped first, the values that remain go through valor_auditado, and the detail is
 * then worded from the entity's name, the record's own name and the field labels. The lookup
 * tables do not change once built, so the calls depend on no order among themselves.
 */
#include "auditoria/nomes.h"

#include <algorithm>
#include <unordered_map>

#include "core/texto.h"
#include "core/unicode.h"
#include "segredos/segredos.h"

namespace mercalo::auditoria {

std::string nome_da_entidade(std::string_view tabela) {
  static const std::unordered_map<std::string_view, std::string_view> nomes = {
      {"artigos", "Artigo"},
      {"entidades", "Entidade"},
      {"entidade_enderecos", "Endereço"},
      {"utilizadores", "Utilizador"},
      {"perfis", "Perfil"},
      {"moedas", "Moeda"},
      {"familias", "Família"},
      {"subfamilias", "Subfamília"},
      {"unidades", "Unidade"},
      {"armazens", "Armazém"},
      {"taxas_iva", "Taxa de IVA"},
      {"contas", "Conta"},
      {"centros_custo", "Centro de custo"},
      {"movimentos_tesouraria", "Movimento de tesouraria"},
      {"cc_regularizacoes", "Regularização"},
      {"tipos_documento", "Tipo de documento"},
      {"modos_pagamento", "Modo de pagamento"},
      {"series", "Série"},
      {"postos", "Posto"},
      {"api_chaves", "Chave da API"},
      {"api_webhooks", "Webhook"},
      {"promocao_regras", "Promoção"},
      {"cupoes", "Cupão"},
      {"funcionarios", "Funcionário"},
      {"rh_departamentos", "Departamento"},
      {"rh_funcoes", "Função"},
      {"rh_categorias", "Categoria"},
      {"of_viaturas", "Viatura"},
      {"of_ordens", "Ordem de reparação"},
      {"documentos", "Documento"},
      {"empresa", "Empresa"},
      {"config", "Configurações"},
  };
  auto it = nomes.find(tabela);
  return std::string(it == nomes.end() ? tabela : it->second);
}

std::string rotulo_do_campo(std::string_view campo) {
  static const std::unordered_map<std::string_view, std::string_view> rotulos = {
      {"nif", "NIF"},
      {"foto", "fotografia"},
      {"ativo", "activo"},
      {"custo", "custo"},
      {"codigo", "código"},
      {"cambio", "câmbio"},
      {"simbolo", "símbolo"},
      {"pin_hash", "PIN"},
      {"telefone", "telefone"},
      {"descricao", "descrição"},
      {"subfamilia_id", "subfamília"},
      {"limite_desconto", "limite de desconto"},
      {"referencia", "referência"},
      {"familia_id", "família"},
      {"unidade_id", "unidade"},
      {"armazem_id", "loja"},
      {"senha_hash", "senha"},
      {"permissoes", "permissões"},
      {"taxa_iva_id", "taxa de IVA"},
      {"preco_custo", "custo"},
      {"stock_minimo", "stock mínimo"},
      {"codigo_barras", "código de barras"},
      {"descricao_curta", "descrição curta"},
  };
  // The table wins over the general rules below: "preco_custo" reads "custo" here, where the
  // underscore rule would have given "preco custo".
  if (auto it = rotulos.find(campo); it != rotulos.end()) return std::string(it->second);
  // At least one digit must follow: "preco10" gives "preço 10", while plain "preco" has only five
  // characters and falls through to the underscore rule.
  if (campo.size() > 5 && campo.starts_with("preco") &&
      std::all_of(campo.begin() + 5, campo.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "preço " + std::string(campo.substr(5));
  std::string r(campo);
  std::replace(r.begin(), r.end(), '_', ' ');
  return r;
}

bool campo_ignorado(std::string_view campo) {
  // Compared whole and case by case, so a new bookkeeping column must be added here or its updates
  // show up as changes.
  static const std::string_view ignorados[] = {"tentativas",    "ultimo_uso",    "alterado_em",   "totp_ultimo",
                                               "bloqueado_ate", "ultimo_acesso", "atualizado_em", "actualizado_em"};
  return std::find(std::begin(ignorados), std::end(ignorados), campo) != std::end(ignorados);
}

const std::vector<std::string>& campos_nome() {
  // The order decides the name: a record with both a numero_doc and a descricao is shown by its
  // numero_doc.
  static const std::vector<std::string> v = {"numero_doc", "descricao", "nome",       "designacao", "matricula",
                                             "login",      "serie",     "codigo",     "referencia"};
  return v;
}

namespace {

// The name is lowered first, then tried whole against the list of secret keys, and after that only
// by the part behind its last dot: "x.senha" is tested as "senha", and "pin_hash" is caught by its
// ending.
bool mascarado(std::string_view campo) {
  const std::string k = minusculas_ascii(campo);
  const auto& secretas = segredos::chaves_secretas();
  if (std::find(secretas.begin(), secretas.end(), k) != secretas.end()) return true;
  auto ponto = k.rfind('.');
  std::string_view s = ponto == std::string::npos ? std::string_view(k) : std::string_view(k).substr(ponto + 1);
  static const std::string_view exatos[] = {"pin",       "senha",         "token",          "segredo",
                                            "_hash",     "chave_privada", "chave_software", "chave_contribuinte"};
  if (std::find(std::begin(exatos), std::end(exatos), s) != std::end(exatos)) return true;
  for (std::string_view fim : {"_hash", "_senha", "_segredo", "_token"})
    if (s.ends_with(fim)) return true;
  return s.size() >= 4 && s.starts_with("totp");
}

}  // namespace

Json valor_auditado(std::string_view campo, const Json& valor) {
  // Null comes before the mask, so the log still shows that a secret was set or removed, without
  // its value.
  if (valor.is_null()) return nullptr;
  // Tested before the type, so a secret held as a number is masked too.
  if (mascarado(campo)) return "•••";
  if (!valor.is_string()) return valor;
  const auto& t = valor.get_ref<const std::string&>();
  if (t.size() > 4 && t.starts_with("data:")) {
    // Base64 keeps 3 bytes in 4 characters, so 3 × length / 4096 is the size in KB, rounded up.
    // For 2000 characters: 6000 / 4096 is 1 with 1904 left, giving 2 KB. A remainder under 4 is
    // less than one byte and adds nothing.
    uint64_t tres_l = 3 * uint64_t(t.size());
    uint64_t kb = tres_l / 4096 + (tres_l % 4096 >= 4 ? 1 : 0);
    return "(imagem, " + std::to_string(kb) + " KB)";
  }
  if (contar_caracteres(t) > 2000) return cortado(t, 2000);
  return valor;
}

}  // namespace mercalo::auditoria

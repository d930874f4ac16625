// Customers and suppliers without duplicates, the users with provisional
// passwords, and the series prefix that keeps new numbers apart from the
// imported ones.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "acesso/senhas.h"
#include "core/cripto.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {

namespace {

// Stands in for a missing NIF and so marks the entities that can't be told apart by NIF. The
// search in importar_entidades_de writes the same digits out inside its SQL, so a change here must
// be made there too.
constexpr std::string_view kNifGenericoImportacao = "999999999";

// One kind of entity: its letter, its conjunto, its option, its label and map.
void importar_entidades_de(ContextoImportacao& ctx, const char* tipo, const std::string& conjunto, bool opcao,
                           const char* rotulo, std::unordered_map<std::string, int64_t>& mapa) {
  const auto& linhas = ctx.de(conjunto);
  int64_t contador = 0;
  for (const LinhaOrigem& l : linhas) {
    const auto chave = texto_origem(l, {"IdCliente", "IdFornecedor", "IdEntidade", "Id", "Codigo"});
    const auto nome = texto_origem(l, {"Nome", "NomeCliente", "NomeFornecedor", "Designacao", "EntidadeNome"});
    // A row without a name is dropped whole: nothing is written and its key gets no entry in the
    // map.
    if (!nome) continue;
    const std::string nif =
        texto_origem(l, {"NIF", "Contribuinte", "NContribuinte", "NumContribuinte"}).value_or(std::string(kNifGenericoImportacao));
    int64_t id = 0;
    // The final consumer is the fixed row 1, never searched for or inserted. Both tests are
    // needed: an entity with "consumidor" in its name but a NIF of its own goes the normal way.
    // This branch comes before the option test, so the key is mapped even when the option is off.
    if (nif == kNifGenericoImportacao && minusculas_unicode(*nome).find("consumidor") != std::string::npos) {
      id = 1;
    } else {
      if (!opcao) continue;
      // A real NIF matches on the NIF alone, whatever the name; the generic one would match
      // everybody, so there the exact name decides. Rows of type 'A' serve both kinds. The search
      // runs on the same transaction as the inserts, so two customers "Ana" without a NIF end as
      // one entity with both keys mapped to it.
      auto existente = ctx.tx.inteiro(
          "SELECT id FROM entidades WHERE (tipo = ?1 OR tipo = 'A') AND ((nif = ?2 AND nif <> '999999999') OR "
          "(nif = '999999999' AND nome = ?3)) LIMIT 1",
          {tipo, nif, *nome});
      if (existente) {
        id = *existente;
      } else {
        // Only new entities are counted; a matched one is completed below but not reported as
        // imported.
        ++contador;
        // A discount outside the range is pulled to the nearest end: 150 becomes 100 and -5
        // becomes 0.
        const double desconto = std::clamp(numero_origem(l, {"Desconto"}).value_or(0), 0.0, 100.0);
        std::optional<std::string> id_origem;
        // The letter keeps the two kinds apart, since customer 7 and supplier 7 may both exist:
        // they become "C:7" and "F:7". The workshop step builds the same "C:" text to find a
        // customer again, so the format must not change on one side only.
        if (chave) id_origem = std::string(tipo) + ":" + *chave;
        id = ctx.tx.inserir(
            "INSERT INTO entidades (tipo, nome, nif, endereco, localidade, provincia, telefone, email, desconto, "
            "limite_credito, id_origem)\n"
            "    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {tipo, *nome, nif, texto_origem(l, {"Endereco", "Morada"}),
             texto_origem(l, {"Localidade", "Cidade", "Municipio"}), texto_origem(l, {"Provincia"}),
             texto_origem(l, {"Telefone", "Telemovel", "Contacto"}), texto_origem(l, {"Email"}), desconto,
             centimos_origem(l, {"LimiteCredito", "Plafond"}), id_origem});
      }
    }
    auto telefone2 = texto_origem(l, {"Telemovel", "Telefone2", "Movel"});
    // "Telemovel" can already have filled the main telephone, so a second number equal to
    // "Telefone" is cleared to null, which leaves the stored telefone2 alone.
    if (telefone2 && telefone2 == texto_origem(l, {"Telefone"})) telefone2.reset();
    std::optional<std::string> sexo;
    if (auto s = texto_origem(l, {"Sexo", "Genero"})) {
      // Only the first letter counts, so "feminino" gives "F" and "Masculino" gives "M". Any other
      // letter leaves the value null and the stored one stands.
      std::string c = maiusculas_unicode(s->substr(0, bytes_dos_primeiros(*s, 1)));
      if (c == "F" || c == "M") sexo = c;
    }
    // Runs for new, matched and final consumer rows alike. COALESCE lets a value from the source
    // replace the stored one, while a missing value never erases anything.
    ctx.tx.executar(
        "UPDATE entidades SET pessoa_contacto = COALESCE(?, pessoa_contacto), telefone2 = COALESCE(?, telefone2),\n"
        "    data_nascimento = COALESCE(?, data_nascimento), sexo = COALESCE(?, sexo),\n"
        "    documento_identificacao = COALESCE(?, documento_identificacao), nacionalidade = COALESCE(?, "
        "nacionalidade),\n"
        "    profissao = COALESCE(?, profissao) WHERE id = ?",
        {texto_origem(l, {"PessoaContacto", "Contacto", "Responsavel"}), telefone2,
         data_origem(l, {"DataNascimento", "DataNasc"}), sexo,
         texto_origem(l, {"N_BI", "BI", "NumeroBI", "Passaporte", "DocIdentificacao"}),
         texto_origem(l, {"Nacionalidade"}), texto_origem(l, {"Profissao"}), id});
    // Matched rows are mapped too, so several source keys may lead to one id.
    if (chave) mapa[*chave] = id;
  }
  if (opcao && !linhas.empty()) ctx.contar_importados(rotulo, contador);
}

}  // namespace

// Gives six digits as text, leading zeros kept: a draw of 1234567 gives "234567" and a draw of 42
// gives "000042".
std::string senha_provisoria() {
  // Rejection sampling over 32 random bits keeps every value equally likely.
  constexpr uint32_t kLimite = 4294000000u;  // a multiple of 1,000,000
  for (;;) {
    const std::string b = bytes_aleatorios(4);
    uint32_t v = 0;
    std::memcpy(&v, b.data(), 4);
    // There are 4,294,967,296 possible draws. Without this test the last 967,296 would give the
    // remainders 0 to 967,295 one extra chance each. About one draw in 4,440 is thrown away, so
    // the loop rarely repeats.
    if (v >= kLimite) continue;
    char texto[16];
    std::snprintf(texto, sizeof texto, "%06u", unsigned(v % 1000000));
    return texto;
  }
}

// Each kind fills its own map, as the same key may occur in both. Later steps read these maps to
// find owners, so this step has to run before them.
void importar_entidades(ContextoImportacao& ctx) {
  importar_entidades_de(ctx, "C", "clientes", ctx.opcoes.clientes, "Clientes", ctx.mapas.clientes);
  importar_entidades_de(ctx, "F", "fornecedores", ctx.opcoes.fornecedores, "Fornecedores", ctx.mapas.fornecedores);
}

void importar_utilizadores(ContextoImportacao& ctx) {
  const auto& linhas = ctx.de("utilizadores");
  int64_t contador = 0;
  for (const LinhaOrigem& l : linhas) {
    const auto login = texto_origem(l, {"Usuario", "Login", "NomeUsuario", "Utilizador"});
    if (!login) continue;
    const auto origem = inteiro_origem(l, {"IdUsuario", "Id"});
    // NOCASE makes "Ana" and "ANA" one login, but it folds ASCII letters only. A user found here
    // keeps his password, profile and PIN; he is only added to the map.
    auto id = ctx.tx.inteiro("SELECT id FROM utilizadores WHERE login = ? COLLATE NOCASE", {*login});
    if (!id) {
      const std::string senha = senha_provisoria();
      const char* perfil = minusculas_unicode(*login).starts_with("admin") ? "ADMIN" : "CAIXA";
      std::optional<std::string> pin_hash;
      // A PIN is taken only when it is 4 to 8 digits: "1234" is kept as a hash, while "123" or
      // "12a4" leaves the user without one.
      if (auto pin = texto_origem(l, {"CodPin", "Pin"}); pin && pin->size() >= 4 && pin->size() <= 8 && so_digitos(*pin))
        pin_hash = acesso::hash_senha(*pin);
      std::optional<std::string> id_origem;
      if (origem) id_origem = std::to_string(*origem);
      // The last column makes the user change the provisional password. Comparing the optional
      // flag with false means that a missing state counts as active; only an explicit false gives
      // an inactive user.
      id = ctx.tx.inserir(
          "INSERT INTO utilizadores (nome, login, senha_hash, perfil, ativo, pin_hash, id_origem, mudar_senha) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, 1)",
          {texto_origem(l, {"Nome", "NomeCompleto"}).value_or(*login), *login, acesso::hash_senha(senha), perfil,
           logico_origem(l, {"Ativo", "Activo", "Status"}) != false, pin_hash, id_origem});
      // The table receives just the hash, so this list is what carries the readable password to
      // the person running the import.
      ctx.senhas.push_back({{"login", *login}, {"senha", senha}});
      ++contador;
    }
    if (origem) ctx.mapas.utilizadores[*origem] = *id;
  }
  if (!linhas.empty()) ctx.contar_importados("Utilizadores", contador);
  if (contador >= 1)
    ctx.avisos.push_back(
        "Os utilizadores importados receberam senhas provisórias (listadas abaixo) e o perfil CAIXA. Reveja perfis e "
        "permissões.");
}

void prefixo_series_posto(ContextoImportacao& ctx) {
  // Once the prefix is set, a further import returns here, so the value is not rewritten and the
  // warning is not repeated.
  if (ctx.tx.texto("SELECT serie_prefixo FROM postos WHERE id = 1") != std::string()) return;
  ctx.tx.executar("UPDATE postos SET serie_prefixo = 'N' WHERE id = 1");
  ctx.avisos.push_back(
      "As novas séries do Posto#1 passam a usar o prefixo \"N\" (ex.: FR N2026/1) para não colidirem com a numeração "
      "do DORUNA.");
}

}  // namespace mercalo::importacao

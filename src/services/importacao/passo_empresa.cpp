// The company row, the classifications the articles point at, and the
// inventory types of the earlier product.
#include <algorithm>
#include <cctype>

#include "core/base64.h"
#include "core/json.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "services/catalogo/artigo_guardar.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {

namespace {

// The id of the row the query finds, or of a new one inserted.
int64_t reusar_ou_inserir_classificacao(db::Executor& tx, std::string_view procura, std::vector<db::Parametro> chave,
                                        std::string_view insercao, std::vector<db::Parametro> valores) {
  // A search that finds a row inserts nothing, and this is what lets a second import reuse the
  // same classifications. The two parameter lists are separate because the search may use fewer
  // columns than the insertion.
  if (auto id = tx.inteiro(procura, chave)) return *id;
  return tx.inserir(insercao, valores);
}

}  // namespace

// Looks for a certificate number in free footer text. It wants the stem "process" somewhere, a
// number mark, and then a word that begins with a digit. "Processado por programa n.º 12/agt."
// gives "12/AGT".
std::optional<std::string> extrair_certificado(std::string_view rodape) {
  // All positions from here on refer to this lowercase copy. They must not be applied to rodape,
  // because changing case can change the length of a character in bytes.
  const std::string t = minusculas_unicode(rodape);
  if (t.find("process") == std::string::npos) return std::nullopt;
  std::optional<size_t> inicio;
  for (std::string_view marca : {"n.º", "nº.", "nº", "n°", "no."}) {
    const size_t p = t.find(marca);
    if (p == std::string::npos) continue;
    const size_t fim = p + marca.size();
    // The mark that ends earliest wins, whatever its place in the list. For "nº. 12" that is "nº",
    // and the leftover dot is skipped together with the space that follows.
    if (!inicio || fim < *inicio) inicio = fim;
  }
  if (!inicio) return std::nullopt;
  size_t i = *inicio;
  while (i < t.size() && (t[i] == '.' || t[i] == ' ' || t[i] == ':')) ++i;
  size_t fim = i;
  while (fim < t.size()) {
    size_t n = 1;
    // Reads whole characters instead of bytes, so spaces that take several bytes also end the
    // number.
    if (espaco_unicode(ler_caracter_utf8(t, fim, n))) break;
    fim += n;
  }
  std::string numero = t.substr(i, fim - i);
  while (!numero.empty() && (numero.back() == '/' || numero.back() == '.' || numero.back() == ',')) numero.pop_back();
  // Rejects ordinary words after a mark, and also the case where nothing is left once the trailing
  // punctuation is gone.
  if (numero.empty() || !std::isdigit(static_cast<unsigned char>(numero.front()))) return std::nullopt;
  return maiusculas_unicode(numero);
}

// Turns image bytes into a data URL. The type is judged by the leading bytes, not by any name, and
// images of 1000000 bytes or more, or of another format, give nothing, which leaves the stored
// logo in place.
std::optional<std::string> logo_data_url(std::string_view bytes) {
  if (bytes.size() >= 1000000) return std::nullopt;
  std::string tipo;
  if (bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("\x89PNG", 4))
    tipo = "image/png";
  else if (bytes.size() >= 2 && bytes.substr(0, 2) == std::string_view("\xFF\xD8", 2))
    tipo = "image/jpeg";
  else
    return std::nullopt;
  return "data:" + tipo + ";base64," + base64_codificar(bytes);
}

// Collects the three numbered bank slots into a JSON array. A missing account is stored as null
// but a missing IBAN as an empty string, a difference that readers of the data need to allow for.
std::optional<std::string> bancos_empresa(const LinhaOrigem& linha) {
  Json bancos = Json::array();
  for (char i : {'1', '2', '3'}) {
    const std::string banco = std::string("Banco_") + i, conta = std::string("Conta_") + i,
                      iban = std::string("Iban_") + i;
    auto nome = texto_origem(linha, {banco});
    // The bank name decides whether a slot exists: an account or IBAN without one is skipped.
    if (!nome) continue;
    auto numero = texto_origem(linha, {conta});
    bancos.push_back({{"banco", *nome},
                      {"conta", numero ? Json(*numero) : Json(nullptr)},
                      {"iban", texto_origem(linha, {iban}).value_or("")}});
  }
  // Returning nothing instead of an empty array lets importar_empresa keep the banks already
  // stored.
  if (bancos.empty()) return std::nullopt;
  return bancos.dump();
}

// Maps a descriptive name to an inventory code by fragments, in a fixed order where the first
// match wins. "Produtos acabados" gives A and "Produtos em curso" gives T.
std::optional<std::string> tipo_inventario_por_nome(std::string_view nome) {
  const std::string t = minusculas_unicode(nome);
  auto tem = [&](std::initializer_list<std::string_view> partes) {
    return std::any_of(partes.begin(), partes.end(), [&](std::string_view p) { return t.find(p) != std::string::npos; });
  };
  if (tem({"mercadoria"})) return "M";
  // Both parts are required. "Matérias-primas" and "Material de consumo" give P, while a name with
  // just "mat" in it goes on to the later tests.
  if (tem({"mat"}) && tem({"prima", "subsidi", "consumo"})) return "P";
  if (tem({"acabad", "intermédi", "intermedi"})) return "A";
  if (tem({"subproduto", "desperd", "refugo"})) return "S";
  if (tem({"curso"})) return "T";
  return std::nullopt;
}

void importar_empresa(ContextoImportacao& ctx) {
  const auto& linhas = ctx.de("empresa");
  if (linhas.empty()) return;
  // The company is a single row here, so rows after the first are ignored.
  const LinhaOrigem& l = linhas.front();
  std::optional<std::string> logo;
  // The logo is used when the field holds bytes; a value of another kind, such as text, leaves
  // logo unset.
  if (const ValorOrigem* v = campo_origem(l, {"Logo", "LogoMarca", "Logotipo"}))
    if (auto* b = std::get_if<BytesOrigem>(v)) logo = logo_data_url(b->dados);
  // Each COALESCE keeps the present value when the source has none, so an incomplete source row
  // doesn't blank out company data.
  ctx.tx.executar(
      "UPDATE empresa SET nome = COALESCE(?1, nome), designacao_comercial = COALESCE(?2, designacao_comercial), "
      "nif = COALESCE(?3, nif),\n"
      "               endereco = COALESCE(?4, endereco), provincia = COALESCE(?5, provincia), "
      "localidade = COALESCE(?6, localidade),\n"
      "               telefone = COALESCE(?7, telefone), email = COALESCE(?8, email), rodape = COALESCE(?9, rodape),\n"
      "               bancos = COALESCE(?10, bancos), logo = COALESCE(?11, logo) WHERE id = 1",
      {texto_origem(l, {"NomeCompany", "Nome", "RazaoSocial"}), texto_origem(l, {"DesignacaoComercial"}),
       texto_origem(l, {"NIF", "Contribuinte", "NIFCompany"}), texto_origem(l, {"Endereco", "Morada"}),
       texto_origem(l, {"Provincia"}), texto_origem(l, {"Localidade", "Cidade", "Municipio"}),
       texto_origem(l, {"Telefone", "Telenone", "Telemovel"}), texto_origem(l, {"Email"}),
       texto_origem(l, {"RodapeDocumento", "Rodape"}), bancos_empresa(l), logo});

  auto certificado = texto_origem(l, {"NumCertificado", "NumeroCertificado", "Certificado", "CertificadoAGT",
                                      "NCertificado", "NumValidacao", "SoftwareValidationNumber"});
  // The footer is searched just when none of the dedicated columns holds a certificate.
  if (!certificado)
    if (auto rodape = texto_origem(l, {"Rodape"})) certificado = extrair_certificado(*rodape);
  if (certificado) {
    db::gravar_config(ctx.tx, "agt.certificado_anterior", *certificado);
    ctx.avisos.push_back("Certificado AGT do DORUNA (" + *certificado +
                         ") guardado como referência. Não foi activado no sistema novo: o certificado pertence ao "
                         "produtor e ao programa certificado.");
  }
  ctx.contar_importados("Empresa", 1);
}

void importar_taxas(ContextoImportacao& ctx) {
  for (const LinhaOrigem& l : ctx.de("taxas")) {
    auto chave = inteiro_origem(l, {"Id", "IdTaxa"});
    if (!chave) continue;
    const double pct = numero_origem(l, {"Taxa", "Percentagem", "Valor"}).value_or(0);
    // Rates are matched by percentage with a small tolerance, since they are floating point. If
    // several rows share one, the lowest id is chosen, which keeps the choice the same from run to
    // run.
    auto id = ctx.tx.inteiro("SELECT id FROM taxas_iva WHERE abs(percentagem - ?) < 0.0001 ORDER BY id LIMIT 1", {pct});
    if (!id) {
      // For example, 0 becomes ISE, 7 becomes RED, and 14 or more becomes NOR.
      const char* codigo = pct == 0 ? "ISE" : pct < 14 ? "RED" : "NOR";
      const std::string descricao =
          texto_origem(l, {"Descricao", "Descritivo"}).value_or("IVA " + decimal_curto(pct) + "%");
      id = ctx.tx.inserir("INSERT INTO taxas_iva (codigo, descricao, percentagem) VALUES (?, ?, ?)",
                          {codigo, descricao, pct});
    }
    // The percentage travels with the id because importar_artigos tests it for zero when it gives
    // the exemption reason M00.
    ctx.mapas.taxas[*chave] = {*id, pct};
  }
}

void importar_motivos(ContextoImportacao& ctx) {
  for (const LinhaOrigem& l : ctx.de("motivos")) {
    auto lido = texto_origem(l, {"Codigo", "Id", "CodigoIsencao"});
    if (!lido) continue;
    const std::string codigo = maiusculas_unicode(*lido);
    // The same rule as in importar_artigos: codes are uppercased and must start with M, so both
    // steps agree on which rows exist.
    if (codigo.front() != 'M') continue;
    ctx.tx.executar("INSERT OR IGNORE INTO motivos_isencao (codigo, descricao) VALUES (?, ?)",
                    {codigo, texto_origem(l, {"Descricao", "Descritivo"}).value_or(*lido)});
  }
}

void importar_unidades(ContextoImportacao& ctx) {
  for (const LinhaOrigem& l : ctx.de("unidades")) {
    auto chave = inteiro_origem(l, {"IdUnidade", "Id"});
    if (!chave) continue;
    const std::string descricao = texto_origem(l, {"Descricao", "Descritivo"}).value_or("Unidade");
    // Without an abbreviation, the first three characters of the description are used, so "Caixa"
    // becomes "CAI". bytes_dos_primeiros turns characters into a byte count, so an accented letter
    // isn't cut in half.
    const std::string abreviatura = texto_origem(l, {"Abreviatura", "Sigla", "Simbolo"})
                                        .value_or(maiusculas_unicode(descricao.substr(0, bytes_dos_primeiros(descricao, 3))));
    // The match is on the abbreviation alone. Two source units with the same one share a single
    // row, which keeps the description it already had.
    ctx.mapas.unidades[*chave] = reusar_ou_inserir_classificacao(
        ctx.tx, "SELECT id FROM unidades WHERE abreviatura = ? COLLATE NOCASE LIMIT 1", {abreviatura},
        "INSERT INTO unidades (descricao, abreviatura) VALUES (?, ?)", {descricao, abreviatura});
  }
}

void importar_familias(ContextoImportacao& ctx) {
  for (const LinhaOrigem& l : ctx.de("familias")) {
    auto chave = inteiro_origem(l, {"IdFamilia", "Id"});
    if (!chave) continue;
    const std::string descricao =
        texto_origem(l, {"Descricao", "Descritivo"}).value_or("Família " + std::to_string(*chave));
    const int64_t id =
        reusar_ou_inserir_classificacao(ctx.tx, "SELECT id FROM familias WHERE descricao = ? COLLATE NOCASE LIMIT 1",
                                        {descricao}, "INSERT INTO familias (descricao) VALUES (?)", {descricao});
    // A family counts as services when its name contains "serv", as in "Serviços".
    // importar_artigos takes this flag as the first sign that an article is a service.
    ctx.mapas.familias[*chave] = {id, minusculas_unicode(descricao).find("serv") != std::string::npos};
  }
}

// Needs the family map, so importar_familias has to run first.
void importar_subfamilias(ContextoImportacao& ctx) {
  for (const LinhaOrigem& l : ctx.de("subfamilias")) {
    auto chave = inteiro_origem(l, {"Id", "IdSubFamilia"});
    if (!chave) continue;
    // Family 1 takes the subfamilies whose own family is missing or unmapped.
    int64_t familia = 1;
    if (auto f = inteiro_origem(l, {"IdFamilia"}))
      if (auto it = ctx.mapas.familias.find(*f); it != ctx.mapas.familias.end()) familia = it->second.first;
    const std::string descricao =
        texto_origem(l, {"Descricao", "Descritivo"}).value_or("Subfamília " + std::to_string(*chave));
    // The family is part of the search, so equal names under different families remain separate
    // rows.
    ctx.mapas.subfamilias[*chave] = reusar_ou_inserir_classificacao(
        ctx.tx, "SELECT id FROM subfamilias WHERE familia_id = ? AND descricao = ? COLLATE NOCASE LIMIT 1",
        {familia, descricao}, "INSERT INTO subfamilias (familia_id, descricao) VALUES (?, ?)", {familia, descricao});
  }
}

void importar_armazens(ContextoImportacao& ctx) {
  for (const LinhaOrigem& l : ctx.de("armazens")) {
    auto chave = inteiro_origem(l, {"IdArmazem", "Id"});
    if (!chave) continue;
    const std::string nome =
        texto_origem(l, {"NomeArmazem", "Descricao", "Nome"}).value_or("Armazém " + std::to_string(*chave));
    // Warehouses are matched by name. An existing one is reused, and importar_stock then sets its
    // balances in place.
    ctx.mapas.armazens[*chave] = reusar_ou_inserir_classificacao(
        ctx.tx, "SELECT id FROM armazens WHERE nome = ? COLLATE NOCASE LIMIT 1", {nome},
        "INSERT INTO armazens (nome) VALUES (?)", {nome});
  }
}

// Writes nothing to the database: it just fills the map from source ids to inventory codes that
// importar_artigos consults.
void ler_tipos_inventario(ContextoImportacao& ctx) {
  for (const LinhaOrigem& l : ctx.de("tipos_inventario")) {
    auto chave = inteiro_origem(l, {"IdTipoInventario", "IdArtigoTipoInventario", "Id"});
    if (!chave) continue;
    std::optional<std::string> codigo;
    if (auto c = texto_origem(l, {"Codigo", "Sigla", "Tipo", "CodTipoInventario"}))
      codigo = servicos::tipo_inventario_valido(*c);
    // The description is the second choice, used when the row has no code or one that isn't valid
    // here.
    if (!codigo) codigo = tipo_inventario_por_nome(texto_origem(l, {"Descricao", "TipoInventario"}).value_or(""));
    // A type that can't be recognised is left out of the map, so an article that points at it is
    // judged by its own text instead.
    if (codigo) ctx.mapas.tipos_inventario[*chave] = *codigo;
  }
}

}  // namespace mercalo::importacao

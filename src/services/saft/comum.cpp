/*
 * Holds the steps the SAF-T exports have in common, from the opening checks to the stored file. An
 * export first obtains its period and company, which the header and the file name are then built
 * from. The XML pieces go through the writer they are given and read their rows from the caller's
 * connection, so the caller decides the order of the sections. Storing wraps all of this: it opens
 * a provisional file, runs the caller's writing function on it and publishes the result only after
 * a successful close.
 */
#include "services/saft/comum.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "agt/certificado.h"
#include "agt/chaves.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "services/sistema/ficheiro_exportacao.h"
#include "state/permissoes.h"

namespace mercalo::saft {

PeriodoSaft periodo_saft(const EstadoApp& estado, const rpc::saft::SaftIn& in) {
  exigir_permissao(estado, "sistema.saft");
  // Comparing the dates as text is enough to order them, because both have already been read as
  // ISO dates, where year, month and day run from left to right.
  if (!ler_data_iso(in.de) || !ler_data_iso(in.ate) || in.de > in.ate) throw erro_msg("Período inválido.");
  PeriodoSaft p;
  p.de = in.de;
  p.ate = in.ate;
  auto c = estado.pool.obter();
  // The whole row is kept, so the header can look up its columns by name later without another
  // query.
  auto empresa = c.linha("SELECT * FROM empresa WHERE id = 1");
  if (!empresa) throw Erro::db("Query returned no rows");
  p.empresa = std::move(*empresa);
  p.nif = texto_da_coluna(p.empresa, "nif").value_or("");
  p.certificado = agt::ler_numero_certificado(c);
  if (p.certificado.empty()) p.certificado = "0";
  return p;
}

// The number is trimmed before the test, so one made only of spaces gives "0" just as an empty one
// does.
std::string controlo_hash_saft(const PeriodoSaft& p) {
  std::string_view t = aparar(p.certificado);
  return t.empty() || t == "0" ? "0" : "1";
}

// Values that are not text come out in their JSON form, so a column holding the number 12 gives
// "12". Empty text is returned as it is; callers that want it left out must test for it.
std::optional<std::string> texto_da_coluna(const Json& linha, const char* coluna) {
  auto it = linha.find(coluna);
  if (it == linha.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

void iniciar_ficheiro_saft(EscritaSaft& x) {
  x.linha(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  x.linha(0,
          "<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:AO_1.01_01\" "
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
}

// `base` goes straight into TaxAccountingBasis; the purchases file passes "A". Optional company
// data is left out when empty, while the address and city are always written, with a placeholder
// when blank.
void cabecalho_saft(EscritaSaft& x, const PeriodoSaft& p, std::string_view base) {
  const Json& e = p.empresa;
  auto opcional = [&](const char* tag, const char* coluna, size_t maximo) {
    auto v = texto_da_coluna(e, coluna);
    if (v && !v->empty()) x.elemento(4, tag, *v, maximo);
  };
  // The schema takes only "NNN/AGT/AAAA" or "0".
  const std::string certificado = agt::forma_certificado(p.certificado).value_or("0");
  x.linha(2, "<Header>");
  x.elemento(4, "AuditFileVersion", "1.01_01");
  x.elemento(4, "CompanyID", p.nif, 50);
  x.elemento(4, "TaxRegistrationNumber", p.nif, 15);
  x.elemento(4, "TaxAccountingBasis", base);
  x.elemento(4, "CompanyName", texto_da_coluna(e, "nome").value_or(""), 200);
  opcional("BusinessName", "designacao_comercial", 60);
  x.linha(4, "<CompanyAddress>");
  x.elemento(6, "AddressDetail", ou_desconhecido(texto_da_coluna(e, "endereco")), 250);
  x.elemento(6, "City", ou_desconhecido(texto_da_coluna(e, "localidade")), 50);
  if (auto v = texto_da_coluna(e, "provincia"); v && !v->empty()) x.elemento(6, "Province", *v, 50);
  x.elemento(6, "Country", "AO");
  x.linha(4, "</CompanyAddress>");
  // The year is that of the start date, even when the period ends in a later year.
  x.elemento(4, "FiscalYear", p.de.substr(0, 4));
  x.elemento(4, "StartDate", p.de);
  x.elemento(4, "EndDate", p.ate);
  x.elemento(4, "CurrencyCode", "AOA");
  x.elemento(4, "DateCreated", hoje_iso());
  x.elemento(4, "TaxEntity", "Global");
  x.elemento(4, "ProductCompanyTaxID", p.nif, 20);
  x.elemento(4, "SoftwareValidationNumber", certificado);
  x.elemento(4, "ProductID", "Mercalo/Mercalo");
  x.elemento(4, "ProductVersion", "1.4.2");
  opcional("Telephone", "telefone", 20);
  opcional("Email", "email", 255);
  x.linha(2, "</Header>");
}

void tabela_iva_saft(EscritaSaft& x, db::Executor& c) {
  auto st = c.consultar("SELECT codigo, descricao, percentagem FROM taxas_iva ORDER BY id");
  // The opening tag waits for the first row, and the closing tag is written only if that happened,
  // so an empty table leaves no element behind.
  bool aberta = false;
  while (st.passo()) {
    if (!aberta) x.linha(4, "<TaxTable>");
    aberta = true;
    x.linha(6, "<TaxTableEntry>");
    x.elemento(8, "TaxType", "IVA");
    x.elemento(8, "TaxCountryRegion", "AO");
    x.elemento(8, "TaxCode", st.texto(0), 10);
    x.elemento(8, "Description", ou_desconhecido(st.texto(1), "IVA"), 255);
    x.elemento(8, "TaxPercentage", percentagem_saft(st.real(2)));
    x.linha(6, "</TaxTableEntry>");
  }
  if (aberta) x.linha(4, "</TaxTable>");
}

// The role name is also the prefix of the tags: "Supplier" yields SupplierID and SupplierTaxID,
// "Customer" the matching pair. The order of the calls is the order of the elements in the file.
void entidade_saft(EscritaSaft& x, db::Executor& c, int64_t id, bool fornecedor, bool autofacturado) {
  auto e = c.linha("SELECT nome, nif, endereco, localidade, provincia, pais, telefone, email FROM entidades WHERE id = ?",
                   {id});
  if (!e) return;
  // Gives nothing for NULL, empty or blank text, so that optional elements are omitted instead of
  // being written empty.
  auto preenchido = [&](const char* coluna) -> std::optional<std::string> {
    auto v = texto_da_coluna(*e, coluna);
    if (!v || aparar_unicode(*v).empty()) return std::nullopt;
    return v;
  };
  const std::string papel = fornecedor ? "Supplier" : "Customer";
  x.linha(4, "<" + papel + ">");
  x.elemento(6, papel + "ID", std::to_string(id));
  x.elemento(6, "AccountID", "Desconhecido");
  // A blank NIF is replaced by "999999999", and the length limit differs between the two roles.
  x.elemento(6, papel + "TaxID", ou_desconhecido(texto_da_coluna(*e, "nif"), "999999999"), fornecedor ? 20 : 30);
  x.elemento(6, "CompanyName", ou_desconhecido(texto_da_coluna(*e, "nome")), 200);
  x.linha(6, "<BillingAddress>");
  x.elemento(8, "AddressDetail", ou_desconhecido(texto_da_coluna(*e, "endereco")), 250);
  x.elemento(8, "City", ou_desconhecido(texto_da_coluna(*e, "localidade")), 50);
  if (auto v = preenchido("provincia"); v && fornecedor) x.elemento(8, "Province", *v, 50);
  x.elemento(8, "Country", pais_saft(texto_da_coluna(*e, "pais").value_or("AO")));
  x.linha(6, "</BillingAddress>");
  if (fornecedor) {
    if (auto v = preenchido("telefone")) x.elemento(6, "Telephone", *v, 20);
    // An e-mail without an "@" is left out; no other check is made on it.
    if (auto v = texto_da_coluna(*e, "email"); v && v->find('@') != std::string::npos) x.elemento(6, "Email", *v, 255);
  }
  x.elemento(6, "SelfBillingIndicator", autofacturado ? "1" : "0");
  x.linha(4, "</" + papel + ">");
}

void retencoes_saft(EscritaSaft& x, db::Executor& c, int64_t documento_id) {
  auto st = c.consultar("SELECT codigo, descricao, valor FROM documento_retencoes WHERE documento_id = ? ORDER BY id",
                        {documento_id});
  while (st.passo()) {
    x.linha(8, "<WithholdingTax>");
    x.elemento(10, "WithholdingTaxType", tipo_retencao_saft(st.texto(0)));
    // When the description is blank the stored code takes its place, so a code that was turned
    // into "OU" in the element above can still be read here.
    x.elemento(10, "WithholdingTaxDescription", ou_desconhecido(st.texto(1), st.texto(0)), 60);
    x.elemento(10, "WithholdingTaxAmount", montante_saft(st.inteiro(2)));
    x.linha(8, "</WithholdingTax>");
  }
}

// The amount takes the same path as the kwanza totals, so it must be an integer in hundredths:
// 12345 stands for 123.45 in the document's currency. The rate keeps six decimals.
void moeda_saft(EscritaSaft& x, const std::string& moeda, const std::optional<int64_t>& total_moeda, double cambio) {
  if (moeda.empty() || moeda == "AOA" || !total_moeda) return;
  x.linha(10, "<Currency>");
  x.elemento(12, "CurrencyCode", moeda);
  x.elemento(12, "CurrencyAmount", montante_saft(*total_moeda));
  x.elemento(12, "ExchangeRate", seis_casas_saft(cambio));
  x.linha(10, "</Currency>");
}

void totais_seccao_saft(EscritaSaft& x, size_t entradas, int64_t debito, int64_t credito) {
  x.elemento(6, "NumberOfEntries", std::to_string(entradas));
  x.elemento(6, "TotalDebit", montante_saft(debito));
  x.elemento(6, "TotalCredit", montante_saft(credito));
}

std::string nome_ficheiro_saft(std::string_view prefixo, std::string_view nif, std::string_view de,
                               std::string_view ate) {
  std::string limpo;
  // Only ASCII letters and digits pass: "AB-12/3" becomes "AB123". The dates are not filtered
  // here, so callers must pass ones already validated, as `periodo_saft` does.
  for (char ch : nif)
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) limpo += ch;
  return "SAFT_AO_" + std::string(prefixo) + limpo + "_" + std::string(de) + "_" + std::string(ate) + ".xml";
}

Json gravar_saft(const std::filesystem::path& pasta, const std::string& nome,
                 const std::function<Json(std::ostream&)>& escrever) {
  // Written into a provisional file of the folder (private, under a name no
  // export has) and given the file's own name only once whole: an export cut
  // short, by an error or a kill, leaves nothing named like one.
  FicheiroProvisorio provisorio = servicos::provisorio_de_exportacao(pasta, nome);
  // The message names the file the user expects, not the provisional one.
  auto falhou = [&](const std::string& razao) {
    return erro_msg("Não foi possível gravar " + (pasta / servicos::nome_de_exportacao(nome)).string() + ": " + razao);
  };
  Json resumo;
  {
    // Opening for both reading and writing neither creates nor truncates, so this works only on
    // the provisional file already made above and fails if it is gone.
    std::ofstream f(provisorio.caminho(), std::ios::binary | std::ios::in | std::ios::out);
    if (!f) throw falhou(std::strerror(errno));
    try {
      resumo = escrever(f);
    } catch (const Erro&) {
      // A failed stream means the error came from the disk, so the writer's general message is
      // replaced by one with the path and the system's reason. With a healthy stream the error is
      // about something else, such as the data, and goes on unchanged.
      if (!f) throw falhou(std::strerror(errno));
      throw;
    }
    // Closing pushes out what the stream still buffers, so a full disk may show up only now. The
    // check has to come before publishing, or a truncated file could receive the final name.
    f.close();
    if (!f) throw falhou(std::strerror(errno));
  }
  // The path comes from the publishing step because the name finally given can differ from the one
  // asked for.
  resumo["ficheiro"] = servicos::publicar_exportacao(provisorio, nome).string();
  return resumo;
}

void limpar_saft_interrompidos(const std::filesystem::path& pasta) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error code form keeps a missing or unreadable folder from throwing: the loop just ends.
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (!n.starts_with("SAFT_AO_")) continue;
    std::error_code ignorar;
    const bool parcial = n.ends_with(".parcial");
    // A finished export starts with the XML declaration, so it is never zero bytes long; an empty
    // .xml can only be a leftover. If the size cannot be read, the file is kept.
    const bool reservado = n.ends_with(".xml") && it->is_regular_file(ignorar) && it->file_size(ignorar) == 0;
    if (parcial || (reservado && !ignorar)) fs::remove(it->path(), ignorar);
  }
}

}  // namespace mercalo::saft

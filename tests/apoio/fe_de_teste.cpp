#include "apoio/fe_de_teste.h"

#include "agt/rsa.h"
#include "agt/servico_fe.h"
#include "apoio/chaves_fe_de_teste.h"
#include "apoio/importacao_aberta_de_teste.h"
#include "core/base64.h"
#include "db/config.h"
#include "segredos/segredos.h"

namespace mercalo::teste {

namespace {

agt::ChaveRsa publica_de(const char* pem_privada) {
  return agt::ler_publica_pem(agt::pem_publica(agt::ler_pkcs8_pem(pem_privada).chave)).chave;
}

// Whether the JWS is RS256 under the key, with the fixed header, over `esperado`.
bool jws_valido(const Json& jws, const agt::ChaveRsa& chave, const std::string& esperado) {
  if (!jws.is_string()) return false;
  const std::string t = jws.get<std::string>();
  const size_t a = t.find('.'), b = t.rfind('.');
  if (a == std::string::npos || a == b) return false;
  auto cabeca = base64url_decodificar(t.substr(0, a));
  auto conteudo = base64url_decodificar(t.substr(a + 1, b - a - 1));
  auto assinatura = base64url_decodificar(t.substr(b + 1));
  return cabeca == R"({"typ":"JOSE","alg":"RS256"})" && conteudo == esperado && assinatura &&
         agt::verificar_sha256(chave, t.substr(0, b), *assinatura);
}

std::string txt(const Json& v) { return agt::texto_json(v.is_string() ? v.get<std::string>() : v.dump()); }

bool assinaturas_do_pedido(const std::string& operacao, const Json& c) {
  static const agt::ChaveRsa software = publica_de(kChaveFeSoftware);
  static const agt::ChaveRsa contribuinte = publica_de(kChaveFeContribuinte);
  const Json& info = c.value("softwareInfo", Json::object());
  const Json& det = info.value("softwareInfoDetail", Json::object());
  bool ok = jws_valido(info.value("jwsSoftwareSignature", Json()), software,
                       R"({"productId":)" + txt(det.value("productId", "")) + R"(,"productVersion":)" +
                           txt(det.value("productVersion", "")) + R"(,"softwareValidationNumber":)" +
                           txt(det.value("softwareValidationNumber", "")) + "}");
  const std::string nif = txt(c.value("taxRegistrationNumber", ""));
  if (operacao == "registarFactura") {
    for (const Json& d : c.value("documents", Json::array())) {
      // Only the document number is checked against the signed text here;
      // the rest of the signed text is checked by the document tests.
      auto jws = d.value("jwsDocumentSignature", std::string());
      auto conteudo = base64url_decodificar(jws.substr(jws.find('.') + 1, jws.rfind('.') - jws.find('.') - 1));
      ok = ok && conteudo && jws_valido(jws, contribuinte, *conteudo) &&
           ler_json(*conteudo).value("documentNo", "") == d.value("documentNo", "");
    }
  } else if (operacao == "obterEstado") {
    ok = ok && jws_valido(c.value("jwsSignature", Json()), contribuinte,
                          R"({"taxRegistrationNumber":)" + nif + R"(,"requestID":)" + txt(c.value("requestID", "")) +
                              "}");
  } else if (operacao == "listarSeries") {
    ok = ok && jws_valido(c.value("jwsSignature", Json()), contribuinte, R"({"taxRegistrationNumber":)" + nif + "}");
  } else if (operacao == "solicitarSerie") {
    ok = ok && jws_valido(c.value("jwsSignature", Json()), contribuinte,
                          R"({"taxRegistrationNumber":)" + nif + R"(,"establishmentNumber":)" +
                              txt(c.value("establishmentNumber", "")) + R"(,"seriesYear":)" +
                              c.value("seriesYear", Json()).dump() + R"(,"documentType":)" +
                              txt(c.value("documentType", "")) + "}");
  }
  return ok;
}

}  // namespace

AgtFalsa::AgtFalsa() : servico_([this](const PedidoHttp& p) { return atender(p); }) {}

void AgtFalsa::responder(const std::string& operacao, uint16_t estado, const Json& corpo) {
  responder_texto(operacao, estado, json_compacto(corpo), "application/json");
}

void AgtFalsa::responder_texto(const std::string& operacao, uint16_t estado, const std::string& corpo,
                               const std::string& tipo) {
  std::lock_guard t(trinco_);
  guioes_[operacao].push_back({estado, corpo, tipo});
}

std::vector<AgtFalsa::Pedido> AgtFalsa::pedidos(const std::string& operacao) const {
  std::lock_guard t(trinco_);
  std::vector<Pedido> r;
  for (const auto& p : pedidos_)
    if (operacao.empty() || p.operacao == operacao) r.push_back(p);
  return r;
}

std::vector<std::vector<std::string>> AgtFalsa::lotes() const {
  std::vector<std::vector<std::string>> r;
  for (const auto& p : pedidos("registarFactura")) {
    r.emplace_back();
    for (const Json& d : p.corpo["documents"]) r.back().push_back(d["documentNo"]);
  }
  return r;
}

RespostaHttp AgtFalsa::atender(const PedidoHttp& p) {
  const std::string caminho = p.caminho();
  const std::string operacao = caminho.substr(caminho.rfind('/') + 1);
  Pedido pedido{operacao, nullptr, p.cabecalho("Authorization").value_or("")};
  try {
    pedido.corpo = ler_json(p.corpo);
    pedido.assinaturas_validas = assinaturas_do_pedido(operacao, pedido.corpo);
  } catch (const std::exception&) {
  }
  std::lock_guard t(trinco_);
  pedidos_.push_back(pedido);
  auto json = [](uint16_t estado, const Json& corpo) {
    return RespostaHttp{estado, json_compacto(corpo), {{"Content-Type", "application/json"}}};
  };
  if (pedido.autorizacao != "Basic " + base64_codificar("produtor:segredo"))
    return json(401, {{"errorList", {{{"idError", "E01"}, {"descriptionError", "Credenciais inválidas"}}}}});
  if (!guioes_[operacao].empty()) {
    Guiao g = guioes_[operacao].front();
    guioes_[operacao].pop_front();
    return RespostaHttp{g.estado, g.corpo, {{"Content-Type", g.tipo}}};
  }
  if (operacao == "registarFactura") {
    std::string id = "R" + std::to_string(proximo_id_++);
    for (const Json& d : pedido.corpo.value("documents", Json::array())) submissoes_[id].push_back(d["documentNo"]);
    return json(200, {{"requestID", id}});
  }
  if (operacao == "obterEstado") {
    Json lista = Json::array();
    for (const auto& n : submissoes_[pedido.corpo.value("requestID", "")])
      lista.push_back({{"documentNo", n}, {"documentStatus", "V"}});
    return json(200, {{"resultCode", 0}, {"documentStatusList", lista}});
  }
  if (operacao == "solicitarSerie") {
    const std::string codigo =
        pedido.corpo.value("documentType", "") + "AGT" + std::to_string(pedido.corpo.value("seriesYear", 0));
    return json(200, {{"seriesFEResult", {{"seriesCode", codigo}, {"seriesStatus", "A"}}}});
  }
  return json(404, {{"texto", "operação desconhecida"}});
}

void ligar_fe(const db::Pool& pool, const AgtFalsa& agt, const std::string& desde) {
  auto c = pool.obter();
  c.executar(
      "INSERT INTO empresa (id, nome, nif) VALUES (1, 'Loja de Teste', '5000000001') "
      "ON CONFLICT(id) DO UPDATE SET nif = excluded.nif");
  for (auto [chave, valor] : {std::pair<const char*, std::string>{"fe.ativo", "1"},
                              {"fe.utilizador", "produtor"},
                              {"fe.numero_validacao", "123/AGT/2025"},
                              {"fe.desde", desde},
                              {"fe.endereco", agt.endereco()}})
    db::gravar_config(c, chave, valor);
  segredos::gravar_segredo(pool, "fe.senha", "segredo");
  segredos::gravar_segredo(pool, "fe.chave_software", kChaveFeSoftware);
  segredos::gravar_segredo(pool, "fe.chave_contribuinte", kChaveFeContribuinte);
}

namespace {

int64_t inserir_com_colunas(db::Executor& c, const std::string& tabela, Json colunas) {
  std::string nomes, marcas;
  std::vector<db::Parametro> valores;
  for (auto& [nome, valor] : colunas.items()) {
    nomes += (nomes.empty() ? "" : ", ") + nome;
    marcas += marcas.empty() ? "?" : ", ?";
    if (valor.is_null()) valores.emplace_back(nullptr);
    else if (valor.is_number_integer()) valores.emplace_back(valor.get<int64_t>());
    else if (valor.is_number()) valores.emplace_back(valor.get<double>());
    else valores.emplace_back(valor.get<std::string>());
  }
  return c.inserir("INSERT INTO " + tabela + " (" + nomes + ") VALUES (" + marcas + ")", valores);
}

}  // namespace

int64_t inserir_documento_fe(db::Executor& c, const Json& colunas) {
  static int n = 0;
  ++n;
  Json linha = {{"tipo_codigo", "FT"},     {"serie", "T"},
                {"numero", n},             {"numero_doc", "FT T/" + std::to_string(n)},
                {"data_emissao", "2025-03-07"}, {"data_hora", "2025-03-07 10:15:00"},
                {"entidade_nome", "Cliente Bom"}, {"entidade_nif", "500100200"},
                {"utilizador_id", 1},      {"total_liquido", 1000},
                {"total_iva", 140},        {"total", 1140}};
  linha.update(colunas);
  if (linha.value("importado", 0) != 0) abrir_importacao_de_teste(c);
  return inserir_com_colunas(c, "documentos", linha);
}

int64_t inserir_linha_fe(db::Executor& c, int64_t documento_id, const Json& colunas) {
  Json linha = {{"documento_id", documento_id}, {"linha", 1},         {"referencia", "A1"},
                {"descricao", "Arroz"},         {"quantidade", 1.0},  {"preco_unitario", 1000},
                {"taxa_iva_id", 1},             {"taxa_iva_pct", 14.0}, {"valor_liquido", 1000},
                {"valor_iva", 140},             {"total", 1140}};
  linha.update(colunas);
  return inserir_com_colunas(c, "documento_linhas", linha);
}

}  // namespace mercalo::teste

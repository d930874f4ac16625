#include "apoio/exportacao_de_teste.h"

#include "core/gzip.h"

namespace mercalo::teste {

ExportacaoDeTeste::ExportacaoDeTeste(const std::string& origem, const std::string& computador) {
  linhas_.push_back(std::string("{\"formato\":\"doruna-exportacao\",\"versao\":1,\"origem\":") + Json(origem).dump() +
                    ",\"data\":\"2026-12-01 10:00:00\",\"computador\":" + Json(computador).dump() +
                    ",\"objectos\":0}");
}

ExportacaoDeTeste& ExportacaoDeTeste::tabela(const std::string& nome, const std::vector<std::string>& colunas,
                                             const std::vector<Json>& linhas, const std::optional<std::string>& erro) {
  linhas_.push_back("{\"tabela\":" + Json(nome).dump() + ",\"tipo\":\"TABELA\",\"colunas\":" + Json(colunas).dump() +
                    "}");
  for (const Json& l : linhas) linhas_.push_back(l.dump());
  std::string fim = "{\"fim\":" + Json(nome).dump() + ",\"registos\":" + std::to_string(linhas.size());
  if (erro) fim += ",\"erro\":" + Json(*erro).dump();
  linhas_.push_back(fim + "}");
  ++objectos_;
  registos_ += int64_t(linhas.size());
  return *this;
}

ExportacaoDeTeste& ExportacaoDeTeste::linha(const std::string& texto) {
  linhas_.push_back(texto);
  return *this;
}

ExportacaoDeTeste& ExportacaoDeTeste::concluir() {
  linhas_.push_back("{\"concluido\":true,\"objectos\":" + std::to_string(objectos_) +
                    ",\"registos\":" + std::to_string(registos_) + "}");
  return *this;
}

std::string ExportacaoDeTeste::texto() const {
  std::string r;
  for (const std::string& l : linhas_) r += l + "\n";
  return r;
}

std::string ExportacaoDeTeste::gzip() const { return comprimir_gzip(texto()); }

}  // namespace mercalo::teste

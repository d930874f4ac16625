// Argument records of the company record, the document-signing key and the appearance.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "rpc/decodificador.h"

namespace mercalo::rpc::empresa {

// empresa.guardar (the whole params) and the `empresa` of first-run setup.
struct EmpresaIn {
  std::string nome;
  std::optional<std::string> designacao_comercial;
  std::string nif;
  std::optional<std::string> endereco;
  std::optional<std::string> localidade;
  std::optional<std::string> provincia;
  std::optional<std::string> telefone;
  std::optional<std::string> email;
  std::optional<std::string> regime_iva;
  std::optional<std::string> rodape;
  std::optional<Json> bancos;
  std::optional<std::string> logo;
};

const Registo<EmpresaIn>& registo(tag<EmpresaIn>);

}  // namespace mercalo::rpc::empresa

namespace mercalo::rpc::agt {

// agt.guardarCertificado: the number as AGT gave it, "NNN/AGT/AAAA" (e.g.
// "123/AGT/2026"); empty clears it.
struct CertIn {
  std::string certificado;
};

// agt.importarChave: the signing key in PEM form.
struct ChaveIn {
  std::string pem;
};

// agt.reconhecerAchados: the audit row of the newest finding acknowledged.
struct ReconhecerIn {
  int64_t ate = 0;
};

const Registo<CertIn>& registo(tag<CertIn>);
const Registo<ChaveIn>& registo(tag<ChaveIn>);
const Registo<ReconhecerIn>& registo(tag<ReconhecerIn>);

}  // namespace mercalo::rpc::agt

namespace mercalo::rpc::aparencia {

// aparencia.guardar: the colour scheme, any JSON value.
struct GuardarIn {
  Json cores;
};

const Registo<GuardarIn>& registo(tag<GuardarIn>);

}  // namespace mercalo::rpc::aparencia

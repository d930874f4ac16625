/*
 * Holds the key-to-member tables for the company record, the signing certificate and key, the
 * acknowledged findings and the colour scheme. Each `registo` overload is chosen by its tag type
 * and returns a static table built on first use, which stays valid for the rest of the program.
 * The three namespaces keep the records of each area apart.
 */
#include "rpc/records/empresa.h"

namespace mercalo::rpc::empresa {

const Registo<EmpresaIn>& registo(tag<EmpresaIn>) {
  // `nome` and `nif` are the required keys. The other entries are `opcional`, which may be missing
  // from an object but keeps its place in an array, so the array form has 12 elements. `bancos` is
  // kept as raw JSON, so this table does not fix its inner shape.
  static const Registo<EmpresaIn> r{"EmpresaIn",
                                    {
                                        obrigatorio("nome", &EmpresaIn::nome),
                                        opcional("designacao_comercial", &EmpresaIn::designacao_comercial),
                                        obrigatorio("nif", &EmpresaIn::nif),
                                        opcional("endereco", &EmpresaIn::endereco),
                                        opcional("localidade", &EmpresaIn::localidade),
                                        opcional("provincia", &EmpresaIn::provincia),
                                        opcional("telefone", &EmpresaIn::telefone),
                                        opcional("email", &EmpresaIn::email),
                                        opcional("regime_iva", &EmpresaIn::regime_iva),
                                        opcional("rodape", &EmpresaIn::rodape),
                                        opcional("bancos", &EmpresaIn::bancos),
                                        opcional("logo", &EmpresaIn::logo),
                                    }};
  return r;
}

}  // namespace mercalo::rpc::empresa

namespace mercalo::rpc::agt {

const Registo<CertIn>& registo(tag<CertIn>) {
  static const Registo<CertIn> r{"CertIn", {obrigatorio("certificado", &CertIn::certificado)}};
  return r;
}

const Registo<ChaveIn>& registo(tag<ChaveIn>) {
  static const Registo<ChaveIn> r{"ChaveIn", {obrigatorio("pem", &ChaveIn::pem)}};
  return r;
}

const Registo<ReconhecerIn>& registo(tag<ReconhecerIn>) {
  // Here `ate` is the record's own key, not the limit wrapper of the same name.
  static const Registo<ReconhecerIn> r{"ReconhecerIn", {obrigatorio("ate", &ReconhecerIn::ate)}};
  return r;
}

}  // namespace mercalo::rpc::agt

namespace mercalo::rpc::aparencia {

const Registo<GuardarIn>& registo(tag<GuardarIn>) {
  static const Registo<GuardarIn> r{"GuardarIn", {obrigatorio("cores", &GuardarIn::cores)}};
  return r;
}

}  // namespace mercalo::rpc::aparencia

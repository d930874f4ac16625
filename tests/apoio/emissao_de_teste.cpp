#include "apoio/emissao_de_teste.h"

namespace mercalo::teste {

LojaDeEmissao::LojaDeEmissao() {
  entrar_como_admin();
  auto c = pool().obter();
  c.executar("INSERT INTO config (chave, valor) VALUES ('agt.numero_certificado', '999/AGT/2025')");
  arroz =
      c.inserir("INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) VALUES ('ARZ', 'Arroz', 1, 1000)");
  feijao =
      c.inserir("INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) VALUES ('FEJ', 'Feijão', 1, 2000)");
  for (int64_t a : {arroz, feijao})
    c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 1, 100)", {a});
  cliente = c.inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('C', 'Cliente Bom', '5000000001')");
}

Json LojaDeEmissao::linha(int64_t artigo, double quantidade, std::optional<double> desconto) {
  Json l = {{"artigo_id", artigo}, {"quantidade", quantidade}};
  if (desconto) l["desconto_pct"] = *desconto;
  return l;
}

Json LojaDeEmissao::pagamento(const std::string& modo, int64_t valor) { return {{"modo", modo}, {"valor", valor}}; }

double LojaDeEmissao::stock(int64_t artigo, int64_t armazem) {
  return pool()
      .obter()
      .real("SELECT quantidade FROM stock WHERE artigo_id = ? AND armazem_id = ?", {artigo, armazem})
      .value_or(0);
}

int64_t LojaDeEmissao::inteiro(const std::string& sql, int64_t id) {
  return pool().obter().inteiro(sql, {id}).value_or(0);
}

}  // namespace mercalo::teste

#include "apoio/escola_de_teste.h"

#include "apoio/catalogo_de_teste.h"

namespace mercalo::teste {

int64_t LojaEscolar::guardar_ano(const std::string& designacao, const std::string& inicio, const std::string& fim,
                                 bool corrente) {
  return chamar("escola.anoGuardar",
                {{"designacao", designacao}, {"inicio", inicio}, {"fim", fim}, {"corrente", corrente}})["id"];
}

int64_t LojaEscolar::guardar_turma(int64_t ano, const std::string& classe, const std::string& turma,
                                   int64_t propina) {
  return chamar("escola.turmaGuardar",
                {{"ano_lectivo_id", ano}, {"classe", classe}, {"turma", turma}, {"propina", propina}})["id"];
}

int64_t LojaEscolar::criar_artigo_propina(int64_t preco1, int64_t taxa_iva_id) {
  return pool().obter().inserir(
      "INSERT INTO artigos (referencia, descricao, tipo, taxa_iva_id, preco1, controla_stock) "
      "VALUES ('PROP', 'Propina mensal', 'S', ?, ?, 0)",
      {taxa_iva_id, preco1});
}

Json LojaEscolar::matricular(int64_t turma, const std::string& aluno, const Json& extra) {
  Json p = {{"turma_id", turma}, {"aluno", {{"nome", aluno}}}};
  p.update(extra);
  return chamar("escola.matricular", p);
}

int64_t LojaEscolar::facturar_mes(int64_t avenca, const std::string& periodo, int64_t total, int64_t pendente,
                                  const std::string& estado) {
  auto c = pool().obter();
  const int64_t doc = inserir_documento(c, "FT", std::nullopt, estado);
  c.executar("UPDATE documentos SET total = ?, valor_pendente = ? WHERE id = ?", {total, pendente, doc});
  c.executar("INSERT INTO avenca_emissoes (avenca_id, periodo, documento_id) VALUES (?, ?, ?)",
             {avenca, periodo, doc});
  return doc;
}

void LojaEscolar::emissao_sem_factura(int64_t avenca, const std::string& periodo) {
  pool().obter().executar("INSERT INTO avenca_emissoes (avenca_id, periodo) VALUES (?, ?)", {avenca, periodo});
}

std::optional<std::string> LojaEscolar::texto(const std::string& sql, int64_t id) {
  return pool().obter().texto(sql, {id});
}

}  // namespace mercalo::teste

// A shop for the tests of the history importers that complete the imported
// documents: a fake source, runs with only the documents group chosen, and
// documents written straight into the table as an earlier import (or this
// system) would have left them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "apoio/documentos_de_relatorio.h"
#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"

namespace mercalo::teste {

class LojaDeHistoricoImportado {
 public:
  LojaDeTeste loja;
  FonteDeTeste fonte;

  LojaDeHistoricoImportado() { loja.entrar_como_admin(); }

  // A run with the documents group (and whatever `ajustar` turns on).
  template <typename F = void (*)(importacao::Opcoes&)>
  Json importar(F ajustar = [](importacao::Opcoes&) {}) {
    importacao::Opcoes o = opcoes_importacao_vazias();
    o.documentos = true;
    ajustar(o);
    return importacao::importar_dados(loja.estado(), fonte, o, "teste");
  }
  Json ler(const std::string& sql) { return loja.pool().obter().linhas(sql); }
  int64_t contar(const std::string& tabela) {
    return *loja.pool().obter().inteiro("SELECT COUNT(*) FROM " + tabela);
  }
  // A document numbered `numero_doc`, imported or issued here.
  int64_t documento(const std::string& numero_doc, int64_t importado, const std::string& tipo = "FT",
                    int64_t total = 0, int64_t total_retencao = 0) {
    auto c = loja.pool().obter();
    DocumentoDeRelatorio d;
    d.tipo = tipo;
    d.importado = importado;
    d.numero_doc = numero_doc;
    d.total = total;
    d.total_retencao = total_retencao;
    return inserir_documento_relatorio(c, d);
  }
};

}  // namespace mercalo::teste

// The steps of an import run that this build has. A step not yet written
// stays empty and the run passes over it.
#include "services/importacao/passos.h"
#include "services/importacao/passos_rh.h"

#include "services/importacao/documentos_origem.h"
#include "services/importacao/grupos_documentos.h"

#include "services/importacao/conferir_importacao.h"
#include "services/importacao/passo_tesouraria.h"

namespace mercalo::importacao {

// The static local is initialised by the lambda on the first call, which C++ guarantees happens
// once even with several threads; later calls return a reference to that same const table, valid
// until the program ends.
const PassosImportacao& passos_importacao() {
  static const PassosImportacao passos = [] {
    // Each assignment fills a named slot, so the order of these lines has no bearing on the order
    // in which a run calls the steps.
    PassosImportacao p;
    p.empresa = importar_empresa;
    // Six imports share this one slot and run in this order, families before subfamilies; an
    // exception from one leaves the rest uncalled.
    p.classificacoes = [](ContextoImportacao& ctx) {
      importar_taxas(ctx);
      importar_motivos(ctx);
      importar_unidades(ctx);
      importar_familias(ctx);
      importar_subfamilias(ctx);
      importar_armazens(ctx);
    };
    p.tipos_inventario = ler_tipos_inventario;
    p.artigos = importar_artigos;
    p.stock = importar_stock;
    p.entidades = importar_entidades;
    p.utilizadores = importar_utilizadores;
    p.documentos = importar_documentos;
    p.prefixo_serie = prefixo_series_posto;
    p.recibos = importar_recibos;
    p.retencoes = importar_retencoes;
    p.custos = importar_custos;
    p.proformas = importar_proformas;
    p.rh = importar_rh;
    p.processamentos = importar_processamentos;
    p.lotes = importar_lotes;
    p.oficina = importar_oficina;
    p.tesouraria = importar_tesouraria;
    p.conferir = conferir_importacao;
    return p;
  }();
  return passos;
}

}  // namespace mercalo::importacao

/*
 * Runs an import from permission check to report. The options choose which conjuntos are read from
 * the source into memory; the rows then move into a context that the steps receive one after
 * another, sharing its transaction, key maps, counts and warnings. The run's row is opened before
 * the first step and closed, with the report, after the last one. An exception on the way leaves
 * the transaction uncommitted, and a simulation takes the same path but skips the commit.
 */
#include "services/importacao/execucao.h"

#include "auditoria/registo.h"
#include "core/erro.h"
#include "services/importacao/execucao_registada.h"
#include "state/permissoes.h"
#include "state/postos.h"

namespace mercalo::importacao {

namespace {

// What is read, in this order, and under which options.
struct LeituraConjuntos {
  std::vector<const char*> conjuntos;
  bool (*quando)(const Opcoes&);
};

// A conjunto is read when its group's condition holds, which also covers data that other options
// depend on. With only "lotes" set, the run reads "armazens", "artigos" and "lotes"; the steps
// find empty lists for everything else.
const std::vector<LeituraConjuntos>& ordem_de_leitura() {
  static const std::vector<LeituraConjuntos> t{
      {{"empresa"}, [](const Opcoes& o) { return o.empresa; }},
      {{"taxas", "motivos", "unidades", "familias", "subfamilias"},
       [](const Opcoes& o) { return o.artigos || o.documentos; }},
      {{"armazens"}, [](const Opcoes&) { return true; }},
      {{"artigos"}, [](const Opcoes& o) { return o.artigos || o.documentos || o.lotes || o.oficina; }},
      {{"tipos_inventario"}, [](const Opcoes& o) { return o.artigos; }},
      {{"stock"}, [](const Opcoes& o) { return o.stock; }},
      {{"clientes"}, [](const Opcoes& o) { return o.clientes || o.documentos || o.oficina; }},
      {{"fornecedores"}, [](const Opcoes& o) { return o.fornecedores || o.documentos; }},
      {{"utilizadores"}, [](const Opcoes& o) { return o.utilizadores; }},
      {{"tipos", "documentos", "linhas", "pagamentos", "conta_corrente"}, [](const Opcoes& o) { return o.documentos; }},
      {{"rh_departamentos", "rh_funcoes", "rh_categorias", "rh_funcionarios", "rh_agregado", "rh_ferias"},
       [](const Opcoes& o) { return o.rh; }},
      {{"lotes"}, [](const Opcoes& o) { return o.lotes; }},
      {{"recibos", "recibo_linhas", "recibo_pagamentos", "retencoes", "custos", "tipos_custo", "proformas",
        "proforma_linhas"},
       [](const Opcoes& o) { return o.documentos; }},
      {{"tes_contas", "bancos", "bancos_contas", "centros_custo", "tes_movimentos", "caixa_fechos", "moedas", "prazos"},
       [](const Opcoes& o) { return o.tesouraria; }},
      {{"rh_alteracoes", "rh_adiantamentos", "rh_proc_cab", "rh_proc_linhas", "rh_honorarios"},
       [](const Opcoes& o) { return o.rh; }},
      {{"viaturas", "ordens", "ordem_linhas"}, [](const Opcoes& o) { return o.oficina; }},
  };
  return t;
}

// Calling an empty std::function would throw, so a step that is not built is skipped here.
void correr(const PassoImportacao& passo, ContextoImportacao& ctx) {
  if (passo) passo(ctx);
}

}  // namespace

const std::vector<LinhaOrigem>& ContextoImportacao::de(const std::string& conjunto) const {
  // Static, so that the reference returned for a conjunto that was not read stays valid after the
  // call.
  static const std::vector<LinhaOrigem> vazio;
  auto it = linhas.find(conjunto);
  return it == linhas.end() ? vazio : it->second;
}

void ContextoImportacao::contar_importados(const std::string& conjunto, int64_t registos) {
  contagens.push_back({{"conjunto", conjunto}, {"registos", registos}});
}

Json importar_dados(EstadoApp& estado, FonteImportacao& fonte, const Opcoes& opcoes, const std::string& origem,
                    const PassosImportacao& passos) {
  // Checked first, so a caller without the permission fails before the source is even listed.
  const Sessao sessao = exigir_permissao(estado, "sistema.importar");

  // Everything is read before anything is written.
  const MapaTabelas mapa = resolver_tabelas(fonte.listar());
  std::map<std::string, std::vector<LinhaOrigem>> lidas;
  for (const LeituraConjuntos& grupo : ordem_de_leitura()) {
    if (!grupo.quando(opcoes)) continue;
    for (const char* conjunto : grupo.conjuntos) lidas[conjunto] = fonte.ler(conjunto, mapa);
  }

  Json relatorio;
  Json senhas;
  bool documentos_importados = false;
  {
    // Declared before the transaction and so destroyed after it: the commit or rollback is over by
    // the time the lock is let go.
    TravaDocumentos trava(estado);
    db::Transacao tx = db::iniciar_transacao(estado.pool);
    const int64_t execucao = abrir_execucao(tx, origem);
    // Aggregate initialisation follows the field order of ContextoImportacao. The rows are moved
    // in, so `lidas` must not be used after this.
    ContextoImportacao ctx{estado, tx, opcoes, sessao.id, std::move(lidas), {}, Json::array(), {}, Json::array()};

    if (!ctx.de("empresa").empty()) correr(passos.empresa, ctx);
    correr(passos.classificacoes, ctx);
    correr(passos.tipos_inventario, ctx);
    correr(passos.artigos, ctx);
    if (opcoes.stock) correr(passos.stock, ctx);
    correr(passos.entidades, ctx);
    if (opcoes.utilizadores) correr(passos.utilizadores, ctx);
    if (opcoes.documentos && !ctx.de("documentos").empty()) {
      correr(passos.documentos, ctx);
      correr(passos.prefixo_serie, ctx);
      documentos_importados = true;
    }
    // These steps are called whatever the options say; one whose conjuntos were not read sees
    // empty lists. The pointers avoid copying the function objects.
    for (const PassoImportacao* p : {&passos.rh, &passos.lotes, &passos.oficina, &passos.recibos, &passos.retencoes,
                                      &passos.custos, &passos.proformas, &passos.tesouraria, &passos.processamentos})
      correr(*p, ctx);
    // Still inside the transaction, so the check sees what the steps wrote, in a simulation too.
    Json conferencia = passos.conferir ? passos.conferir(ctx) : Json::array();

    Json avisos = Json::array();
    for (const std::string& a : ctx.avisos) avisos.push_back(a);
    // This is the report stored in the run's row. The provisional passwords are added only to the
    // returned copy, further down, and so stay out of the database.
    relatorio = {{"origem", origem},
                 {"contagens", ctx.contagens},
                 {"avisos", avisos},
                 {"conferencia", conferencia},
                 {"armazens_sem_posto", ctx.armazens_sem_posto}};
    auditoria::LinhaAuditoria linha = auditoria::linha_do_chamador(estado, "IMPORTAR", origem);
    linha.utilizador_id = sessao.id;
    fechar_execucao(tx, execucao, relatorio, std::move(linha));

    // The users of a simulation are rolled back, so their passwords are not handed out.
    senhas = opcoes.simular ? Json::array() : ctx.senhas;
    // A simulation leaves the transaction uncommitted: it rolls back here.
    if (!opcoes.simular) tx.commit();
  }

  // Waits until the commit is done and the lock released; a simulation has changed nothing to load
  // again.
  if (documentos_importados && !opcoes.simular) carregar_posto(estado, posto_atual(estado).id);

  relatorio["simulacao"] = opcoes.simular;
  relatorio["senhas"] = senhas;
  return relatorio;
}

}  // namespace mercalo::importacao

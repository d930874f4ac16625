// The earlier product's documents as read-only history: their numbers,
// totals and signatures as found, their lines and payments, and the amounts
// still owed. A second run corrects what changed and inserts nothing twice.
#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/relogio.h"
#include "core/unicode.h"
#include "services/importacao/documentos_origem.h"

namespace mercalo::importacao {

namespace {

using LinhasPorNumeroDoc = std::unordered_map<std::string, std::vector<const LinhaOrigem*>>;

// What this system's own table says of a type code.
struct TipoDocumentoLocal {
  // COMPRAS and STOCK are the values that importar_documentos treats specially. Any other group is
  // handled like a sale.
  std::string grupo;
  bool conta_corrente = false;  // a debit of the entity
};

// Groups rows by document number, keeping their source order within each group. The result holds
// pointers into the given vector, so that vector must stay alive and unchanged while the groups
// are used.
LinhasPorNumeroDoc agrupar_por_numero_doc(const std::vector<LinhaOrigem>& linhas) {
  LinhasPorNumeroDoc r;
  for (const LinhaOrigem& l : linhas)
    if (auto numero = texto_origem(l, {"RefDocumento", "Documento"})) r[std::move(*numero)].push_back(&l);
  return r;
}

// A missing id becomes 0 and so ends in OU, like any id outside 1 to 4.
const char* modo_pagamento_do_id(std::optional<int64_t> id) {
  switch (id.value_or(0)) {
    case 1: return "NU";
    case 2: return "MB";
    case 3:
    case 4: return "TB";
    default: return "OU";
  }
}

// A logical field settles the question when there is one, even when it says false. The status text
// is looked at just when no such field can be read.
bool documento_origem_anulado(const LinhaOrigem& l) {
  if (auto anulado = logico_origem(l, {"EstadoDocsTotal", "Anulado", "CanceladoStatus"})) return *anulado;
  if (auto estado = texto_origem(l, {"Estado", "Status", "StatusDocumento"})) {
    const std::string e = maiusculas_unicode(*estado);
    // A lone A or anything beginning with ANUL counts, so "Anulado" is cancelled while "Aberto" is
    // not.
    return e == "A" || e.starts_with("ANUL");
  }
  return false;
}

std::string primeira_palavra_numero_doc(const std::string& numero) {
  // With no blank in the text, find_first_of returns npos, and min cuts that down to the full
  // length. "FT 2024/15" gives "FT", and "FT2024/15" comes back whole.
  return numero.substr(0, std::min(numero.size(), numero.find_first_of(" \t\r\n\v\f")));
}

}  // namespace

// Builds its lookup tables first, then takes each document through type, entity, dates and amounts
// before deciding between correcting an imported row and inserting a new one. Lines and payments
// are written on insertion alone. The maps of customers, suppliers, users and warehouses have to
// be filled beforehand.
void importar_documentos(ContextoImportacao& ctx) {
  std::unordered_map<int64_t, std::string_view> tipos_origem;
  for (const LinhaOrigem& l : ctx.de("tipos")) {
    const auto chave = inteiro_origem(l, {"Id", "IdTipoDocumento"});
    const auto codigo = tipo_documento_por_nome(texto_origem(l, {"Abreviatura", "Sigla", "Codigo", "Prefixo"}),
                                                texto_origem(l, {"Descricao", "Descritivo"}), inteiro_origem(l, {"Id"}));
    // A type whose code can't be recognised is left out, so its documents fall back to the first
    // word of their number.
    if (chave && codigo) tipos_origem[*chave] = *codigo;
  }
  std::unordered_map<std::string, TipoDocumentoLocal> tipos_locais;
  {
    // The result indexes skip column 1, classe, so grupo is 2 and conta_corrente is 3. The
    // enclosing block ends the statement before the writing starts.
    auto st = ctx.tx.consultar("SELECT codigo, classe, grupo, conta_corrente FROM tipos_documento");
    while (st.passo()) tipos_locais[st.texto(0)] = {st.texto(2), st.inteiro(3) == 1};
  }
  // Both tables are indexed once here, so that each document finds its rows by number without
  // scanning the whole table again.
  const LinhasPorNumeroDoc linhas_por_numero = agrupar_por_numero_doc(ctx.de("linhas"));
  const LinhasPorNumeroDoc pagamentos_por_numero = agrupar_por_numero_doc(ctx.de("pagamentos"));
  // Keyed by document number. When a number appears in several rows, the last one read replaces
  // the others; the amounts are not added up.
  std::unordered_map<std::string, int64_t> pendentes;
  for (const LinhaOrigem& l : ctx.de("conta_corrente"))
    if (auto chave = texto_origem(l, {"Documento", "RefDocumento"}))
      pendentes[std::move(*chave)] = centimos_origem(l, {"ValorFalta", "Pendente", "Saldo"});

  int64_t inseridos = 0;
  int64_t corrigidos = 0;
  int64_t em_divida = 0;
  std::vector<std::string> colisoes;
  std::set<std::string> tipos_desconhecidos;
  // A named empty vector lets the call further down pass a reference whether or not the document
  // has lines.
  const std::vector<const LinhaOrigem*> sem_linhas;
  const std::string hoje = hoje_iso();

  for (const LinhaOrigem& l : ctx.de("documentos")) {
    const auto numero = texto_origem(l, {"RefDocumento", "NumDocumento"});
    if (!numero) continue;

    std::optional<std::string_view> tipo;
    if (auto id_tipo = inteiro_origem(l, {"IdTipoDocumento", "TipoDocumento"})) {
      if (auto t = tipos_origem.find(*id_tipo); t != tipos_origem.end()) tipo = t->second;
    }
    if (!tipo) {
      // The number itself usually opens with the type, as in "FT 2024/15", so its first word is
      // tried when the type table gives no answer.
      std::string palavra = primeira_palavra_numero_doc(*numero);
      tipo = tipo_documento_por_nome(palavra, std::nullopt, std::nullopt);
      if (!tipo) {
        // A set, so that a word shared by many skipped documents shows up once in the warning.
        tipos_desconhecidos.insert(std::move(palavra));
        continue;
      }
    }
    // These defaults apply to a type code without a row in tipos_documento: it is treated as a
    // sale that carries no debt.
    std::string_view grupo = "VENDAS";
    bool conta_corrente = false;
    if (auto t = tipos_locais.find(std::string(*tipo)); t != tipos_locais.end()) {
      grupo = t->second.grupo;
      conta_corrente = t->second.conta_corrente;
    }

    const auto chave_entidade = texto_origem(l, {"IdEntidade", "IdCliente", "IdFornecedor", "Entidade"});
    std::optional<int64_t> entidade_id;
    // The group decides where the entity key is looked up. A purchase searches the suppliers and
    // stays without an entity if none matches; a stock document has no entity.
    if (grupo == "COMPRAS") {
      if (chave_entidade)
        if (auto e = ctx.mapas.fornecedores.find(*chave_entidade); e != ctx.mapas.fornecedores.end())
          entidade_id = e->second;
    } else if (grupo != "STOCK") {
      // Any other document starts from entity 1 and moves to a mapped customer if there is one, so
      // it is not left without an entity.
      entidade_id = 1;
      if (chave_entidade)
        if (auto e = ctx.mapas.clientes.find(*chave_entidade); e != ctx.mapas.clientes.end()) entidade_id = e->second;
    }

    // A document without a readable issue date gets the date of this run, and the date and time
    // below then falls back to midnight of that day.
    const std::string data_emissao = data_origem(l, {"DataEmissao", "Data"}).value_or(hoje);
    const std::string data_hora =
        data_hora_origem(l, {"DataHoraEmissao", "DataHora"}).value_or(data_emissao + "T00:00:00");
    const NumeroDocumentoPartido partido = partir_numero_doc(*numero);

    const int64_t total = centimos_origem(l, {"ValTotal", "Total", "ValTotal_Com_Imposto"});
    const int64_t iva = centimos_origem(l, {"ValTaxa", "Imposto", "TotalImposto"});
    // The net amount is taken as stated if the field exists, and otherwise derived: a total of
    // 11400 with 1400 of tax gives 10000.
    const int64_t liquido =
        numero_origem(l, {"ValLiquido"}) ? centimos_origem(l, {"ValLiquido"}) : diferenca_centimos_origem(total, iva);
    int64_t bruto = 0;
    int64_t desconto = 0;
    // The stated gross is accepted just when it is not below the net, which keeps the discount
    // from turning negative. A gross of 12000 against a net of 10000 gives a discount of 2000.
    if (numero_origem(l, {"ValSemTaxa"}) && centimos_origem(l, {"ValSemTaxa"}) >= liquido) {
      bruto = centimos_origem(l, {"ValSemTaxa"});
      desconto = diferenca_centimos_origem(bruto, liquido);
    } else {
      // Without a usable gross, the calculation runs the other way: line discounts of 500 and a
      // document discount of 300 make 800, and a net of 10000 gives a gross of 10800. Either way
      // gross minus discount equals net.
      desconto = soma_centimos_origem(centimos_origem(l, {"ValDescontoLinha"}),
                                      centimos_origem(l, {"ValDesconto", "TotalDeconto", "TotalDesconto"}));
      bruto = soma_centimos_origem(desconto, liquido);
    }

    const bool anulado = documento_origem_anulado(l);
    const char* estado = anulado ? "A" : "N";
    int64_t pendente = 0;
    // Debt is kept just for types that debit the entity's account and documents that aren't
    // cancelled. A negative amount is raised to 0.
    if (conta_corrente && !anulado)
      if (auto p = pendentes.find(*numero); p != pendentes.end()) pendente = std::max<int64_t>(p->second, 0);

    // The query gives a value when the number is already in use, and that value tells a document
    // issued here (0) from one imported earlier.
    if (auto importado = ctx.tx.inteiro("SELECT importado FROM documentos WHERE numero_doc = ?", {*numero})) {
      if (*importado == 0) {
        colisoes.push_back(*numero);
        continue;
      }
      // The WHERE clause repeats the comparisons so that a row with nothing to correct isn't
      // touched or counted. Once a receipt refers to the document, its valor_pendente is left
      // alone, since payments made here may have lowered it. An unknown entity keeps the stored
      // one.
      corrigidos += ctx.tx.executar(
          "UPDATE documentos SET estado = ?1, total_bruto = ?2, total_desconto = ?3,\n"
          "    entidade_id = COALESCE(?4, entidade_id),\n"
          "    valor_pendente = CASE WHEN EXISTS (SELECT 1 FROM recibo_documentos r WHERE r.documento_id = documentos.id)\n"
          "                          THEN valor_pendente ELSE ?5 END\n"
          "WHERE numero_doc = ?6 AND importado = 1\n"
          "  AND (estado <> ?1 OR total_bruto <> ?2 OR total_desconto <> ?3\n"
          "       OR IFNULL(entidade_id, 0) <> IFNULL(COALESCE(?4, entidade_id), 0)\n"
          "       OR (valor_pendente <> ?5\n"
          "           AND NOT EXISTS (SELECT 1 FROM recibo_documentos r WHERE r.documento_id = documentos.id)))",
          {estado, bruto, desconto, entidade_id, pendente, *numero});
      // The lines and payments of an imported document were written with it, so running on from
      // here would add them a second time.
      continue;
    }

    // A number that partir_numero_doc can't split gets a running one: with two documents inserted
    // so far in this run, it becomes 3. The full text in numero_doc is stored as found, and later
    // runs recognise the document by it.
    const int64_t documento_id = ctx.tx.inserir(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, data_vencimento,\n"
        "    entidade_id, entidade_nome, entidade_nif, entidade_endereco, utilizador_id, armazem_id, estado,\n"
        "    total_bruto, total_desconto, total_liquido, total_iva, total, valor_entregue, troco, valor_pendente,\n"
        "    hash, hash_controlo, observacoes, motivo, referencia, importado, origem)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 'I')",
        {*tipo,
         partido.serie,
         partido.numero.value_or(inseridos + 1),
         *numero,
         data_emissao,
         data_hora,
         data_origem(l, {"DataVencimento"}),
         entidade_id,
         texto_origem(l, {"Nome", "NomeEntidade", "EntidadeNome"}).value_or("Consumidor Final"),
         texto_origem(l, {"NIF", "Contribuinte"}).value_or("999999999"),
         texto_origem(l, {"Endereco", "Morada"}),
         [&] {
           // The document is assigned to the user running the import when its own user is missing
           // or unmapped.
           if (auto u = inteiro_origem(l, {"IdUsuario"}))
             if (auto m = ctx.mapas.utilizadores.find(*u); m != ctx.mapas.utilizadores.end()) return m->second;
           return ctx.utilizador_id;
         }(),
         [&]() -> std::optional<int64_t> {
           // Unlike the user, a warehouse that isn't mapped stays null, so the history doesn't
           // name a place the source didn't give.
           if (auto a = inteiro_origem(l, {"IdArmazem", "ArmazemOrigem"}))
             if (auto m = ctx.mapas.armazens.find(*a); m != ctx.mapas.armazens.end()) return m->second;
           return std::nullopt;
         }(),
         estado,
         bruto,
         desconto,
         liquido,
         iva,
         total,
         centimos_origem(l, {"ValEntregue"}),
         centimos_origem(l, {"ValTroco"}),
         pendente,
         texto_origem(l, {"Hash", "HashDocumento", "Assinatura"}).value_or(""),
         texto_origem(l, {"AssinaturaCurta", "HashControlo"}).value_or(""),
         texto_origem(l, {"Obs", "Observacao", "Observacoes"}),
         texto_origem(l, {"MotivoEmissao", "Motivo"}),
         texto_origem(l, {"RefObra", "Referencia"})});
    // Counts new documents alone; the corrected ones have already left the loop.
    if (pendente > 0) ++em_divida;

    const auto linhas = linhas_por_numero.find(*numero);
    importar_linhas_documento(ctx.tx, ctx.mapas, linhas == linhas_por_numero.end() ? sem_linhas : linhas->second,
                              documento_id);
    if (auto pagamentos = pagamentos_por_numero.find(*numero); pagamentos != pagamentos_por_numero.end()) {
      for (const LinhaOrigem* p : pagamentos->second) {
        const int64_t valor = centimos_origem(*p, {"Valor"});
        // Payments of zero or less are left out of the history.
        if (valor <= 0) continue;
        ctx.tx.executar("INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor) VALUES (?, ?, ?)",
                        {documento_id,
                         modo_pagamento_do_id(inteiro_origem(*p, {"IdModopagamento", "IdModoPagamento", "Modo"})),
                         valor});
      }
    }
    ++inseridos;
  }

  // Reported even when it is zero, while the two counts that follow appear just when there is
  // something to tell.
  ctx.contar_importados("Documentos (histórico)", inseridos);
  if (corrigidos > 0) ctx.contar_importados("Documentos já importados corrigidos", corrigidos);
  if (em_divida > 0) ctx.contar_importados("Documentos com valor em dívida", em_divida);
  if (!colisoes.empty()) {
    std::string exemplos;
    // At most five numbers are listed as examples; the message still gives the full count.
    for (size_t i = 0; i < colisoes.size() && i < 5; ++i) exemplos += (i ? ", " : "") + colisoes[i];
    ctx.avisos.push_back(std::to_string(colisoes.size()) +
                         " documento(s) do DORUNA têm o mesmo número que documentos já emitidos no Mercalo e não foram "
                         "importados (ex.: " +
                         exemplos + ").");
  }
  if (!tipos_desconhecidos.empty()) {
    std::string palavras;
    for (const std::string& p : tipos_desconhecidos) palavras += (palavras.empty() ? "" : ", ") + p;
    ctx.avisos.push_back("Documentos ignorados por tipo desconhecido: " + palavras);
  }
}

}  // namespace mercalo::importacao

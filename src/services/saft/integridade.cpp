#include "services/saft/integridade.h"

#include <set>

#include "agt/assinatura.h"
#include "auditoria/registo.h"
#include "core/base64.h"
#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "rpc/tabela.h"
#include "segredos/segredos.h"
#include "state/permissoes.h"

namespace mercalo::saft {

namespace {

constexpr size_t kErrosGuardados = 50;

const std::vector<std::string>& gatilhos_protecao() {
  static const std::vector<std::string> g = {
      "trg_doc_assinado_upd",       "trg_doc_anulado",           "trg_doc_assinado_del",
      "trg_linha_assinada_upd",     "trg_linha_assinada_del",    "trg_pagamento_assinado_upd",
      "trg_pagamento_assinado_del", "trg_retencao_assinada_upd", "trg_retencao_assinada_del",
      "trg_liquidacao_assinada_upd", "trg_liquidacao_assinada_del", "trg_serie_recuar",
      "trg_serie_del",              "trg_tipo_assinado"};
  return g;
}

class RegistoProblemas {
 public:
  explicit RegistoProblemas(ResultadoSerie& r) : r_(r) {}
  void notar(const std::string& documento, std::string problema) {
    ++r_.total_erros;
    if (r_.erros.size() < kErrosGuardados) r_.erros.push_back({documento, std::move(problema)});
  }

 private:
  ResultadoSerie& r_;
};

bool assinatura_confere(const std::vector<agt::ChaveRsa>& chaves, const std::string& texto, std::string_view hash) {
  auto octetos = base64_decodificar(hash);
  if (!octetos || octetos->empty()) return false;
  for (const auto& k : chaves)
    if (agt::verificar_sha1(k, texto, *octetos)) return true;
  return false;
}

}  // namespace

ResultadoSerie verificar_assinaturas(const std::vector<agt::ChaveRsa>& chaves, const std::vector<DocIntegridade>& docs,
                                     const std::optional<std::pair<int64_t, std::string>>& ultimo) {
  ResultadoSerie r;
  RegistoProblemas p(r);
  const DocIntegridade* anterior = nullptr;
  for (const auto& d : docs) {
    if (d.importado) {
      anterior = &d;
      continue;
    }
    ++r.documentos;
    if (anterior && d.numero != anterior->numero + 1) {
      const int64_t falta = anterior->numero + 1;
      const std::string lacuna = d.numero == anterior->numero + 2
                                     ? "o n.º " + std::to_string(falta)
                                     : "os n.ºs " + std::to_string(falta) + " a " + std::to_string(d.numero - 1);
      p.notar(d.numero_doc, "Numeração com salto: falta " + lacuna + " (documentos apagados?).");
    } else if (!anterior && d.numero != 1) {
      p.notar(d.numero_doc, "A série começa no n.º " + std::to_string(d.numero) + " em vez do n.º 1.");
    }
    const std::string_view hash = aparar(d.hash);
    if (!hash.empty()) {
      const std::string texto = agt::texto_assinado(d.data_emissao, d.data_hora, d.numero_doc, d.total,
                                                    anterior ? std::string_view(anterior->hash) : std::string_view());
      if (!assinatura_confere(chaves, texto, hash))
        p.notar(d.numero_doc,
                "A assinatura não confere: os dados do documento foram alterados, a cadeia foi quebrada ou foi "
                "assinado com uma chave desconhecida.");
      if (agt::caracteres_controlo(d.hash) != d.hash_controlo)
        p.notar(d.numero_doc, "Os 4 caracteres de controlo não correspondem à assinatura.");
    } else {
      p.notar(d.numero_doc, "Documento sem assinatura.");
    }
    if (d.comparar_totais && (d.total != d.total_liquido + d.total_iva || d.total != d.soma_total ||
                              d.total_liquido != d.soma_liquido || d.total_iva != d.soma_iva))
      p.notar(d.numero_doc, "Os totais não correspondem às linhas (documento " + formatar_centimos(d.total) +
                                ", linhas " + formatar_centimos(d.soma_total) + ").");
    anterior = &d;
  }
  if (ultimo && !docs.empty()) {
    const DocIntegridade& l = docs.back();
    if (ultimo->first != l.numero)
      p.notar(l.numero_doc, "A série indica o n.º " + std::to_string(ultimo->first) +
                                " como último documento, mas o último existente é o n.º " + std::to_string(l.numero) +
                                ".");
    else if (!l.hash.empty() && l.hash != ultimo->second)
      p.notar(l.numero_doc, "A assinatura guardada na série não é a do último documento.");
  }
  return r;
}

std::vector<agt::ChaveRsa> chaves_de_verificacao(const db::Pool& pool) {
  std::vector<agt::ChaveRsa> chaves;
  std::set<std::string> vistas;
  auto juntar = [&](const agt::ChaveRsa& k) {
    if (k && vistas.insert(agt::pem_publica(k)).second) chaves.push_back(k);
  };
  try {
    if (auto pem = segredos::ler_segredo(pool, "agt.chave_privada")) juntar(agt::ler_pkcs8_pem(*pem).chave);
  } catch (const Erro& e) {
    if (e.tipo() == Erro::Tipo::Db) throw;  // a failed query fails the check; an unreadable key is passed over
  }
  auto c = pool.obter();
  auto st = c.consultar("SELECT chave_publica FROM agt_chaves ORDER BY id DESC");
  while (st.passo()) juntar(agt::ler_publica_pem(st.texto(0)).chave);
  return chaves;
}

Json agt_verificar_integridade(EstadoApp& estado) {
  const Sessao s = sessao_obrigatoria(estado);
  if (!tem_permissao(s.permissoes, "sistema.certificacao") && !tem_permissao(s.permissoes, "sistema.auditoria"))
    throw Erro::sem_permissao();
  const auto chaves = chaves_de_verificacao(estado.pool);

  struct Serie {
    std::string tipo, serie;
    std::optional<std::pair<int64_t, std::string>> ultimo;
  };
  std::vector<Serie> series;
  {
    auto c = estado.pool.obter();
    // Every series of a type that signs, and every series that holds a signed
    // document whatever its type says now: a type whose signing was turned
    // off behind the program's back is still walked.
    auto st = c.consultar(
        "SELECT p.tipo_codigo, p.serie, s.ultimo_numero, s.ultimo_hash FROM "
        "(SELECT DISTINCT d.tipo_codigo, d.serie FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
        "WHERE (t.assinado = 1 OR d.hash <> '') AND d.importado = 0) p "
        "LEFT JOIN series s ON s.tipo_codigo = p.tipo_codigo AND s.serie = p.serie ORDER BY p.tipo_codigo, p.serie");
    while (st.passo()) {
      Serie s{st.texto(0), st.texto(1), std::nullopt};
      if (!st.nulo(2)) s.ultimo = std::make_pair(st.inteiro(2), st.texto(3));
      series.push_back(std::move(s));
    }
  }

  int64_t total_docs = 0, com_problemas = 0;
  Json lista = Json::array();
  for (const auto& serie : series) {
    std::vector<DocIntegridade> docs;
    {
      auto c = estado.pool.obter();
      auto st = c.consultar(
          "SELECT d.numero, d.numero_doc, d.data_emissao, d.data_hora, d.total, d.hash, d.hash_controlo, d.importado, "
          "d.total_liquido, d.total_iva, t.classe, COUNT(l.id), COALESCE(SUM(l.total), 0), "
          "COALESCE(SUM(l.valor_liquido), 0), COALESCE(SUM(l.valor_iva), 0) "
          "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
          "LEFT JOIN documento_linhas l ON l.documento_id = d.id WHERE d.tipo_codigo = ? AND d.serie = ? "
          "GROUP BY d.id ORDER BY d.numero",
          {serie.tipo, serie.serie});
      while (st.passo()) {
        DocIntegridade d;
        d.numero = st.inteiro(0);
        d.numero_doc = st.texto(1);
        d.data_emissao = st.texto(2);
        d.data_hora = st.texto(3);
        d.total = st.inteiro(4);
        d.hash = st.texto(5);
        d.hash_controlo = st.texto(6);
        d.importado = st.inteiro(7) == 1;
        d.total_liquido = st.inteiro(8);
        d.total_iva = st.inteiro(9);
        const std::string classe = st.texto(10);
        d.comparar_totais =
            st.inteiro(11) >= 1 && classe != "RECIBO" && classe != "PAGAMENTO" && classe != "ADIANTAMENTO";
        d.soma_total = st.inteiro(12);
        d.soma_liquido = st.inteiro(13);
        d.soma_iva = st.inteiro(14);
        docs.push_back(std::move(d));
      }
    }
    Json primeiro = nullptr, ultimo = nullptr;
    for (const auto& d : docs) {
      if (d.importado) continue;
      if (primeiro.is_null()) primeiro = d.numero_doc;
      ultimo = d.numero_doc;
    }
    ResultadoSerie r;
    try {
      r = estado.bloqueante.correr([chaves, docs = std::move(docs), ultimo = serie.ultimo] {
        return verificar_assinaturas(chaves, docs, ultimo);
      });
    } catch (const Erro&) {
      throw;
    } catch (const std::exception& e) {
      throw erro_msg(e.what());
    }
    total_docs += r.documentos;
    if (r.total_erros > 0) ++com_problemas;
    Json erros = Json::array();
    for (const auto& e : r.erros) erros.push_back({{"documento", e.documento}, {"problema", e.problema}});
    lista.push_back({{"tipo", serie.tipo},
                     {"serie", serie.serie},
                     {"documentos", r.documentos},
                     {"primeiro", std::move(primeiro)},
                     {"ultimo", std::move(ultimo)},
                     {"erros", std::move(erros)},
                     {"total_erros", r.total_erros}});
  }
  std::set<std::string> existentes;
  {
    auto c = estado.pool.obter();
    auto st = c.consultar("SELECT name FROM sqlite_master WHERE type = 'trigger'");
    while (st.passo()) existentes.insert(st.texto(0));
  }
  Json em_falta = Json::array();
  for (const auto& g : gatilhos_protecao())
    if (!existentes.count(g)) em_falta.push_back(g);

  const bool ok = com_problemas == 0 && em_falta.empty() && !chaves.empty();
  const std::string resumo =
      ok ? std::to_string(total_docs) + " documentos verificados: cadeia íntegra."
         : std::to_string(total_docs) + " documentos verificados: " + std::to_string(com_problemas) +
               " série(s) com problemas; " + std::to_string(em_falta.size()) + " protecção(ões) em falta.";
  auto linha = auditoria::linha_do_chamador(estado, "VERIFICAR_INTEGRIDADE", resumo);
  linha.utilizador_id = s.id;
  auditoria::gravar_auditoria(estado.pool, linha);
  return {{"ok", ok},
          {"resumo", resumo},
          {"documentos", total_docs},
          {"series", std::move(lista)},
          {"chaves", chaves.size()},
          {"protecao", {{"ativa", em_falta.empty()}, {"em_falta", std::move(em_falta)}}},
          {"data", agora_iso()}};
}

}  // namespace mercalo::saft

namespace mercalo::rpc {

void metodos_integridade(Tabela& t) {
  t.adicionar("agt.verificarIntegridade", sem_parametros(&::mercalo::saft::agt_verificar_integridade));
}

}  // namespace mercalo::rpc

/*
 * Issues, checks and retires the integration API's keys, and works out what a stored key may do.
 * The four settings-screen methods demand sistema.api first, then change api_chaves and add an
 * audit row in one transaction. Creating and renewing share escrever_chave_nova, which draws a key
 * and hands the write its prefix and hash, so the full text leaves just in the method's answer.
 * Creating and changing share validar_chave_api, which turns the request into the values the
 * columns hold. Stored lists are interpreted later, by ler_lista_ips with ip_autorizado for
 * addresses and by permissoes_efetivas_chave for permissions.
 */
#include "api/chaves.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "api/config.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rede/enderecos.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::api {

// api_estado sends the rows to the screen in this order. The table is consulted again when a
// stored key is read, so removing or renaming a row takes that permission away from keys already
// holding it. The size is part of the type: one row more without raising it does not compile, and
// one row fewer leaves an entry with an empty name.
const std::array<PermissaoApi, 25> PERMISSOES_API = {{
    {"api.artigos", "Ler artigos, preços e tabelas", "Leitura"},
    {"api.stock", "Ler existências e movimentos de stock", "Leitura"},
    {"api.entidades", "Ler clientes e fornecedores", "Leitura"},
    {"api.documentos", "Ler documentos (vendas, compras, recibos)", "Leitura"},
    {"api.custos", "Ver preços de custo e margens", "Leitura"},
    {"relatorios.ver", "Resumos de vendas", "Leitura"},
    {"sistema.saft", "Exportar o SAF-T", "Leitura"},
    {"artigos.criar", "Criar artigos", "Artigos e entidades"},
    {"artigos.editar", "Alterar artigos e preços", "Artigos e entidades"},
    {"clientes", "Criar e alterar clientes", "Artigos e entidades"},
    {"fornecedores", "Criar e alterar fornecedores", "Artigos e entidades"},
    {"vendas.fatura_recibo", "Emitir Factura/Recibo (FR)", "Vendas"},
    {"vendas.fatura", "Emitir Factura (FT) e Guia de Transporte (GT)", "Vendas"},
    {"vendas.proforma", "Emitir Proforma, Orçamento e Nota de Encomenda", "Vendas"},
    {"vendas.nota_credito", "Emitir Nota de Crédito", "Vendas"},
    {"vendas.nota_debito", "Emitir Nota de Débito", "Vendas"},
    {"tesouraria.recibo", "Emitir Recibos de cliente", "Vendas"},
    {"pos.alterar_preco", "Vender com preço diferente do da ficha", "Vendas"},
    {"pos.desconto", "Vender com desconto", "Vendas"},
    {"vendas.limite_credito", "Vender acima do limite de crédito do cliente", "Vendas"},
    {"documentos.anular", "Anular documentos", "Vendas"},
    {"stock.entrada", "Entradas de stock", "Stock e compras"},
    {"stock.saida", "Saídas de stock e consumo interno", "Stock e compras"},
    {"stock.transferencia", "Transferências entre armazéns", "Stock e compras"},
    {"compras.fatura", "Documentos de compra (V/Factura…)", "Stock e compras"},
}};

namespace {

constexpr std::string_view kPermissaoChavesApi = "sistema.api";
constexpr int kTentativasChaveUnica = 5;
constexpr int64_t kLimiteMinutoPadrao = 120;
constexpr int64_t kLimiteMinutoMaximo = 100000;

// The pieces of an address list: split at ",", ";" and any Unicode white
// space, empty pieces dropped.
std::vector<std::string_view> pedacos_da_lista_ips(std::string_view texto) {
  std::vector<std::string_view> r;
  size_t inicio = 0;
  for (size_t i = 0; i < texto.size();) {
    size_t n = 1;
    char32_t c = ler_caracter_utf8(texto, i, n);
    if (c == ',' || c == ';' || espaco_unicode(c)) {
      if (i > inicio) r.push_back(texto.substr(inicio, i - inicio));
      // A separator may take several bytes in UTF-8, so the next piece starts after its full
      // length.
      inicio = i + n;
    }
    i += n;
  }
  if (inicio < texto.size()) r.push_back(texto.substr(inicio));
  return r;
}

// An address in dotted IPv4 or standard IPv6 text; an IPv4-mapped IPv6
// address is its IPv4 address.
std::optional<RedeIp> ler_endereco_ip(std::string_view texto) {
  // inet_pton needs a NUL-terminated string, which a view does not promise.
  std::string s(texto);
  RedeIp r;
  // A fresh RedeIp already describes a single IPv4 host (ipv6 false, prefix 32), so nothing else
  // has to be set.
  if (::inet_pton(AF_INET, s.c_str(), r.endereco.data()) == 1) return r;
  if (::inet_pton(AF_INET6, s.c_str(), r.endereco.data()) != 1) return std::nullopt;
  static constexpr unsigned char kMapeado[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(r.endereco.data(), kMapeado, 12) == 0) {
    std::memmove(r.endereco.data(), r.endereco.data() + 12, 4);
    std::fill(r.endereco.begin() + 4, r.endereco.end(), 0);
    return r;
  }
  r.ipv6 = true;
  r.prefixo = 128;
  return r;
}

// Compares whole bytes first, then the leading bits of the next one. With 20 bits, two bytes are
// compared and the third is masked with 0xF0. With 0 bits nothing is compared and the answer is
// true.
bool primeiros_bits_iguais(const std::array<unsigned char, 16>& a, const std::array<unsigned char, 16>& b, int bits) {
  int bytes = bits / 8;
  if (std::memcmp(a.data(), b.data(), size_t(bytes)) != 0) return false;
  int resto = bits % 8;
  // This return also keeps a 128-bit prefix from reading a 17th byte of the 16-byte arrays.
  if (resto == 0) return true;
  unsigned char mascara = static_cast<unsigned char>(0xFF << (8 - resto));
  return (a[size_t(bytes)] & mascara) == (b[size_t(bytes)] & mascara);
}

void exigir_nome_da_chave(const std::string& nome) {
  if (nome.empty() || contar_caracteres(nome) > 80)
    throw erro_msg("Dê um nome à chave (ex.: «Loja online»), até 80 caracteres.");
}

// The callers pass their open transaction here, not a connection of their own, so that the audit
// row and the key row stand or fall together. The four operations share one action name and are
// told apart by the detail text.
void auditar_chave(db::Executor& c, int64_t utilizador_id, const std::string& detalhe) {
  c.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'API_CHAVE', ?)",
             {utilizador_id, detalhe});
}

// Recognised by the word UNIQUE in the database's own message, so this depends on that wording.
// Other database errors give false and reach the caller of escrever_chave_nova.
bool falha_de_unicidade(const Erro& e) {
  return e.tipo() == Erro::Tipo::Db && e.causa().find("UNIQUE") != std::string::npos;
}

struct ChaveGerada {
  std::string chave;
  std::string prefixo;
};

// Tries up to five fresh keys with the write; a clash of prefixes (the
// UNIQUE constraint) draws another.
template <class Escrever>
ChaveGerada escrever_chave_nova(Escrever escrever) {
  // The attempts run inside the caller's open transaction, so they count on a failed statement
  // leaving that transaction usable.
  for (int i = 0; i < kTentativasChaveUnica; ++i) {
    ChaveGerada g{gerar_chave_api(), {}};
    // The stored prefix is "mc_" and the first 8 of the 48 random characters.
    g.prefixo = g.chave.substr(0, kPrefixoGuardadoApi);
    try {
      escrever(g.prefixo, hash_chave_api(g.chave));
      return g;
    } catch (const Erro& e) {
      if (!falha_de_unicidade(e)) throw;
    }
  }
  throw erro_msg("Não foi possível gerar uma chave única. Tente de novo.");
}

}  // namespace

// The pointer leads into the static table and stays valid for the life of the program. Callers
// also use it as a plain membership test.
const PermissaoApi* permissao_api(std::string_view nome) {
  for (const auto& p : PERMISSOES_API)
    if (p.nome == nome) return &p;
  return nullptr;
}

std::string gerar_chave_api() {
  std::string chave(kPrefixoChaveApi);
  texto_aleatorio(kTamanhoChaveApi - kPrefixoChaveApi.size(), chave);
  return chave;
}

// The digest has no salt, so the same key gives the same text and can be compared with the stored
// one without keeping the key.
std::string hash_chave_api(std::string_view chave) { return para_hex(sha256(chave)); }

std::vector<RedeIp> ler_lista_ips(std::string_view texto) {
  std::vector<RedeIp> r;
  for (auto pedaco : pedacos_da_lista_ips(texto)) {
    std::string_view endereco = pedaco;
    std::optional<int> prefixo;
    if (size_t barra = pedaco.find('/'); barra != std::string_view::npos) {
      std::string_view digitos = pedaco.substr(barra + 1);
      // Leading zeros carry no value: "/024" is read as 24 and "/0000" as 0. With at most three
      // significant digits left, the sum below cannot overflow an int.
      size_t zeros = digitos.find_first_not_of('0');
      std::string_view significativos = zeros == std::string_view::npos ? std::string_view() : digitos.substr(zeros);
      if (!so_digitos(digitos) || significativos.size() > 3)
        throw erro_msg("Rede inválida: " + std::string(pedaco));
      int valor = 0;
      for (char c : significativos) valor = valor * 10 + (c - '0');
      // A first ceiling, before the family is known. "x/300" is reported as a bad network, while
      // "x/200" passes here and is reported as a bad address.
      if (valor > 255) throw erro_msg("Rede inválida: " + std::string(pedaco));
      prefixo = valor;
      endereco = pedaco.substr(0, barra);
    }
    auto rede = ler_endereco_ip(endereco);
    if (!rede) throw erro_msg("Endereço IP inválido: " + std::string(pedaco));
    if (prefixo) {
      if (*prefixo > (rede->ipv6 ? 128 : 32)) throw erro_msg("Rede inválida: " + std::string(pedaco));
      rede->prefixo = *prefixo;
    }
    r.push_back(*rede);
  }
  return r;
}

bool ip_autorizado(const std::vector<RedeIp>& lista, std::string_view ip) {
  if (lista.empty()) return true;
  auto cliente = ler_endereco_ip(rede::ip_canonico(ip));
  // Once a list exists, a client address that cannot be read is refused.
  if (!cliente) return false;
  return std::any_of(lista.begin(), lista.end(), [&](const RedeIp& e) {
    return e.ipv6 == cliente->ipv6 && primeiros_bits_iguais(e.endereco, cliente->endereco, e.prefixo);
  });
}

ChaveValidada validar_chave_api(db::Executor& c, const rpc::api::ChaveIn& in) {
  ChaveValidada v;
  // Trimming comes before the check, so a name made of white space counts as empty.
  v.nome = std::string(aparar_unicode(in.nome));
  exigir_nome_da_chave(v.nome);
  // A user who does not exist yields no value, which also differs from 1, so missing and inactive
  // users get the same refusal.
  if (c.inteiro("SELECT ativo FROM utilizadores WHERE id = ?", {in.utilizador_id}) != 1)
    throw erro_msg("Escolha um utilizador activo: a chave age em nome dele.");
  if (in.posto_id && !c.inteiro("SELECT id FROM postos WHERE id = ?", {*in.posto_id}))
    throw erro_msg("O posto escolhido não existe.");

  Json permissoes = Json::array();
  for (const auto& p : in.permissoes) {
    if (!permissao_api(p)) throw erro_msg("Permissão desconhecida para chaves de API: " + p);
    // Repeated names are dropped and the first occurrence keeps its place: clientes, api.stock,
    // clientes is stored as clientes, api.stock.
    if (std::find(permissoes.begin(), permissoes.end(), Json(p)) == permissoes.end()) permissoes.push_back(p);
  }
  if (permissoes.empty()) throw erro_msg("Escolha pelo menos uma permissão para a chave.");
  v.permissoes = json_compacto(permissoes);

  if (in.ips) {
    std::string_view ips = aparar_unicode(*in.ips);
    if (!ips.empty()) {
      ler_lista_ips(ips);
      std::string normal;
      for (auto pedaco : pedacos_da_lista_ips(ips)) {
        if (!normal.empty()) normal += ", ";
        normal += pedaco;
      }
      v.ips = std::move(normal);
    }
  }
  if (in.expira_em) {
    std::string data(aparar_unicode(*in.expira_em));
    if (!data.empty()) {
      if (!ler_data_iso(data)) throw erro_msg("Validade inválida (AAAA-MM-DD).");
      // ISO dates sort as text, so a string comparison is enough. Today is accepted. The test is
      // skipped for an existing key, so an expired one can still be edited without changing its
      // date.
      if (!in.id && data < hoje_iso()) throw erro_msg("A validade já passou.");
      v.expira_em = std::move(data);
    }
  }
  // Out-of-range limits are adjusted, not refused: -5 becomes 0 and 250000 becomes 100000.
  v.limite_minuto = std::clamp<int64_t>(in.limite_minuto.value_or(kLimiteMinutoPadrao), 0, kLimiteMinutoMaximo);
  return v;
}

std::vector<std::string> permissoes_efetivas_chave(const std::string& guardadas,
                                                   const std::vector<std::string>& do_utilizador) {
  std::vector<std::string> r;
  // The user's permissions are applied on reading, not when the key is saved, so a key loses a
  // name as soon as its user does. value_or returns a new vector that lives as long as the loop,
  // which is why its names can be moved out.
  for (auto& nome : ler_lista_permissoes(guardadas).value_or(std::vector<std::string>{}))
    if (permissao_api(nome) && (nome.starts_with("api.") || tem_permissao(do_utilizador, nome)))
      r.push_back(std::move(nome));
  return r;
}

std::string estado_chave(const std::optional<std::string>& revogada_em, bool ativa,
                         const std::optional<std::string>& expira_em) {
  // Must come before the inactive test: revoking also sets ativa to 0, and a revoked key would
  // otherwise show as INACTIVA.
  if (revogada_em) return "REVOGADA";
  if (!ativa) return "INACTIVA";
  // The comparison is strict, so the key still works on its expiry date. An empty text means no
  // date.
  if (expira_em && !expira_em->empty() && *expira_em < hoje_iso()) return "EXPIRADA";
  return "ACTIVA";
}

Json api_chave_criar(EstadoApp& estado, const rpc::api::ChaveIn& in) {
  Sessao s = exigir_permissao(estado, kPermissaoChavesApi);
  ChaveValidada v;
  {
    // The inner block gives up this connection before the transaction asks the pool for one.
    auto c = estado.pool.obter();
    v = validar_chave_api(c, in);
  }
  auto tx = db::iniciar_transacao(estado.pool);
  int64_t id = 0;
  ChaveGerada g = escrever_chave_nova([&](const std::string& prefixo, const std::string& hash) {
    // On a prefix clash inserir throws before id is assigned, so id belongs to the attempt that
    // succeeded.
    id = tx.inserir(
        "INSERT INTO api_chaves (nome, prefixo, hash, utilizador_id, posto_id, permissoes, ips, limite_minuto, "
        "expira_em, ativa, criado_por) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {v.nome, prefixo, hash, in.utilizador_id, in.posto_id, v.permissoes, v.ips, v.limite_minuto, v.expira_em,
         in.ativa.value_or(true), s.id});
  });
  auditar_chave(tx, s.id, "Chave de API criada: " + v.nome + " (" + g.prefixo + "…)");
  tx.commit();
  // The full key has to be handed over here: the table holds its prefix and hash, from which it
  // cannot be rebuilt.
  return {{"id", id}, {"prefixo", g.prefixo}, {"chave", g.chave}};
}

Json api_chave_guardar(EstadoApp& estado, const rpc::api::ChaveIn& in) {
  Sessao s = exigir_permissao(estado, kPermissaoChavesApi);
  if (!in.id) throw erro_msg("Falta o identificador da chave.");
  ChaveValidada v;
  {
    auto c = estado.pool.obter();
    auto linha = c.linha("SELECT revogada_em FROM api_chaves WHERE id = ?", {*in.id});
    if (!linha) throw Erro::nao_encontrado();
    // Tested before the new settings are validated, so a revoked key is reported as such even when
    // the request has other errors.
    if (!(*linha)["revogada_em"].is_null()) throw erro_msg("Uma chave revogada não se altera: crie uma chave nova.");
    v = validar_chave_api(c, in);
  }
  auto tx = db::iniciar_transacao(estado.pool);
  // Prefix and hash are left alone, so whoever holds the key goes on using it. A request without
  // ativa sets the key active.
  tx.executar(
      "UPDATE api_chaves SET nome = ?, utilizador_id = ?, posto_id = ?, permissoes = ?, ips = ?, limite_minuto = ?, "
      "expira_em = ?, ativa = ? WHERE id = ?",
      {v.nome, in.utilizador_id, in.posto_id, v.permissoes, v.ips, v.limite_minuto, v.expira_em,
       in.ativa.value_or(true), *in.id});
  auditar_chave(tx, s.id, "Chave de API alterada: " + v.nome);
  tx.commit();
  return {{"id", *in.id}};
}

Json api_chave_renovar(EstadoApp& estado, const rpc::api::IdChaveIn& in) {
  Sessao s = exigir_permissao(estado, kPermissaoChavesApi);
  auto tx = db::iniciar_transacao(estado.pool);
  auto linha = tx.linha("SELECT nome, revogada_em FROM api_chaves WHERE id = ?", {in.id});
  if (!linha) throw Erro::nao_encontrado();
  if (!(*linha)["revogada_em"].is_null()) throw erro_msg("Uma chave revogada não se renova: crie uma chave nova.");
  // The same row gets a new prefix and hash while its id, user, permissions and limits stay. The
  // old key stops matching once this commits, with no period in which both work.
  ChaveGerada g = escrever_chave_nova([&](const std::string& prefixo, const std::string& hash) {
    tx.executar("UPDATE api_chaves SET prefixo = ?, hash = ? WHERE id = ?", {prefixo, hash, in.id});
  });
  auditar_chave(tx, s.id,
                "Segredo da chave de API renovado: " + (*linha)["nome"].get<std::string>() + " (" + g.prefixo + "…)");
  tx.commit();
  return {{"id", in.id}, {"prefixo", g.prefixo}, {"chave", g.chave}};
}

Json api_chave_revogar(EstadoApp& estado, const rpc::api::IdChaveIn& in) {
  Sessao s = exigir_permissao(estado, kPermissaoChavesApi);
  auto tx = db::iniciar_transacao(estado.pool);
  // One query covers both refusals, an unknown id and a key already revoked, and supplies the name
  // for the audit row.
  auto nome = tx.texto("SELECT nome FROM api_chaves WHERE id = ? AND revogada_em IS NULL", {in.id});
  if (!nome) throw erro_msg("A chave não existe ou já foi revogada.");
  // The row is marked, not deleted, so documents and logged requests that refer to the key can
  // still be joined to it.
  tx.executar("UPDATE api_chaves SET ativa = 0, revogada_em = ? WHERE id = ?", {agora_iso(), in.id});
  auditar_chave(tx, s.id, "Chave de API revogada: " + *nome);
  tx.commit();
  return {{"id", in.id}};
}

}  // namespace mercalo::api

namespace mercalo::rpc {

// The methods of the API's settings screen: its keys, and its settings and
// request log (src/api/config.cpp).
void metodos_api_chaves(Tabela& t) {
  // The wrapper follows the method's signature: com_registo where a record is required,
  // sem_parametros for api_estado, which takes none.
  t.adicionar("api.chaveCriar", com_registo(&mercalo::api::api_chave_criar));
  t.adicionar("api.chaveGuardar", com_registo(&mercalo::api::api_chave_guardar));
  t.adicionar("api.chaveRenovar", com_registo(&mercalo::api::api_chave_renovar));
  t.adicionar("api.chaveRevogar", com_registo(&mercalo::api::api_chave_revogar));
  t.adicionar("api.estado", sem_parametros(&mercalo::api::api_estado));
  t.adicionar("api.guardar", com_registo(&mercalo::api::api_guardar));
  t.adicionar("api.pedidos", registo_opcional(&mercalo::api::api_pedidos));
}

}  // namespace mercalo::rpc

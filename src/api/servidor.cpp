/*
 * Runs the API's HTTP server and carries each request from the core to its answer. One
 * process-wide record holds the running server, the last start error and the published state.
 * arrancar_api publishes the state, reads the settings and calls iniciar_servidor_api, which gives
 * the core two callbacks: tratar_pedido_api for requests read completely and recusa_pedido_api for
 * refused ones. Both end in concluir_pedido_api, which logs, numbers and converts the answer,
 * except for public resources and the refusal of a full server. Starting and stopping are
 * serialised by m_servidor.
 */
#include "api/servidor.h"

#include <iostream>
#include <mutex>
#include <new>

#include "api/config.h"
#include "api/registo.h"
#include "api/rotas.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rede/enderecos.h"

namespace mercalo::api {

namespace {

// The port asked for is kept apart from the one in use, because a later start compares its
// settings with what was asked.
struct ServidorApi {
  std::unique_ptr<ServidorHttp> http;
  uint16_t porta_pedida = 0;
  bool rede = true;
  uint16_t porta = 0;  // the one in use
};

// A value behind its own lock.
template <class T>
class ValorTrancadoApi {
 public:
  // Gives a copy, so the caller can use the value after the lock is released.
  T ler() {
    std::lock_guard lk(m_);
    return v_;
  }
  void guardar(T novo) {
    std::lock_guard lk(m_);
    v_ = std::move(novo);
  }

 private:
  std::mutex m_;
  T v_{};
};

struct EstadoDoServidorApi {
  std::mutex m_servidor;
  std::optional<ServidorApi> servidor;
  ValorTrancadoApi<std::optional<std::string>> erro_arranque;  // taken after m_servidor, never before
  ValorTrancadoApi<Estado> publicado;                          // never taken with m_servidor
};

// Created on first use, which the language makes safe between threads. As it is never destroyed, a
// thread still running at exit finds its mutexes intact, but the server is not stopped by it
// either: that takes parar_servidor_api.
EstadoDoServidorApi& servidor_api() {
  static auto* s = new EstadoDoServidorApi;  // lives until the process ends
  return *s;
}

// Uses the steady clock, so a change of the system time cannot make a duration negative or too
// long.
int64_t milissegundos_desde(std::chrono::steady_clock::time_point inicio) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
}

// A logged request carries its id: in the error body as "pedido" and in the
// header X-Mercalo-Pedido.
void numerar_resposta(RespostaApi& r, int64_t id) {
  // Answers below 400 keep their body untouched and get only the header. The body may still change
  // here because its length is written later, by the core.
  if (r.estado >= 400) {
    try {
      Json corpo = ler_json(r.corpo);
      if (corpo.is_object() && corpo.contains("erro") && corpo["erro"].is_object()) {
        corpo["erro"]["pedido"] = id;
        r.corpo = json_compacto(corpo);
      }
    } catch (const std::exception&) {
      // Not a JSON error body: only the header.
    }
  }
  r = com_cabecalho(std::move(r), "X-Mercalo-Pedido", std::to_string(id));
}

// Logs, numbers and turns the answer into what the core sends; the purge
// runs on the blocking pool, so no client waits for it.
RespostaHttp concluir_pedido_api(EstadoApp& estado, RespostaApi r, std::optional<int64_t> chave_id, bool chave_aceite,
                                 const std::string& ip, const std::string& metodo, const std::string& caminho,
                                 std::chrono::steady_clock::time_point inicio) {
  // Logged before it is numbered, because the id comes from the inserted row. When the insert
  // fails, the answer goes out without a number.
  if (auto id = registar_pedido_api(estado.pool, chave_id, chave_aceite, ip, metodo, caminho, r,
                                    milissegundos_desde(inicio)))
    numerar_resposta(r, *id);
  // The task holds its own copy of the pool, since it may run after this request has ended.
  if (limpeza_api_devida()) estado.bloqueante.enviar([pool = estado.pool] { limpar_registos_api(pool); });
  return resposta_http_api(std::move(r));
}

RespostaApi resposta_ocupado() {
  return com_cabecalho(
      resposta_erro_texto(503, "ocupado", "Demasiados pedidos em simultâneo. Tente de novo dentro de momentos."),
      "Retry-After", "2");
}

}  // namespace

// The headers count only when the peer is loopback, because a remote client can write whatever it
// likes in them.
std::string endereco_do_cliente(const std::string& par, const std::map<std::string, std::string>& cabecalhos) {
  std::string ip = par.empty() ? std::string("0.0.0.0") : rede::ip_canonico(par);
  if (!rede::ip_de_loopback(ip)) return ip;
  for (const char* nome : {"cf-connecting-ip", "x-real-ip", "x-forwarded-for"}) {
    auto i = cabecalhos.find(nome);
    if (i == cabecalhos.end()) continue;
    std::string_view valor = i->second;
    // Takes the text before the first comma, or all of it when there is none. A value that does
    // not read as an address passes the turn to the next header; if none reads, the loopback
    // address stays.
    if (auto lido = rede::ler_ip(aparar(valor.substr(0, valor.find(','))))) return *lido;
  }
  return ip;
}

RespostaHttp tratar_pedido_api(EstadoApp& estado, const PedidoHttp& http) {
  PedidoApi p;
  p.metodo = maiusculas_ascii(http.metodo);
  p.caminho = http.caminho();
  p.alvo = http.alvo.substr(0, bytes_dos_primeiros(http.alvo, kAlvoRegistadoMaximo));
  p.consulta = ler_consulta(http.consulta());
  // Lower-case names are what endereco_do_cliente searches for, so this must be done before the
  // address is worked out.
  for (const auto& c : http.cabecalhos) p.cabecalhos[minusculas_ascii(c.nome)] = c.valor;
  p.corpo = http.corpo;
  std::string ip = endereco_do_cliente(http.endereco_remoto, p.cabecalhos);

  ResultadoApi r;
  try {
    r = encaminhar_pedido_api(estado, p, ip);
  } catch (const Erro& e) {
    r = {std::nullopt, resposta_erro_api(e), false};
  } catch (const std::bad_alloc&) {
    // Has to be caught ahead of std::exception, its base class, which would turn it into a 500.
    throw;  // the server's boundary answers 503 (MotivoRecusaHttp::SemMemoria)
  } catch (const std::exception& e) {
    // Wrapped as a Db error, so the client reads the generic sentence and the exception's text
    // goes to the log.
    r = {std::nullopt, resposta_erro_api(Erro::db(e.what())), false};
  }
  if (recurso_publico(p)) return resposta_http_api(std::move(r.resposta));
  return concluir_pedido_api(estado, std::move(r.resposta), r.chave_id, r.chave_aceite, ip, p.metodo, p.alvo,
                             http.inicio);
}

RespostaHttp recusa_pedido_api(EstadoApp& estado, const RecusaNucleoHttp& recusa) {
  using M = MotivoRecusaHttp;
  RespostaApi r;
  switch (recusa.motivo) {
    // Returns at once, so a full server does no database work for the requests it turns away.
    case M::Ocupado: return resposta_http_api(resposta_ocupado());
    case M::CabecaGrande:
      r = resposta_erro_texto(431, "cabecalho_grande", "Cabeçalhos do pedido demasiado grandes.");
      break;
    case M::CorpoGrande: r = resposta_erro_texto(413, "pedido_grande", "O corpo do pedido excede 2 MB."); break;
    case M::SemMemoria: r = resposta_erro_texto(503, "sem_memoria", kErroSemMemoriaHttp); break;
    // The remaining reasons share status and code and differ only in the sentence; one without a
    // case below keeps the general sentence.
    default: {
      std::string_view frase = "Pedido inválido.";
      switch (recusa.motivo) {
        case M::LinhaInvalida: frase = "Linha de pedido HTTP inválida."; break;
        case M::VersaoInvalida: frase = "Só se aceita HTTP/1.x."; break;
        case M::TamanhoInvalido:
        case M::TamanhoAmbiguo: frase = "Content-Length inválido."; break;
        case M::ChunkedInvalido: frase = "Corpo «chunked» inválido."; break;
        case M::Incompleto: frase = "Pedido incompleto."; break;
        case M::CorpoIncompleto: frase = "Corpo do pedido incompleto."; break;
        case M::Interrompido: frase = "Pedido interrompido."; break;
        case M::Demorado: frase = "O pedido demorou demasiado a chegar."; break;
        default: break;
      }
      r = resposta_erro_texto(400, "pedido_invalido", frase);
    }
  }
  // Only the peer's address is used here, without headers, so a refused request that came through
  // a local proxy is logged under the loopback address.
  std::string ip = recusa.endereco_remoto.empty() ? std::string("0.0.0.0") : rede::ip_canonico(recusa.endereco_remoto);
  return concluir_pedido_api(estado, std::move(r), std::nullopt, false, ip, "?", "?", recusa.inicio);
}

void publicar_estado(Estado estado) { servidor_api().publicado.guardar(std::move(estado)); }

Estado estado_publicado() { return servidor_api().publicado.ler(); }

std::optional<std::string> erro_arranque_api() { return servidor_api().erro_arranque.ler(); }

void definir_erro_arranque_api(std::optional<std::string> erro) {
  servidor_api().erro_arranque.guardar(std::move(erro));
}

// Shares its lock with iniciar_servidor_api, so a call during a restart waits until that ends.
uint16_t porta_servidor_api() {
  auto& s = servidor_api();
  std::lock_guard lk(s.m_servidor);
  return s.servidor ? s.servidor->porta : 0;
}

// Holds m_servidor from the comparison to the storing of the new server, so two starts cannot mix.
// The old server's workers are joined under that lock, so a worker must not wait for it.
uint16_t iniciar_servidor_api(Estado estado, uint16_t porta, bool rede) {
  auto& s = servidor_api();
  std::lock_guard lk(s.m_servidor);
  if (s.servidor && s.servidor->porta_pedida == porta && s.servidor->rede == rede) return s.servidor->porta;
  // The old server may hold the very port wanted, as when only `rede` changes, so it has to let go
  // first.
  s.servidor.reset();  // stopped before the new bind is tried

  OpcoesServidorHttp op;
  op.endereco = rede ? "::" : "127.0.0.1";
  if (!rede) op.enderecos_opcionais = {"::1"};
  op.porta = porta;
  // As many threads as connections, so an admitted connection does not have to wait for a thread.
  op.fios = kPedidosApiMaximos;
  op.ligacoes_maximas = kPedidosApiMaximos;
  op.ligacoes_por_endereco = kPedidosApiPorEndereco;
  op.manter_ligacoes = false;
  op.responder_interrompidos = true;
  op.prazos.ocioso = std::chrono::seconds(20);
  op.prazos.cabeca = op.prazos.corpo = op.prazos.escrita = std::chrono::seconds(30);
  // Captures `estado` by value, as the callback is used long after this function has returned.
  op.recusa = [estado](const RecusaNucleoHttp& r) { return recusa_pedido_api(*estado, r); };
  op.erro_ao_abrir = [porta](std::string_view texto) {
    return "Não foi possível abrir a porta " + std::to_string(porta) + " da API: " + std::string(texto) +
           ". Escolha outra porta ou autorize o Mercalo na firewall.";
  };
  // A single entry for the core: the API does its own routing, in encaminhar_pedido_api.
  std::vector<RotaHttp> rotas = {
      {"", "*", kCorpoApiMaximo, {}, [estado](const PedidoHttp& p) { return tratar_pedido_api(*estado, p); }}};

  std::unique_ptr<ServidorHttp> http;
  try {
    // `op` and `rotas` are passed without being moved, because the second attempt below needs them
    // again.
    http = std::make_unique<ServidorHttp>(op, rotas);
  } catch (const Erro&) {
    if (!rede) throw;
    op.endereco = "0.0.0.0";  // a system without IPv6
    http = std::make_unique<ServidorHttp>(op, rotas);
  }
  uint16_t em_uso = http->porta();
  // Stored only once the server exists. If both attempts throw, `servidor` stays empty and
  // porta_servidor_api gives 0.
  s.servidor = ServidorApi{std::move(http), porta, rede, em_uso};
  definir_erro_arranque_api(std::nullopt);
  return em_uso;
}

// The server is swapped out under the lock and destroyed after it is released, when `parado` goes
// out of scope. A worker that asks for the port meanwhile can thus finish and be joined. With no
// server running, nothing happens.
void parar_servidor_api() {
  std::optional<ServidorApi> parado;
  {
    auto& s = servidor_api();
    std::lock_guard lk(s.m_servidor);
    parado.swap(s.servidor);
  }
  // Destroying it stops accepting and joins its workers.
}

void arrancar_api(Estado estado) {
  // Comes before the settings are read, so the state is available for a later start even if the
  // API is off or its settings cannot be read.
  publicar_estado(estado);
  ConfigApi config;
  try {
    config = ler_config_api(estado->pool);
  } catch (const Erro& e) {
    std::cerr << "API: configuração ilegível: " << e.mensagem() << std::endl;
    return;
  }
  if (!config.ativo) return;
  try {
    iniciar_servidor_api(estado, config.porta, config.rede);
  } catch (const Erro& e) {
    std::cerr << "API não arrancou: " << e.mensagem() << std::endl;
    // iniciar_servidor_api only clears this error; keeping the reason of a failure is left to its
    // caller.
    definir_erro_arranque_api(e.mensagem());
  }
}

}  // namespace mercalo::api

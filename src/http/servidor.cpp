#include "http/servidor.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "core/erro.h"
#include "core/json.h"
#include "core/memoria.h"
#include "core/processadores.h"
#include "core/trabalhadores.h"
#include "http/chunked.h"
#include "http/tls.h"

namespace mercalo {

namespace servidor_http {

using asio::ip::tcp;
using Relogio = std::chrono::steady_clock;

constexpr size_t kBlocoDeLeitura = 16384;
// What is read and dropped, at most, while closing after a refusal.
constexpr size_t kDescarteMaximo = 256 * 1024;
constexpr std::string_view kErroOcupado = "Servidor ocupado. Tente novamente dentro de momentos.";

// What the connections share with the server.
struct Partilhado {
  OpcoesServidorHttp opcoes;
  std::vector<RotaHttp> rotas;
  std::atomic<size_t> abertas{0};     // connections being served
  std::atomic<size_t> excedentes{0};  // connections over the cap, being told 503
  std::unique_ptr<Trabalhadores> trabalhadores;
  std::mutex trinco_enderecos;
  std::unordered_map<std::string, size_t> por_endereco;  // connections served, by peer address

  // Counts a connection from the address; false (nothing counted) when the
  // address already has its share (this computer has no share of its own).
  bool entrar(const std::string& endereco, bool local) {
    std::lock_guard t(trinco_enderecos);
    size_t& n = por_endereco[endereco];
    if (!local && opcoes.ligacoes_por_endereco && n >= opcoes.ligacoes_por_endereco) return false;
    ++n;
    return true;
  }
  void sair(const std::string& endereco) {
    std::lock_guard t(trinco_enderecos);
    auto i = por_endereco.find(endereco);
    if (i != por_endereco.end() && --i->second == 0) por_endereco.erase(i);
  }

  // The calls handed to the workers whose answers are not written yet: a
  // stop waits for them. Each holds a token from the moment it is handed
  // over until its answer is written, or the call or its connection is
  // dropped.
  std::mutex trinco_respostas;
  std::condition_variable resposta_escrita;
  size_t respostas_por_escrever = 0;

  std::shared_ptr<void> resposta_por_escrever() {
    {
      std::lock_guard t(trinco_respostas);
      ++respostas_por_escrever;
    }
    return std::shared_ptr<void>(nullptr, [this](void*) {
      std::lock_guard t(trinco_respostas);
      if (--respostas_por_escrever == 0) resposta_escrita.notify_all();
    });
  }

  // Until every answer handed back is written, or the time is up.
  void esperar_respostas(std::chrono::milliseconds limite) {
    std::unique_lock t(trinco_respostas);
    resposta_escrita.wait_for(t, limite, [this] { return respostas_por_escrever == 0; });
  }

  RespostaHttp recusa(const RecusaNucleoHttp& r) const {
    return opcoes.recusa ? opcoes.recusa(r) : resposta_de_erro_http(r.estado, r.erro);
  }

  // The route of a method and path; `caminho_conhecido` tells a path that
  // some route serves with another method (405 rather than 404).
  const RotaHttp* rota(std::string_view metodo, std::string_view caminho, bool& caminho_conhecido) const {
    const RotaHttp* melhor = nullptr;
    size_t melhor_tamanho = 0;
    bool exacta = false;
    caminho_conhecido = false;
    for (const auto& r : rotas) {
      bool prefixo = r.caminho.ends_with('*');
      std::string_view base = prefixo ? std::string_view(r.caminho).substr(0, r.caminho.size() - 1) : r.caminho;
      bool serve = prefixo ? caminho.starts_with(base) : caminho == base;
      if (!serve) continue;
      caminho_conhecido = true;
      if (!r.metodo.empty() && r.metodo != metodo) continue;
      // An exact path wins over a prefix, a longer prefix over a shorter one.
      if (!prefixo && !exacta) {
        melhor = &r;
        exacta = true;
      } else if (prefixo && !exacta && (!melhor || base.size() > melhor_tamanho)) {
        melhor = &r;
        melhor_tamanho = base.size();
      }
    }
    return melhor;
  }
};

bool estado_sem_corpo(uint16_t estado) { return estado == 204 || estado == 304 || (estado >= 100 && estado < 200); }

// Whether a Connection header lists the option (comma-separated, any case).
bool conexao_pede(const std::optional<std::string>& valor, std::string_view opcao) {
  if (!valor) return false;
  std::string_view v = *valor;
  while (!v.empty()) {
    size_t virgula = v.find(',');
    std::string_view parte = v.substr(0, virgula);
    while (!parte.empty() && (parte.front() == ' ' || parte.front() == '\t')) parte.remove_prefix(1);
    while (!parte.empty() && (parte.back() == ' ' || parte.back() == '\t')) parte.remove_suffix(1);
    if (iguais_sem_caixa(parte, opcao)) return true;
    if (virgula == std::string_view::npos) break;
    v.remove_prefix(virgula + 1);
  }
  return false;
}

void marcar_cloexec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

template <class Fluxo>
class Conexao : public std::enable_shared_from_this<Conexao<Fluxo>> {
  static constexpr bool kTls = !std::is_same_v<Fluxo, tcp::socket>;

 public:
  Conexao(Partilhado& p, Fluxo fluxo, std::string remoto, bool excedente)
      : p_(p),
        fluxo_(std::move(fluxo)),
        temporizador_(fluxo_.lowest_layer().get_executor()),
        remoto_(std::move(remoto)),
        excedente_(excedente),
        inicio_(Relogio::now()) {
    if (!p_.opcoes.manter_ligacoes) manter_ = false;
  }

  ~Conexao() { largar_lugar(); }

  // The connection stops counting against the caps once it serves no more:
  // closed, or its answer sent and its sending side shut (the drain that
  // follows is bounded by its own deadline and size). Counting it until the
  // peer's end arrived refused with 503 a client that had read its answer,
  // closed and connected again.
  void largar_lugar() {
    if (!conta_.exchange(false)) return;
    if (excedente_) {
      --p_.excedentes;
    } else {
      --p_.abertas;
      p_.sair(remoto_);
    }
  }

  void iniciar() {
    prazo_ = Relogio::now() + p_.opcoes.prazos.cabeca;
    temporizador_.expires_at(prazo_);
    vigiar();
    if (excedente_) {
      manter_ = false;
      responder(recusa(503, kErroOcupado, MotivoRecusaHttp::Ocupado));
      return;
    }
    if constexpr (kTls) {
      fluxo_.async_handshake(asio::ssl::stream_base::server, [eu = this->shared_from_this()](asio::error_code ec) {
        if (ec) return eu->fechar();
        eu->esperar_pedido();
      });
    } else {
      esperar_pedido();
    }
  }

 private:
  using Passo = void (Conexao::*)();
  // What the connection is doing, for the answers to requests cut short.
  enum class Fase { Ocioso, Cabeca, Corpo, Fora };

  RespostaHttp recusa(uint16_t estado, std::string_view erro, MotivoRecusaHttp motivo) const {
    return p_.recusa(RecusaNucleoHttp{estado, std::string(erro), motivo, remoto_, inicio_});
  }

  // Whether a request cut short now is answered rather than only closed.
  bool responde_interrompido() const {
    if constexpr (kTls) return false;
    if (!p_.opcoes.responder_interrompidos || fechada_ || fase_ == Fase::Fora) return false;
    return fase_ != Fase::Ocioso || respostas_ == 0;
  }

  void interrompido(MotivoRecusaHttp motivo) {
    static constexpr std::string_view kFrases[] = {"Pedido incompleto.", "Corpo do pedido incompleto.",
                                                   "Pedido interrompido.", "O pedido demorou demasiado a chegar."};
    size_t i = size_t(motivo) - size_t(MotivoRecusaHttp::Incompleto);
    recusar(400, kFrases[i], motivo);
  }

  void leitura_falhou(const asio::error_code& ec) {
    if (!responde_interrompido()) return fechar();
    if (ec == asio::error::eof)
      return interrompido(fase_ == Fase::Corpo ? MotivoRecusaHttp::CorpoIncompleto : MotivoRecusaHttp::Incompleto);
    interrompido(MotivoRecusaHttp::Interrompido);
  }

  void prazo_passou() {
    if (!responde_interrompido()) return fechar();
    // The pending read is cancelled; its handler sees abandonada_ and stops.
    abandonada_ = true;
    asio::error_code ec;
    fluxo_.lowest_layer().cancel(ec);
    interrompido(fase_ == Fase::Ocioso ? MotivoRecusaHttp::Interrompido : MotivoRecusaHttp::Demorado);
    temporizador_.expires_at(prazo_);
    vigiar();
  }

  // One deadline at a time. The timer is moved only when the new deadline
  // comes before the time it is set for: a later one is found when it wakes
  // (vigiar waits again), so a quick keep-alive request costs no timer change.
  void definir_prazo(std::chrono::milliseconds d) {
    prazo_ = Relogio::now() + d;
    if (prazo_ < temporizador_.expiry()) temporizador_.expires_at(prazo_);  // wakes vigiar, which waits again
  }

  void vigiar() {
    temporizador_.async_wait([eu = this->shared_from_this()](const asio::error_code&) {
      // A worker writing this connection's answer may be setting the deadline.
      std::lock_guard l(eu->trinco_prazo_);
      if (eu->fechada_) return;
      if (eu->prazo_ <= Relogio::now()) return eu->prazo_passou();
      eu->temporizador_.expires_at(eu->prazo_);
      eu->vigiar();
    });
  }

  void fechar() {
    if (fechada_) return;
    fechada_ = true;
    asio::error_code ec;
    fluxo_.lowest_layer().close(ec);
    temporizador_.cancel();
    largar_lugar();
  }

  void ler_mais(Passo seguinte) {
    fluxo_.async_read_some(asio::buffer(bloco_), [eu = this->shared_from_this(), seguinte](asio::error_code ec,
                                                                                           size_t n) {
      // Abandoned: an answer is already on its way, whatever this read brought.
      if (eu->fechada_ || eu->abandonada_) return;
      if (ec) return eu->leitura_falhou(ec);
      eu->protegido([&] {
        eu->recebido_.append(eu->bloco_.data(), n);
        ((*eu).*seguinte)();
      });
    });
  }

  // The per-request boundary of an allocation failure: reading, handling and
  // building the answer run inside it; the request gets 503 and its buffers
  // go, the other connections go on.
  template <class F>
  void protegido(F&& f) {
    try {
      f();
    } catch (const std::bad_alloc&) {
      sem_memoria();
    }
  }

  void sem_memoria() {
    if (fase_ == Fase::Fora) return fechar();  // an answer is already on its way
    recebido_ = std::string();
    pedido_ = PedidoHttp{};
    usado_ = procura_ = 0;
    try {
      recusar(503, kErroSemMemoriaHttp, MotivoRecusaHttp::SemMemoria);
    } catch (const std::bad_alloc&) {
      fechar();
    }
  }

  void esperar_pedido() {
    recebido_.erase(0, usado_);
    usado_ = 0;
    procura_ = 0;
    pedido_ = PedidoHttp{};
    rota_ = nullptr;
    seguidor_ = SeguidorChunked{};
    if (respostas_ > 0) inicio_ = Relogio::now();
    fase_ = recebido_.empty() ? Fase::Ocioso : Fase::Cabeca;
    definir_prazo(recebido_.empty() ? p_.opcoes.prazos.ocioso : p_.opcoes.prazos.cabeca);
    if (recebido_.empty()) {
      ler_mais(&Conexao::primeiros_bytes);
    } else {
      procurar_cabeca();
    }
  }

  // The first bytes of a request end the idle time; the head's deadline starts.
  void primeiros_bytes() {
    if (respostas_ > 0) inicio_ = Relogio::now();
    fase_ = Fase::Cabeca;
    definir_prazo(p_.opcoes.prazos.cabeca);
    procurar_cabeca();
  }

  void procurar_cabeca() {
    size_t fim = recebido_.find("\r\n\r\n", procura_);
    if (fim == std::string::npos) {
      if (recebido_.size() > p_.opcoes.cabeca_maxima)
        return recusar(431, "Cabeçalhos do pedido demasiado grandes.", MotivoRecusaHttp::CabecaGrande);
      procura_ = recebido_.size() >= 3 ? recebido_.size() - 3 : 0;
      return ler_mais(&Conexao::procurar_cabeca);
    }
    if (fim > p_.opcoes.cabeca_maxima)
      return recusar(431, "Cabeçalhos do pedido demasiado grandes.", MotivoRecusaHttp::CabecaGrande);
    tratar_cabeca(fim);
  }

  void tratar_cabeca(size_t fim) {
    CabecaHttp cabeca = ler_cabeca(std::string_view(recebido_).substr(0, fim));
    usado_ = fim + 4;
    auto p = palavras(cabeca.primeira_linha);
    if (p.size() != 3) return recusar(400, "Pedido HTTP inválido.", MotivoRecusaHttp::LinhaInvalida);
    if (!p[2].starts_with("HTTP/1.")) return recusar(400, "Pedido HTTP inválido.", MotivoRecusaHttp::VersaoInvalida);
    pedido_.metodo = std::string(p[0]);
    pedido_.alvo = std::string(p[1]);
    pedido_.cabecalhos = std::move(cabeca.cabecalhos);
    pedido_.endereco_remoto = remoto_;
    pedido_.inicio = inicio_;
    head_ = pedido_.metodo == "HEAD";

    auto conexao = pedido_.cabecalho("connection");
    manter_ = p_.opcoes.manter_ligacoes &&
              (p[2] == "HTTP/1.0" ? conexao_pede(conexao, "keep-alive") : !conexao_pede(conexao, "close"));
    http10_ = p[2] == "HTTP/1.0";

    // The body's framing must be unambiguous: one Content-Length, a valid
    // one, and never together with chunked.
    size_t comprimentos = 0;
    for (const auto& c : pedido_.cabecalhos) comprimentos += iguais_sem_caixa(c.nome, "content-length");
    EnquadramentoHttp enq = enquadramento(pedido_.cabecalhos);
    bool outra_codificacao = !enq.chunked && pedido_.cabecalho("transfer-encoding").has_value();
    if (comprimentos == 1 && !enq.tamanho)
      return recusar(400, "Pedido HTTP inválido: tamanho do corpo ilegível.", MotivoRecusaHttp::TamanhoInvalido);
    if (comprimentos > 1 || (comprimentos == 1 && enq.chunked) || outra_codificacao)
      return recusar(400, "Pedido HTTP inválido: tamanho do corpo ambíguo.", MotivoRecusaHttp::TamanhoAmbiguo);
    chunked_ = enq.chunked;
    tamanho_ = enq.tamanho.value_or(0);
    bool com_corpo = chunked_ || tamanho_ > 0;

    bool caminho_conhecido = false;
    rota_ = p_.rota(pedido_.metodo, pedido_.caminho(), caminho_conhecido);
    if (!rota_) {
      if (com_corpo) manter_ = false;
      return responder(caminho_conhecido ? recusa(405, "Método não permitido.", MotivoRecusaHttp::MetodoNaoServido)
                                         : recusa(404, "Não encontrado.", MotivoRecusaHttp::SemRota));
    }
    if (rota_->autorizar) {
      std::optional<RecusaHttp> recusa;
      try {
        recusa = rota_->autorizar(pedido_);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        recusa = RecusaHttp{500, "Erro interno do servidor."};
      }
      if (recusa) {
        if (com_corpo) manter_ = false;  // the body is left unread
        return responder(this->recusa(recusa->estado, recusa->erro, MotivoRecusaHttp::Recusado));
      }
    }
    if (!chunked_ && tamanho_ > rota_->corpo_maximo)
      return recusar(413, "Corpo do pedido demasiado grande.", MotivoRecusaHttp::CorpoGrande);
    if (!com_corpo) return atender();

    fase_ = Fase::Corpo;
    definir_prazo(p_.opcoes.prazos.corpo);
    if (!chunked_) recebido_.reserve(usado_ + tamanho_);
    auto espera = pedido_.cabecalho("expect");
    if (espera && iguais_sem_caixa(*espera, "100-continue") && recebido_.size() == usado_) {
      static const std::string kContinuar = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(fluxo_, asio::buffer(kContinuar), [eu = this->shared_from_this()](asio::error_code ec, size_t) {
        if (eu->abandonada_ || eu->fechada_) return;
        if (ec) return eu->fechar();
        eu->protegido([&] { eu->ler_corpo(); });
      });
      return;
    }
    ler_corpo();
  }

  void ler_corpo() {
    std::string_view corpo = std::string_view(recebido_).substr(usado_);
    if (!chunked_) {
      if (corpo.size() < tamanho_) return ler_mais(&Conexao::ler_corpo);
      pedido_.corpo = std::string(corpo.substr(0, tamanho_));
      usado_ += tamanho_;
      return atender();
    }
    bool completo;
    try {
      completo = seguidor_.completo(corpo);
      if (completo) pedido_.corpo = descodificar_chunked(corpo);
    } catch (const Erro&) {
      return recusar(400, "Pedido HTTP inválido: corpo mal codificado.", MotivoRecusaHttp::ChunkedInvalido);
    }
    if (!completo) {
      if (corpo.size() > rota_->corpo_maximo)
        return recusar(413, "Corpo do pedido demasiado grande.", MotivoRecusaHttp::CorpoGrande);
      return ler_mais(&Conexao::ler_corpo);
    }
    if (pedido_.corpo.size() > rota_->corpo_maximo)
      return recusar(413, "Corpo do pedido demasiado grande.", MotivoRecusaHttp::CorpoGrande);
    // Where the chunked body ends is not kept: the connection ends after the answer.
    manter_ = false;
    atender();
  }

  // The handler runs on a worker; the request and the route stay untouched
  // here until its answer is written. Meanwhile nothing is read and no
  // deadline runs (a report may take its time), so the connection's thread
  // touches nothing of it but the timer (under trinco_prazo_).
  void atender() {
    prazo_ = Relogio::time_point::max();
    bool aceite = p_.trabalhadores->enviar([eu = this->shared_from_this(), vez = p_.resposta_por_escrever()]() mutable {
      std::optional<RespostaHttp> resposta;
      try {
        resposta = eu->rota_->tratar(eu->pedido_);
      } catch (const std::bad_alloc&) {
      } catch (...) {
        resposta = RespostaHttp{500, "Erro interno do servidor.", {{"Content-Type", "text/plain; charset=utf-8"}}};
      }
      entregar(std::move(eu), std::move(resposta), std::move(vez));
    });
    if (!aceite) recusar(503, kErroOcupado, MotivoRecusaHttp::Ocupado);
  }

  // On the worker, with the handler's answer (none: the memory ran out). A
  // plain connection kept alive writes it from here when the socket takes it
  // whole at once, and waits for its next request from here too: the common
  // quick call then costs no trip through the connection's thread. Anything
  // else goes to that thread: TLS, a connection that closes after the
  // answer, an answer the socket does not take at once (the rest is written
  // there), a next request already received, a failure. `vez` is the
  // call's token (Partilhado::resposta_por_escrever), let go once the answer
  // is written.
  static void entregar(std::shared_ptr<Conexao> eu, std::optional<RespostaHttp> resposta, std::shared_ptr<void> vez) {
    size_t escritos = 0;
    bool preparada = false;
    try {
      if (resposta && eu->pode_responder_daqui()) {
        std::lock_guard l(eu->trinco_prazo_);
        eu->preparar_resposta(std::move(*resposta));
        preparada = true;
        escritos = eu->escrever_sem_esperar();
        if (escritos == eu->saida_cabeca_.size() + eu->saida_corpo_.size()) {
          eu->largar_corpo();
          eu->esperar_pedido();
          return;
        }
      }
    } catch (const std::bad_alloc&) {
      // Before the answer was prepared the call gets 503; after, it was
      // written whole and only waiting for the next request failed.
      resposta.reset();
    }
    // The connection's last hold is on its own thread, so it ends there.
    auto executor = eu->temporizador_.get_executor();
    asio::post(executor, [eu = std::move(eu), resposta = std::move(resposta), preparada, escritos,
                          vez = std::move(vez)]() mutable {
      if (eu->fechada_) return;
      if (!resposta) return preparada ? eu->fechar() : eu->sem_memoria();
      eu->protegido([&] {
        if (!preparada) eu->preparar_resposta(std::move(*resposta));
        eu->escrever_resposta(escritos, std::move(vez));
      });
    });
  }

  bool pode_responder_daqui() const {
    if constexpr (kTls) return false;
    return manter_ && usado_ == recebido_.size();
  }

  // Writes into the socket what it takes at once, without waiting (plain
  // connections only); the bytes written (none on a failure, which the
  // connection's thread then meets writing the rest).
  size_t escrever_sem_esperar() {
    iovec partes[2] = {{saida_cabeca_.data(), saida_cabeca_.size()}, {saida_corpo_.data(), saida_corpo_.size()}};
    msghdr m{};
    m.msg_iov = partes;
    m.msg_iovlen = saida_corpo_.empty() ? 1 : 2;
    ssize_t n = ::sendmsg(fluxo_.lowest_layer().native_handle(), &m, MSG_DONTWAIT | MSG_NOSIGNAL);
    return n > 0 ? size_t(n) : 0;
  }

  // Once the answer's body is written. A large one's buffer goes at once,
  // with the memory its call left free: a connection kept open would hold
  // it until its next answer, and the allocator would keep the rest.
  void largar_corpo() {
    if (saida_corpo_.capacity() < kRespostaGrande) return saida_corpo_.clear();
    std::string().swap(saida_corpo_);
    devolver_memoria_livre();
  }

  // A refusal of a malformed or oversized request: the rest is not read, so
  // the connection ends after the answer.
  void recusar(uint16_t estado, std::string_view erro, MotivoRecusaHttp motivo) {
    manter_ = false;
    responder(recusa(estado, erro, motivo));
  }

  void responder(RespostaHttp r) {
    preparar_resposta(std::move(r));
    escrever_resposta(0);
  }

  // The answer's bytes, and the deadline for writing them.
  void preparar_resposta(RespostaHttp r) {
    bool sem_corpo = estado_sem_corpo(r.estado);
    saida_cabeca_ = cabeca_da_resposta_http(r, !manter_, sem_corpo, http10_);
    saida_corpo_ = (head_ || sem_corpo) ? std::string() : std::move(r.corpo);
    fase_ = Fase::Fora;
    ++respostas_;
    definir_prazo(p_.opcoes.prazos.escrita);
  }

  // Writes the prepared answer but its first `ja_escritos` bytes, then goes
  // on with the connection; the call's token (if any) goes once written.
  void escrever_resposta(size_t ja_escritos, std::shared_ptr<void> vez = {}) {
    std::array<asio::const_buffer, 2> partes = {asio::buffer(saida_cabeca_), asio::buffer(saida_corpo_)};
    size_t da_cabeca = std::min(ja_escritos, saida_cabeca_.size());
    partes[0] += da_cabeca;
    partes[1] += ja_escritos - da_cabeca;
    asio::async_write(fluxo_, partes, [eu = this->shared_from_this(), vez = std::move(vez)](asio::error_code ec,
                                                                                          size_t) mutable {
      vez.reset();
      if (ec || eu->fechada_) return eu->fechar();
      eu->largar_corpo();
      if (eu->manter_) return eu->protegido([&] { eu->esperar_pedido(); });
      eu->encerrar();
    });
  }

  // Ends the sending side, then reads and drops what the peer still sends for
  // a moment: closing with unread bytes would reset the connection and could
  // destroy the answer before the peer reads it.
  void encerrar() {
    definir_prazo(p_.opcoes.prazos.fecho);
    if constexpr (kTls) {
      fluxo_.async_shutdown([eu = this->shared_from_this()](asio::error_code) { eu->fechar(); });
    } else {
      if (!excedente_) largar_lugar();  // before the peer can see the end
      asio::error_code ec;
      fluxo_.shutdown(tcp::socket::shutdown_send, ec);
      if (ec) return fechar();
      descartar();
    }
  }

  void descartar() {
    fluxo_.async_read_some(asio::buffer(bloco_), [eu = this->shared_from_this()](asio::error_code ec, size_t n) {
      eu->descartados_ += n;
      if (ec || eu->descartados_ > kDescarteMaximo) return eu->fechar();
      eu->descartar();
    });
  }

  Partilhado& p_;
  Fluxo fluxo_;
  asio::steady_timer temporizador_;
  Relogio::time_point prazo_;
  // Held by the timer's handler and by a worker writing an answer, the only
  // two that may touch the connection at once.
  std::mutex trinco_prazo_;
  std::string remoto_;
  bool excedente_;
  std::atomic<bool> conta_{true};  // still counted against the caps
  Relogio::time_point inicio_;  // of the current request
  bool fechada_ = false;
  Fase fase_ = Fase::Ocioso;
  size_t respostas_ = 0;
  bool abandonada_ = false;  // the pending read was cancelled for an answer

  std::array<char, kBlocoDeLeitura> bloco_;
  std::string recebido_;  // bytes received and not yet taken, from usado_
  size_t usado_ = 0;
  size_t procura_ = 0;  // where the search for the head's end resumes
  size_t descartados_ = 0;

  PedidoHttp pedido_;
  const RotaHttp* rota_ = nullptr;
  bool manter_ = true;
  bool http10_ = false;
  bool head_ = false;
  bool chunked_ = false;
  uint64_t tamanho_ = 0;
  SeguidorChunked seguidor_;

  std::string saida_cabeca_;
  std::string saida_corpo_;
};

}  // namespace servidor_http

using servidor_http::tcp;

// Each network thread runs its own event loop over the connections given to
// it, so a connection's reads and writes always run on one thread, without
// locks; new connections go to the network threads in turn. Handlers run on
// the workers (Partilhado::trabalhadores) and hand their answer back.
struct ServidorHttp::Nucleo {
  // One listening socket, with its pause after running out of descriptors.
  struct Escuta {
    std::unique_ptr<tcp::acceptor> aceitador;
    std::unique_ptr<asio::steady_timer> pausa;
  };

  servidor_http::Partilhado partilhado;
  std::vector<std::unique_ptr<asio::io_context>> lacos;
  size_t proximo = 0;
  std::vector<Escuta> escutas;
  std::unique_ptr<asio::ssl::context> tls;
  std::vector<std::thread> fios;
  std::mutex trinco;
  bool parado = false;
  uint16_t porta = 0;

  // Closes the listening sockets on the thread that accepts, and waits for it.
  void deixar_de_aceitar() {
    std::promise<void> feito;
    asio::post(*lacos.front(), [this, &feito] {
      asio::error_code ec;
      for (auto& e : escutas) {
        e.aceitador->close(ec);
        e.pausa->cancel();
      }
      feito.set_value();
    });
    feito.get_future().wait();
  }

  // Accepting runs on the first network thread, so `proximo` needs no lock.
  void aceitar(Escuta& e) {
    auto& laco = *lacos[proximo++ % lacos.size()];
    e.aceitador->async_accept(laco, [this, &e](asio::error_code ec, tcp::socket s) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors or memory: the connection stays queued, so wait
        // a little instead of spinning on it.
        e.pausa->expires_after(std::chrono::milliseconds(100));
        e.pausa->async_wait([this, &e](asio::error_code erro) {
          if (!erro) aceitar(e);
        });
        return;
      }
      receber(std::move(s));
      aceitar(e);
    });
  }

  // Opens a listener on the address and port; none, with `ec` set, on failure.
  std::unique_ptr<tcp::acceptor> escutar(const std::string& endereco, uint16_t porta_pedida, asio::error_code& ec) {
    auto& primeiro = *lacos.front();
    tcp::resolver resolvedor(primeiro);
    auto pontos = resolvedor.resolve(endereco, std::to_string(porta_pedida),
                                     tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec) return nullptr;
    if (pontos.empty()) {
      ec = asio::error::host_not_found;
      return nullptr;
    }
    tcp::endpoint ponto = pontos.begin()->endpoint();
    auto a = std::make_unique<tcp::acceptor>(primeiro);
    a->open(ponto.protocol(), ec);
    if (ec) return nullptr;
    servidor_http::marcar_cloexec(a->native_handle());
    asio::error_code ignorado;
    a->set_option(tcp::acceptor::reuse_address(true), ignorado);
    if (ponto.address().is_v6() && ponto.address().is_unspecified()) {
      a->set_option(asio::ip::v6_only(false), ec);
      if (ec) return nullptr;
    }
    a->bind(ponto, ec);
    if (!ec) a->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return nullptr;
    return a;
  }

  // Past both caps the 503 is still written, without waiting for anything:
  // what the peer already sent (up to 64 KiB) is dropped first (closing over unread bytes
  // would reset the connection and could destroy the answer), then the
  // answer goes into the socket's buffer, which always has room for it on a
  // new connection, and the connection is closed.
  void recusar_ja(tcp::socket& s, std::string remoto) {
    const auto& p = partilhado;
    RespostaHttp r = p.recusa(RecusaNucleoHttp{503, std::string(servidor_http::kErroOcupado),
                                               MotivoRecusaHttp::Ocupado, std::move(remoto),
                                               std::chrono::steady_clock::now()});
    std::string bytes = cabeca_da_resposta_http(r, true, false) + r.corpo;
    asio::error_code ec;
    s.non_blocking(true, ec);
    std::array<char, 16 * 1024> lixo;
    for (int i = 0; i < 4 && s.read_some(asio::buffer(lixo), ec) > 0 && !ec; ++i) {
    }
    asio::write(s, asio::buffer(bytes), ec);
    s.shutdown(tcp::socket::shutdown_send, ec);
    s.close(ec);
  }

  void receber(tcp::socket s) {
    servidor_http::marcar_cloexec(s.native_handle());
    asio::error_code ec;
    s.set_option(tcp::no_delay(true), ec);
    auto& p = partilhado;
    std::string remoto;
    bool local = false;
    auto par = s.remote_endpoint(ec);
    if (!ec) {
      auto a = par.address();
      // A dual-stack socket shows IPv4 peers as ::ffff:a.b.c.d.
      if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
      remoto = a.to_string();
      local = a.is_loopback() && !p.opcoes.limitar_locais;
    }
    bool excedente = p.abertas.load() >= p.opcoes.ligacoes_maximas || !p.entrar(remoto, local);
    if (excedente && (tls || p.excedentes.load() >= p.opcoes.ligacoes_maximas)) {
      if (!tls) recusar_ja(s, std::move(remoto));
      return;  // closed at once
    }
    ++(excedente ? p.excedentes : p.abertas);
    auto executor = s.get_executor();
    // Started on the connection's own network thread.
    if (tls) {
      using Fluxo = asio::ssl::stream<tcp::socket>;
      auto c = std::make_shared<servidor_http::Conexao<Fluxo>>(p, Fluxo(std::move(s), *tls), std::move(remoto),
                                                                excedente);
      asio::post(executor, [c] { c->iniciar(); });
    } else {
      auto c = std::make_shared<servidor_http::Conexao<tcp::socket>>(p, std::move(s), std::move(remoto), excedente);
      asio::post(executor, [c] { c->iniciar(); });
    }
  }
};

ServidorHttp::ServidorHttp(OpcoesServidorHttp opcoes, std::vector<RotaHttp> rotas)
    : nucleo_(std::make_unique<Nucleo>()) {
  preparar_memoria_para_respostas();
  auto& n = *nucleo_;
  n.partilhado.opcoes = std::move(opcoes);
  n.partilhado.rotas = std::move(rotas);
  const auto& op = n.partilhado.opcoes;
  if (!op.certificado_pem.empty() || !op.chave_pem.empty()) {
    ContextoTls contexto = contexto_tls_servidor(op.certificado_pem, op.chave_pem);
    SSL_CTX_up_ref(contexto.get());  // the Asio context takes its own reference
    n.tls = std::make_unique<asio::ssl::context>(contexto.get());
  }
  size_t processadores = processadores_disponiveis();
  size_t fios = op.fios ? op.fios : processadores;
  n.partilhado.trabalhadores = std::make_unique<Trabalhadores>(op.trabalhadores ? op.trabalhadores : processadores,
                                                               op.fila_maxima, kTrabalhadoresHttpExtra);
  n.partilhado.trabalhadores->ao_sossegar(kSossegoAntesDeDevolver, devolver_memoria_do_fio);
  for (size_t i = 0; i < fios; ++i) n.lacos.push_back(std::make_unique<asio::io_context>(1));
  auto& primeiro = *n.lacos.front();

  std::string onde = op.endereco + ":" + std::to_string(op.porta);
  auto falha = [&](std::string_view texto) {
    return erro_msg(op.erro_ao_abrir ? op.erro_ao_abrir(texto)
                                     : "Não foi possível abrir o servidor em " + onde + ": " + std::string(texto));
  };
  asio::error_code ec;
  auto principal = n.escutar(op.endereco, op.porta, ec);
  if (!principal) throw falha(ec.message());
  n.porta = principal->local_endpoint().port();
  n.escutas.push_back({std::move(principal), std::make_unique<asio::steady_timer>(primeiro)});
  for (const auto& endereco : op.enderecos_opcionais)
    if (auto a = n.escutar(endereco, n.porta, ec))
      n.escutas.push_back({std::move(a), std::make_unique<asio::steady_timer>(primeiro)});

  for (auto& e : n.escutas) n.aceitar(e);
  try {
    for (auto& laco : n.lacos)
      n.fios.emplace_back([io = laco.get()] {
        auto trabalho = asio::make_work_guard(*io);  // runs until stopped, even with nothing to do
        // An allocation failure that escapes a connection's boundary ends
        // that handler only (its connection closes); the loop goes on.
        for (;;) {
          try {
            io->run();
            return;
          } catch (const std::bad_alloc&) {
          }
        }
      });
  } catch (const std::system_error& e) {
    // No thread is ever made after this point, so this is the only place
    // where the system can refuse one.
    parar();
    throw falha(e.what());
  }
}

ServidorHttp::~ServidorHttp() { parar(); }

uint16_t ServidorHttp::porta() const { return nucleo_->porta; }

void ServidorHttp::parar() {
  auto& n = *nucleo_;
  std::lock_guard t(n.trinco);
  if (n.parado) return;
  n.parado = true;
  // With every network thread running (not so when one failed to start):
  // the calls running end and their answers go out before the connections
  // are cut. An answer after which the connection closes is written by the
  // connection's thread, so the threads run until then.
  if (!n.fios.empty() && n.fios.size() == n.lacos.size()) {
    n.deixar_de_aceitar();
    n.partilhado.trabalhadores->parar();
    n.partilhado.esperar_respostas(n.partilhado.opcoes.prazos.paragem);
  }
  for (auto& laco : n.lacos) laco->stop();
  for (auto& f : n.fios) f.join();
  n.fios.clear();
  // Before the loops go: the queued calls hold their connections.
  if (n.partilhado.trabalhadores) n.partilhado.trabalhadores->parar();
  // The pending work holds the connections: destroying it closes them.
  n.escutas.clear();
  n.lacos.clear();
}

std::string PedidoHttp::caminho() const { return alvo.substr(0, alvo.find('?')); }

std::string PedidoHttp::consulta() const {
  size_t i = alvo.find('?');
  return i == std::string::npos ? std::string() : alvo.substr(i + 1);
}

std::optional<std::string> PedidoHttp::cabecalho(std::string_view nome) const {
  return mercalo::cabecalho(cabecalhos, nome);
}

RespostaHttp resposta_de_erro_http(uint16_t estado, std::string_view erro) {
  return RespostaHttp{estado, json_compacto(Json{{"erro", erro}}),
                      {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}}};
}

std::string cabeca_da_resposta_http(const RespostaHttp& r, bool fechar, bool sem_corpo, bool http10) {
  std::string s = "HTTP/1.1 " + std::to_string(r.estado) + ' ';
  s += r.razao.empty() ? std::string_view(razao_do_estado(r.estado)) : std::string_view(r.razao);
  s += "\r\n";
  auto linha = [&s](std::string_view nome, std::string_view valor) {
    s += nome;
    s += ": ";
    s += valor;
    s += "\r\n";
  };
  std::string comprimento = std::to_string(r.corpo.size());
  std::string_view conexao = fechar ? "close" : http10 ? "keep-alive" : "";
  bool comprimento_escrito = sem_corpo, conexao_escrita = conexao.empty();
  for (const auto& c : r.cabecalhos) {
    if (iguais_sem_caixa(c.nome, "transfer-encoding")) continue;
    if (iguais_sem_caixa(c.nome, "content-length")) {
      if (!comprimento_escrito) linha(c.nome, comprimento);
      comprimento_escrito = true;
    } else if (iguais_sem_caixa(c.nome, "connection")) {
      if (!conexao_escrita) linha(c.nome, conexao);
      conexao_escrita = true;
    } else {
      linha(c.nome, c.valor);
    }
  }
  if (!comprimento_escrito) linha("Content-Length", comprimento);
  if (!conexao_escrita) linha("Connection", conexao);
  s += "\r\n";
  return s;
}

const char* razao_do_estado(uint16_t estado) {
  switch (estado) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Unknown";
  }
}

}  // namespace mercalo

// A fake network server for client tests, on raw connections: /rede/info
// gives its salt (which a test may change); a POST that opens under the key
// of its current salt is answered by a handler, one that does not with the
// 401 wrong-key refusal. Plus helpers to read a raw request and write an answer.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "apoio/servidores_falsos.h"
#include "core/json.h"
#include "rede/canal.h"

namespace mercalo::teste {

// Head and body of one request (the body by its Content-Length).
struct PedidoCru {
  std::string cabeca;
  std::string corpo;
};

inline PedidoCru ler_pedido_cru(Ligacao& lig) {
  PedidoCru p{ler_cabeca_crua(lig), {}};
  auto i = p.cabeca.find("Content-Length: ");
  size_t n = i == std::string::npos ? 0 : std::stoul(p.cabeca.substr(i + 16));
  p.corpo.resize(n);
  size_t lidos = 0;
  while (lidos < n) {
    size_t r = lig.ler(p.corpo.data() + lidos, n - lidos);
    if (r == 0) break;
    lidos += r;
  }
  return p;
}

inline std::string resposta_http(int estado, const std::string& corpo) {
  return "HTTP/1.1 " + std::to_string(estado) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(corpo.size()) + "\r\nConnection: close\r\n\r\n" + corpo;
}

// The server: `responder` is given the opened request and the channel key;
// an empty answer cuts the connection.
class ServidorCanalFalso {
 public:
  using Responder = std::function<std::string(const Json& pedido, const std::string& chave)>;
  explicit ServidorCanalFalso(std::string sal, std::string chave_rede = "chave-da-loja-1", Responder r = {})
      : sal_(std::move(sal)), chave_rede_(std::move(chave_rede)), responder_(std::move(r)),
        cru_([this](Ligacao& lig) { atender(lig); }) {
    chave_do_sal(sal_);
  }

  uint16_t porta() const { return cru_.porta(); }
  void mudar_sal(std::string sal) {
    chave_do_sal(sal);
    std::lock_guard lk(m_);
    sal_ = std::move(sal);
  }
  // Runs on the connection's thread before each /rede/info is answered (a
  // test holds a request there).
  void antes_da_info(std::function<void()> f) {
    std::lock_guard lk(m_);
    antes_da_info_ = std::move(f);
  }
  int infos() const { return infos_; }
  int posts() const { return posts_; }
  std::vector<std::string> cabecas() const {
    std::lock_guard lk(m_);
    return cabecas_;
  }

 private:
  void atender(Ligacao& lig) {
    PedidoCru p = ler_pedido_cru(lig);
    std::string sal;
    std::function<void()> antes_da_info;
    {
      std::lock_guard lk(m_);
      cabecas_.push_back(p.cabeca);
      sal = sal_;
      antes_da_info = antes_da_info_;
    }
    if (p.cabeca.starts_with("GET ")) {
      if (antes_da_info) antes_da_info();
      ++infos_;
      lig.escrever(resposta_http(200, json_compacto({{"ok", true}, {"sal", sal}, {"protocolo", 2}})));
      return;
    }
    ++posts_;
    std::string chave = chave_do_sal(sal);
    auto claro = rede::abrir_pedido_cifrado(chave, rede::kRotuloPedidoRede, ler_json(p.corpo));
    if (!claro) {
      lig.escrever(resposta_http(401, R"({"ok":false,"erro":"Chave de rede inválida."})"));
      return;
    }
    Json pedido = ler_json(*claro);
    std::string resposta =
        responder_ ? responder_(pedido, chave)
                   : json_compacto(rede::selar_resposta(
                         chave, rede::kRotuloRespostaRede,
                         json_compacto({{"ok", true}, {"id", pedido["id"]}, {"dados", {{"metodo", pedido["metodo"]}}}})));
    if (resposta.empty()) return fechar_com_reset(lig);  // the handler drops the connection
    lig.escrever(resposta_http(200, resposta));
  }

  // The key is derived when the salt is set, on the test's thread: a slow
  // derivation on a busy machine then never runs against the client's
  // read deadline.
  std::string chave_do_sal(const std::string& sal) {
    {
      std::lock_guard lk(m_);
      if (auto it = chaves_.find(sal); it != chaves_.end()) return it->second;
    }
    std::string chave = rede::derivar_chave_rede(chave_rede_, sal);
    std::lock_guard lk(m_);
    chaves_.emplace(sal, chave);
    return chave;
  }

  mutable std::mutex m_;
  std::map<std::string, std::string> chaves_;  // by salt
  std::string sal_;
  std::string chave_rede_;
  Responder responder_;
  std::function<void()> antes_da_info_;
  std::vector<std::string> cabecas_;
  std::atomic<int> infos_{0}, posts_{0};
  ServidorCru cru_;
};

}  // namespace mercalo::teste

namespace mercalo::teste {
// The sealed answer a server gives to a request.
inline std::string resposta_selada(const std::string& chave, const Json& resposta) {
  return json_compacto(rede::selar_resposta(chave, rede::kRotuloRespostaRede, json_compacto(resposta)));
}
}  // namespace mercalo::teste

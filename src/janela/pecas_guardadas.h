// What the window keeps for its page between two messages, each by number:
// the long answers whose pieces the page has still to take, and the uploads
// a later call will name. The page takes them at once, a piece after the
// other, so what stays here unasked was abandoned (a page that went on, a
// call that failed halfway): it is dropped when there are more entries or
// bytes than the bounds allow (the least recently used first, never the one
// being used) and when untouched for longer than their age, and all at once
// when the page goes. A page that asks for an entry no longer here is told so.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mercalo::janela {

struct LimitesPecas {
  // The page takes each answer as soon as it comes and sends each upload just
  // before the call that names it: a few entries at a time. The bytes are
  // those of the largest workbook the page saves (120 MiB, 160 MiB as Base64)
  // with room beside it, and the newest entry is kept whatever its size.
  size_t entradas = 32;
  size_t bytes = size_t(384) << 20;
  // Between two pieces the page waits for nothing but its own thread.
  std::chrono::milliseconds idade = std::chrono::seconds(60);
};

class PecasGuardadas {
 public:
  using Instante = std::chrono::steady_clock::time_point;

  // `agora` reads the clock (tests give their own); `ao_largar` hears of the
  // bytes of abandoned entries dropped, so that their memory can be given back.
  explicit PecasGuardadas(LimitesPecas limites = {}, std::function<Instante()> agora = std::chrono::steady_clock::now,
                          std::function<void(size_t)> ao_largar = {});

  // A long answer's pieces, in order; answers its number.
  int64_t guardar_resposta(std::vector<std::string> pecas);
  // The next piece of answer `numero` (the last one lets the answer go).
  std::string tirar_peca(int64_t numero);
  // A piece of upload `numero` added to it (a new upload when 0); answers its number.
  int64_t juntar_envio(int64_t numero, std::string peca);
  // Upload `numero`'s pieces as they came, taken (let go here).
  std::vector<std::string> tirar_envio(int64_t numero);

  // The page went: nothing it left is asked for any more.
  void largar_tudo();
  // The entries untouched for longer than their age dropped.
  void largar_velhas();

  size_t entradas() const { return entradas_.size(); }
  size_t bytes() const { return bytes_; }

 private:
  struct Entrada {
    bool envio;
    std::deque<std::string> pecas;
    size_t bytes = 0;
    Instante tocada;
  };

  Entrada& tocar(int64_t numero, bool envio);
  void largar(std::map<int64_t, Entrada>::iterator it, size_t& largados);
  // Past a bound, the least recently used entries other than `em_uso` dropped.
  void conter(int64_t em_uso);
  void avisar(size_t largados);

  LimitesPecas limites_;
  std::function<Instante()> agora_;
  std::function<void(size_t)> ao_largar_;
  std::map<int64_t, Entrada> entradas_;
  size_t bytes_ = 0;
  int64_t ultimo_numero_ = 0;
};

}  // namespace mercalo::janela

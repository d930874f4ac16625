/*
 * Keeps numbered lists of pieces in one map: answers go in whole and come out piece by piece,
 * uploads the reverse. Both draw their numbers from one counter, and a lookup by number goes
 * through tocar, which renews the time that conter and largar_velhas judge by. The total in bytes_
 * must stay the sum of the entries' own bytes, so each path that adds or removes pieces adjusts
 * it.
 */
#include "janela/pecas_guardadas.h"

#include <utility>

#include "core/erro.h"

namespace mercalo::janela {

PecasGuardadas::PecasGuardadas(LimitesPecas limites, std::function<Instante()> agora,
                               std::function<void(size_t)> ao_largar)
    : limites_(limites), agora_(std::move(agora)), ao_largar_(std::move(ao_largar)) {}

PecasGuardadas::Entrada& PecasGuardadas::tocar(int64_t numero, bool envio) {
  auto it = entradas_.find(numero);
  // A number of the other kind is refused just like one that is gone.
  if (it == entradas_.end() || it->second.envio != envio)
    throw Erro::msg(envio ? "O envio já não está na janela." : "A resposta já não está na janela.");
  it->second.tocada = agora_();
  return it->second;
}

int64_t PecasGuardadas::guardar_resposta(std::vector<std::string> pecas) {
  const int64_t numero = ++ultimo_numero_;
  Entrada& e = entradas_[numero];
  e.envio = false;
  e.tocada = agora_();
  for (auto& p : pecas) {
    // The size is read before the move, which may leave the string empty.
    e.bytes += p.size();
    e.pecas.push_back(std::move(p));
  }
  bytes_ += e.bytes;
  conter(numero);
  return numero;
}

std::string PecasGuardadas::tirar_peca(int64_t numero) {
  Entrada& e = tocar(numero, false);
  std::string peca = std::move(e.pecas.front());
  e.pecas.pop_front();
  e.bytes -= peca.size();
  bytes_ -= peca.size();
  if (e.pecas.empty()) entradas_.erase(numero);
  return peca;
}

int64_t PecasGuardadas::juntar_envio(int64_t numero, std::string peca) {
  if (numero == 0) {
    numero = ++ultimo_numero_;
    // Marked as an upload first, or tocar would refuse the new entry.
    entradas_[numero].envio = true;
  }
  Entrada& e = tocar(numero, true);
  e.bytes += peca.size();
  bytes_ += peca.size();
  e.pecas.push_back(std::move(peca));
  conter(numero);
  return numero;
}

std::vector<std::string> PecasGuardadas::tirar_envio(int64_t numero) {
  Entrada& e = tocar(numero, true);
  std::vector<std::string> pecas(std::make_move_iterator(e.pecas.begin()), std::make_move_iterator(e.pecas.end()));
  bytes_ -= e.bytes;
  entradas_.erase(numero);
  return pecas;
}

void PecasGuardadas::largar(std::map<int64_t, Entrada>::iterator it, size_t& largados) {
  largados += it->second.bytes;
  bytes_ -= it->second.bytes;
  entradas_.erase(it);
}

void PecasGuardadas::largar_tudo() {
  size_t largados = 0;
  while (!entradas_.empty()) largar(entradas_.begin(), largados);
  avisar(largados);
}

void PecasGuardadas::largar_velhas() {
  const Instante limite = agora_() - limites_.idade;
  size_t largados = 0;
  for (auto it = entradas_.begin(); it != entradas_.end();) {
    // Taken before largar, whose erase invalidates the iterator it is given.
    auto seguinte = std::next(it);
    if (it->second.tocada < limite) largar(it, largados);
    it = seguinte;
  }
  avisar(largados);
}

void PecasGuardadas::conter(int64_t em_uso) {
  size_t largados = 0;
  // The last entry stays even above the byte bound. With 32 entries allowed, a 33rd drops one;
  // with more than one entry, em_uso is skipped and velha still finds another.
  while (entradas_.size() > 1 && (entradas_.size() > limites_.entradas || bytes_ > limites_.bytes)) {
    auto velha = entradas_.end();
    for (auto it = entradas_.begin(); it != entradas_.end(); ++it)
      if (it->first != em_uso && (velha == entradas_.end() || it->second.tocada < velha->second.tocada)) velha = it;
    largar(velha, largados);
  }
  // Told once with the sum, after the map and bytes_ are settled.
  avisar(largados);
}

void PecasGuardadas::avisar(size_t largados) {
  if (largados > 0 && ao_largar_) ao_largar_(largados);
}

}  // namespace mercalo::janela

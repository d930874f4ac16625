#include "janela/pecas.h"

#include <algorithm>
#include <cstdint>

namespace mercalo::janela {

namespace {

bool partivel(const Json& v) { return v.is_array() || v.is_object() || v.is_string(); }

Json vazio(const Json& v) { return v.is_array() ? Json::array() : v.is_object() ? Json::object() : Json(""); }

struct Repartidor {
  size_t limite;
  std::vector<std::string> pecas;

  // A long string, already "" at `caminho`, in pieces cut between characters.
  void encher_texto(const std::string& s, const Json& caminho) {
    const std::string cabeca = "{\"c\":" + json_compacto(caminho) + ",\"texto\":";
    for (size_t i = 0; i < s.size();) {
      size_t n = std::min(limite, s.size() - i);
      while (n > 1 && i + n < s.size() && (uint8_t(s[i + n]) & 0xC0) == 0x80) --n;
      pecas.push_back(cabeca + json_compacto(Json(s.substr(i, n))) + "}");
      i += n;
    }
  }

  // The items or members of `v`, already empty at `caminho`, a run at a time;
  // one too long goes in empty and is filled in by pieces of its own.
  void encher(const Json& v, const Json& caminho) {
    if (v.is_string()) return encher_texto(v.get_ref<const std::string&>(), caminho);
    const bool lista = v.is_array();
    const std::string cabeca = "{\"c\":" + json_compacto(caminho) + (lista ? ",\"itens\":[" : ",\"campos\":{");
    std::string corrida;
    const auto fechar = [&] {
      if (corrida.empty()) return;
      pecas.push_back(cabeca + corrida + (lista ? "]}" : "}}"));
      corrida.clear();
    };
    size_t posicao = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++posicao) {
      std::string membro = lista ? std::string() : json_compacto(Json(it.key())) + ":";
      std::string texto = json_compacto(*it);
      const bool longo = texto.size() > limite && partivel(*it);
      membro += longo ? json_compacto(vazio(*it)) : texto;
      if (!corrida.empty() && corrida.size() + membro.size() + 1 > limite) fechar();
      if (!corrida.empty()) corrida += ',';
      corrida += membro;
      if (longo) {
        fechar();
        Json abaixo = caminho;
        abaixo.push_back(lista ? Json(posicao) : Json(it.key()));
        encher(*it, abaixo);
      }
    }
    fechar();
  }
};

}  // namespace

EmPecas repartir(const Json& valor, size_t limite) {
  if (!partivel(valor)) return {json_compacto(valor), {}};
  Repartidor r{std::max<size_t>(limite, 16), {}};
  r.encher(valor, Json::array());
  return {json_compacto(vazio(valor)), std::move(r.pecas)};
}

}  // namespace mercalo::janela

// The update fixtures (made once with minisign and kept in
// tests/dados/atualizacao) and an update source in a folder.
#pragma once
#include <filesystem>
#include <string>

#include "apoio/pasta_temporaria.h"
#include "core/cripto.h"
#include "core/json.h"
#include "core/texto.h"

namespace mercalo::teste {

inline std::string dado_de_atualizacao(const std::string& nome) {
  return ler_ficheiro(std::filesystem::path(MERCALO_DADOS_TESTE) / "atualizacao" / nome);
}

// The signed package and its fixtures.
inline constexpr const char* kInstaladorDeTeste = "mercalo-1.5.0-instalador.exe";
inline std::string instalador_de_teste() { return dado_de_atualizacao(kInstaladorDeTeste); }
inline std::string sha256_do_instalador_de_teste() { return para_hex(sha256(instalador_de_teste())); }

// A folder holding a manifest and the fixture installer beside it.
struct FonteEmPasta {
  PastaTemporaria pasta;
  FonteEmPasta() { escrever_ficheiro(pasta / kInstaladorDeTeste, instalador_de_teste()); }
  std::string caminho() const { return pasta.caminho().string(); }
  void manifesto(const std::string& texto) const { escrever_ficheiro(pasta / "mercalo-atualizacao.json", texto); }
  void manifesto(const Json& j) const { manifesto(j.dump()); }
};

// A manifest of version 1.5.0 with the fixture package for this platform,
// signed with chave.pub.
inline Json manifesto_de_teste() {
  return {{"versao", "1.5.0"},
          {"notas", "Correcções"},
          {"data", "2026-03-02"},
          {"pacotes",
           {{"linux-x86_64",
             {{"ficheiro", kInstaladorDeTeste},
              {"sha256", sha256_do_instalador_de_teste()},
              {"assinatura", dado_de_atualizacao("pacote.minisig")}}},
            {"windows-x86_64", {{"ficheiro", "mercalo-1.5.0.exe"}, {"sha256", "00"}}}}}};
}

}  // namespace mercalo::teste

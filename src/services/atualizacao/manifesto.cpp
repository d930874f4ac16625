#include "services/atualizacao/manifesto.h"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

#include "agt/servico_fe.h"
#include "core/base64.h"
#include "core/erro.h"
#include "core/json.h"
#include "core/json_sem_repetidos.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "http/cliente.h"
#include "services/atualizacao/config_atualizacao.h"
#include "services/copias/copias.h"

namespace mercalo::servicos {

namespace {

// A manifest that is not the record it should be: the reason goes into the
// sentence that names the file.
struct ManifestoMalFormado {
  std::string descricao;
};

std::string texto_do_manifesto(const Json& objeto, const char* chave, bool obrigatorio) {
  auto it = objeto.find(chave);
  if (it == objeto.end()) {
    if (obrigatorio) throw ManifestoMalFormado{std::string("falta o campo \"") + chave + "\""};
    return {};
  }
  if (!it->is_string()) throw ManifestoMalFormado{std::string("o campo \"") + chave + "\" não é texto"};
  return it->get<std::string>();
}

std::optional<std::string> texto_ou_nulo_do_manifesto(const Json& objeto, const char* chave) {
  auto it = objeto.find(chave);
  if (it == objeto.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ManifestoMalFormado{std::string("o campo \"") + chave + "\" não é texto nem null"};
  return it->get<std::string>();
}

Manifesto manifesto_do_json(const Json& j) {
  if (!j.is_object()) throw ManifestoMalFormado{"o manifesto não é um objecto JSON"};
  Manifesto m;
  m.versao = texto_do_manifesto(j, "versao", true);
  m.notas = texto_ou_nulo_do_manifesto(j, "notas");
  m.data = texto_ou_nulo_do_manifesto(j, "data");
  if (auto it = j.find("pacotes"); it != j.end()) {
    if (!it->is_object()) throw ManifestoMalFormado{"o campo \"pacotes\" não é um objecto"};
    for (const auto& [plataforma, p] : it->items()) {
      if (!p.is_object()) throw ManifestoMalFormado{"o pacote \"" + plataforma + "\" não é um objecto"};
      try {
        m.pacotes[plataforma] = {texto_do_manifesto(p, "ficheiro", true), texto_do_manifesto(p, "sha256", true),
                                 texto_ou_nulo_do_manifesto(p, "assinatura")};
      } catch (const ManifestoMalFormado& e) {
        throw ManifestoMalFormado{"pacote \"" + plataforma + "\": " + e.descricao};
      }
    }
  }
  return m;
}

// Every trailing "/" and "\" removed.
std::string_view sem_separadores_finais(std::string_view s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.remove_suffix(1);
  return s;
}

// One number of a version: digits only, within 64 bits; anything else is 0.
uint64_t numero_da_versao(std::string_view peca) {
  uint64_t n = 0;
  if (peca.empty() || !so_digitos(peca)) return 0;
  auto [fim, erro] = std::from_chars(peca.data(), peca.data() + peca.size(), n);
  return erro == std::errc{} && fim == peca.data() + peca.size() ? n : 0;
}

std::vector<uint64_t> numeros_da_versao(std::string_view texto) {
  std::string_view s = aparar_unicode(texto);
  while (s.starts_with('v')) s.remove_prefix(1);
  std::vector<uint64_t> r;
  while (r.size() < 3) {
    size_t corte = s.find_first_of(".-+");
    r.push_back(numero_da_versao(s.substr(0, corte)));
    if (corte == std::string_view::npos) break;
    s.remove_prefix(corte + 1);
  }
  r.resize(3, 0);
  return r;
}

}  // namespace

bool e_endereco_web(std::string_view texto) { return texto.starts_with("http://") || texto.starts_with("https://"); }

std::string ler_chave_publica(std::string_view texto) {
  std::string_view s = aparar_unicode(texto);
  if (s.starts_with("untrusted comment") || s.starts_with("RW")) return std::string(s);
  if (auto bytes = base64_decodificar(s); bytes && utf8_valido(*bytes)) return *bytes;
  return std::string(s);
}

std::string obter_recurso(const std::string& local) {
  if (e_endereco_web(local)) {
    RespostaHttp r = pedido_http("GET", local, {}, std::nullopt, 120);
    if (r.estado != 200)
      throw erro_msg("O servidor de actualizações respondeu " + std::to_string(r.estado) + " para " + local + ".");
    return std::move(r.corpo);
  }
  std::string caminho = local.starts_with("file://") ? local.substr(7) : local;
  try {
    return ler_ficheiro_inteiro(caminho);
  } catch (const std::system_error& e) {
    throw erro_msg("Não foi possível ler " + caminho + ": " + e.code().message());
  }
}

ManifestoLido ler_manifesto(std::string_view fonte) {
  if (aparar_unicode(fonte).empty())
    throw erro_msg("Indique primeiro a origem das actualizações (endereço ou pasta partilhada).");
  const std::string s(sem_separadores_finais(aparar_unicode(normalizar_fonte(fonte))));
  std::string local;
  ManifestoLido lido;
  if (s.size() > 4 && minusculas_ascii(s).ends_with(".json")) {
    local = s;
    size_t barra = s.find_last_of("/\\");
    lido.base = barra == std::string::npos ? std::string() : s.substr(0, barra);
  } else if (e_endereco_web(s)) {
    local = s + "/" + std::string(kManifestoAtualizacao);
    lido.base = s;
  } else {
    local = (std::filesystem::path(s) / kManifestoAtualizacao).string();
    lido.base = s;
  }
  std::string bytes = obter_recurso(local);
  const std::string invalido = "O ficheiro " + std::string(kManifestoAtualizacao) + " é inválido: ";
  try {
    lido.manifesto = manifesto_do_json(ler_json_sem_repetidos(bytes));
  } catch (const Erro& e) {
    throw erro_msg(invalido + (e.causa().empty() ? e.mensagem() : e.causa()));
  } catch (const ManifestoMalFormado& e) {
    throw erro_msg(invalido + e.descricao);
  }
  return lido;
}

std::string resolver_pacote(const std::string& base, const std::string& ficheiro) {
  if (e_endereco_web(ficheiro) || ficheiro.starts_with('/')) return ficheiro;
  if (e_endereco_web(base)) return base + "/" + ficheiro;
  return (std::filesystem::path(base) / ficheiro).string();
}

bool comparar_versao(std::string_view versao) {
  return numeros_da_versao(versao) > numeros_da_versao(agt::kVersaoProduto);
}

}  // namespace mercalo::servicos

// sistema.exportar and sistema.exportarBinario: files the front-end built,
// written into the export folder (never the data directory) under a cleaned
// name.
#include <unicode/uchar.h>

#include <filesystem>
#include <system_error>

#include "core/base64.h"
#include "core/caminhos.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/records/sistema.h"
#include "rpc/tabela.h"
#include "services/copias/copias.h"
#include "state/estado.h"

namespace mercalo::servicos {

namespace {

// A letter or digit in the Unicode sense.
bool letra_ou_algarismo_unicode(char32_t c) {
  if (u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)) return true;
  auto tipo = u_charType(UChar32(c));
  return tipo == U_DECIMAL_DIGIT_NUMBER || tipo == U_LETTER_NUMBER || tipo == U_OTHER_NUMBER;
}

// The export folder is never the data directory nor inside it: an export
// named doruna.db, mercalo.chave or restaurar.json would otherwise replace
// the program's own files.
void exigir_pasta_de_exportacao(const EstadoApp& estado) {
  const auto& pasta = estado.pasta_exportacao;
  if (pasta.empty())
    throw erro_msg("Este computador não tem pasta de exportação (nem Transferências nem pasta pessoal fora da pasta "
                   "de dados do Mercalo).");
  if (!estado.pasta_dados.empty() && na_pasta_ou_dentro(pasta, estado.pasta_dados))
    throw erro_msg("A pasta de exportação " + pasta.string() +
                   " é a pasta de dados do Mercalo ou está dentro dela: nada se exporta para lá.");
}

// An export replaces an earlier export of the same name, never anything
// else that stands there: a link (it would write where the link leads), a
// folder or device, a file with other names (hard links), or a hidden file
// (the home folder's settings, such as .bashrc).
void recusar_substituicao_indevida(const std::filesystem::path& caminho) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto st = fs::symlink_status(caminho, ec);
  if (ec || !fs::exists(st)) return;
  const std::string nome = caminho.filename().string();
  const bool simples =
      fs::is_regular_file(st) && !nome.starts_with('.') && fs::hard_link_count(caminho, ec) == 1 && !ec;
  if (!simples)
    throw erro_msg("Já existe «" + nome +
                   "» na pasta de exportação e não é um ficheiro que uma exportação substitua: escolha outro nome.");
}

// The export folder joined with the cleaned name: every character but
// letters, digits, space, "-", "." and "_" becomes "_", so the name can
// never leave the folder; then trimmed. Empty or without "." is refused, and
// so are "." and "..", which name folders.
std::filesystem::path caminho_de_exportacao(const EstadoApp& estado, std::string_view nome) {
  std::string limpo;
  for (size_t i = 0, n = 0; i < nome.size(); i += n) {
    char32_t c = ler_caracter_utf8(nome, i, n);
    bool fica = letra_ou_algarismo_unicode(c) || c == ' ' || c == '-' || c == '.' || c == '_';
    if (fica)
      limpo.append(nome.substr(i, n));
    else
      limpo += '_';
  }
  std::string_view aparado = aparar_unicode(limpo);
  if (aparado.empty() || aparado.find('.') == std::string_view::npos) throw erro_msg("Nome de ficheiro inválido.");
  if (aparado == "." || aparado == "..")
    throw erro_msg("«" + std::string(aparado) + "» não é um nome de ficheiro: escolha outro nome.");
  exigir_pasta_de_exportacao(estado);
  return estado.pasta_exportacao / std::string(aparado);
}

// Written under a temporary name and renamed into place, so what stands
// under the name is replaced, never written through.
Json gravar_exportacao(const std::filesystem::path& caminho, std::string_view bytes) {
  recusar_substituicao_indevida(caminho);
  try {
    gravar_ficheiro_inteiro(caminho, bytes);
  } catch (const std::system_error& e) {
    throw erro_msg("Não foi possível gravar " + caminho.string() + ": " + e.code().message());
  }
  return {{"ficheiro", caminho.string()}};
}

}  // namespace

Json sistema_exportar(EstadoApp& estado, const rpc::sistema::ExportarIn& in) {
  sessao_obrigatoria(estado);
  auto caminho = caminho_de_exportacao(estado, in.nome);
  if (minusculas_ascii(caminho.filename().string()).ends_with(".csv"))
    return gravar_exportacao(caminho, "\xEF\xBB\xBF" + in.conteudo);
  return gravar_exportacao(caminho, in.conteudo);
}

Json sistema_exportar_binario(EstadoApp& estado, const rpc::sistema::BinarioIn& in) {
  sessao_obrigatoria(estado);
  auto caminho = caminho_de_exportacao(estado, in.nome);
  auto bytes = base64_decodificar(aparar_unicode(in.base64));
  if (!bytes) throw erro_msg("O conteúdo do ficheiro não é válido.");
  if (bytes->empty()) throw erro_msg("O ficheiro está vazio.");
  return gravar_exportacao(caminho, *bytes);
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_exportar(Tabela& t) {
  t.adicionar("sistema.exportar", com_registo(&servicos::sistema_exportar));
  t.adicionar("sistema.exportarBinario", com_registo(&servicos::sistema_exportar_binario));
}

}  // namespace mercalo::rpc

// sistema.exportar and sistema.exportarBinario: files the desktop window
// built, written as new files into Mercalo's export folder (never the data
// directory) under safe names the program makes from the one asked for.

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/base64.h"
#include "core/caminhos.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/records/sistema.h"
#include "rpc/tabela.h"
#include "services/sistema/ficheiro_exportacao.h"
#include "state/estado.h"

namespace mercalo::servicos {

namespace {

// The export folder is never the data directory nor inside it: an export
// there could stand beside the program's own files.
void exigir_pasta_de_exportacao(const EstadoApp& estado) {
  const auto& pasta = estado.pasta_exportacao;
  if (pasta.empty())
    throw erro_msg("Este computador não tem pasta de exportação (nem Transferências nem pasta pessoal fora da pasta "
                   "de dados do Mercalo).");
  if (!estado.pasta_dados.empty() && na_pasta_ou_dentro(pasta, estado.pasta_dados))
    throw erro_msg("A pasta de exportação " + pasta.string() +
                   " é a pasta de dados do Mercalo ou está dentro dela: nada se exporta para lá.");
}

// The name asked for must say what kind of file it is: without a "." (blank,
// or an extension forgotten) it is refused before anything else is done.
void exigir_nome_com_extensao(std::string_view nome) {
  if (nome.find('.') == std::string_view::npos) throw erro_msg("Nome de ficheiro inválido.");
}

// A new file under the name the program makes from the suggested one,
// written whole into a provisional file of the folder and given that name
// only then: a failed or killed write leaves no file named like an export.
Json gravar_exportacao(const EstadoApp& estado, std::string_view nome, std::string_view bytes) {
  exigir_pasta_de_exportacao(estado);
  FicheiroProvisorio provisorio = provisorio_de_exportacao(estado.pasta_exportacao, nome);
  try {
    provisorio.escrever(bytes);
  } catch (const std::system_error& e) {
    throw erro_msg("Não foi possível gravar " + (estado.pasta_exportacao / nome_de_exportacao(nome)).string() + ": " +
                   std::strerror(e.code().value()));
  }
  return {{"ficheiro", publicar_exportacao(provisorio, nome).string()}};
}

}  // namespace

Json sistema_exportar(EstadoApp& estado, const rpc::sistema::ExportarIn& in) {
  sessao_obrigatoria(estado);
  exigir_nome_com_extensao(in.nome);
  if (minusculas_ascii(nome_de_exportacao(in.nome)).ends_with(".csv"))
    return gravar_exportacao(estado, in.nome, "\xEF\xBB\xBF" + in.conteudo);
  return gravar_exportacao(estado, in.nome, in.conteudo);
}

Json sistema_exportar_binario(EstadoApp& estado, const rpc::sistema::BinarioIn& in) {
  sessao_obrigatoria(estado);
  exigir_nome_com_extensao(in.nome);
  auto bytes = base64_decodificar(aparar_unicode(in.base64));
  if (!bytes) throw erro_msg("O conteúdo do ficheiro não é válido.");
  if (bytes->empty()) throw erro_msg("O ficheiro está vazio.");
  return gravar_exportacao(estado, in.nome, *bytes);
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_exportar(Tabela& t) {
  t.adicionar("sistema.exportar", com_registo(&servicos::sistema_exportar));
  t.adicionar("sistema.exportarBinario", com_registo(&servicos::sistema_exportar_binario));
}

}  // namespace mercalo::rpc

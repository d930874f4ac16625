// atualizacao.descarregar and atualizacao.instalar: the package of the newest
// version fetched, checked against the manifest's digest and the stored
// public key, stored with its digest file; later opened only when it still
// lies in the download folder and matches that digest file.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>

#include "agt/servico_fe.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/processos.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rede/pedido_rede.h"
#include "services/atualizacao/atualizacao.h"
#include "services/atualizacao/manifesto.h"
#include "services/atualizacao/minisign.h"
#include "services/copias/copias.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace fs = std::filesystem;

namespace {

// The mutex guards `abridor`, which can be replaced by definir_abridor_instalador while another
// thread is starting an installation.
struct AbridorGuardado {
  std::mutex m;
  AbridorInstalador abridor;
};

// The function-local static is built on the first call, and C++ makes that construction
// thread-safe, so the opener can be set at any point of startup.
AbridorGuardado& abridor_guardado() {
  static AbridorGuardado g;
  return g;
}

// Copies the opener under the lock and runs the copy after releasing it: a slow opener does not
// block the setter, and one that itself calls definir_abridor_instalador does not deadlock. With
// no opener set, lancar_programa starts the program. The caller reads 0 as success and anything
// else as an errno value.
int abrir_instalador(const std::vector<std::string>& argv) {
  AbridorInstalador abridor;
  {
    auto& g = abridor_guardado();
    std::lock_guard lk(g.m);
    abridor = g.abridor;
  }
  return abridor ? abridor(argv) : lancar_programa(argv);
}

// A current request context means the call did not come from this computer itself, so both package
// methods refuse it before doing any work.
void exigir_proprio_computador_pacote() {
  if (contexto_atual()) throw erro_msg(rede::kErroMetodoLocal);
}

}  // namespace

fs::path pasta_atualizacoes(const EstadoApp& estado) { return estado.pasta_dados / "atualizacoes"; }

// `+=` appends to the file name without a separator, so "mercalo.deb" gives "mercalo.deb.sha256";
// `/=` would name a child of the installer instead. Download and installation both take the path
// from here and so agree on it.
fs::path caminho_resumo(const fs::path& instalador) {
  fs::path r = instalador;
  r += ".sha256";
  return r;
}

// Walks whole characters, not bytes: ler_caracter_utf8 sets `n` to the length read, so the two
// bytes of "ç" become a single '_'.
std::string nome_de_ficheiro_seguro(std::string_view nome) {
  std::string r;
  for (size_t i = 0, n = 0; i < nome.size(); i += n) {
    char32_t c = ler_caracter_utf8(nome, i, n);
    bool fica = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                c == '_';
    r += fica ? char(c) : '_';
  }
  // A name made of dots alone could mean the current or the parent folder, so ".." becomes "__".
  // An empty name stays empty; nome_do_instalador deals with that case before calling.
  if (r.find_first_not_of('.') == std::string::npos) std::replace(r.begin(), r.end(), '.', '_');
  return r;
}

// Takes the last component, accepting both kinds of slash because the manifest may hold a path or
// an address: "pacotes/mercalo 1.5.deb" gives "mercalo_1.5.deb". The result has no separator, so
// it stays directly inside the folder it is joined to.
std::string nome_do_instalador(std::string_view ficheiro) {
  while (!ficheiro.empty() && (ficheiro.back() == '/' || ficheiro.back() == '\\')) ficheiro.remove_suffix(1);
  size_t barra = ficheiro.find_last_of("/\\");
  std::string_view ultimo = barra == std::string_view::npos ? ficheiro : ficheiro.substr(barra + 1);
  if (ultimo.empty() || ultimo == "." || ultimo == "..") return "mercalo-instalador";
  return nome_de_ficheiro_seguro(ultimo);
}

// Passing an empty opener brings back the default, lancar_programa.
void definir_abridor_instalador(AbridorInstalador abridor) {
  auto& g = abridor_guardado();
  std::lock_guard lk(g.m);
  g.abridor = std::move(abridor);
}

// Nothing is written to disk until the digest, the signature and the signed version have all been
// accepted; keep new checks above create_directories.
PacoteDescarregado descarregar_pacote(const ConfigAtualizacao& config, const fs::path& pasta) {
  ManifestoLido lido = ler_manifesto(config.fonte);
  const Manifesto& m = lido.manifesto;
  if (!comparar_versao(m.versao))
    throw erro_msg(std::string("Já tem a versão mais recente (") + agt::kVersaoProduto + ").");
  auto it = m.pacotes.find(std::string(kPlataformaAtualizacao));
  if (it == m.pacotes.end())
    throw erro_msg("A versão " + m.versao + " não tem pacote para este sistema (" +
                   std::string(kPlataformaAtualizacao) + ").");
  const PacoteAtualizacao& pacote = it->second;
  // Without a key nothing tells the producer's packages from anyone else's:
  // the package is not even fetched.
  auto chave = texto_opcional(config.chave_publica);
  if (!chave)
    throw erro_msg(
        "Indique primeiro a chave pública das actualizações: só se instalam pacotes assinados pelo produtor.");
  std::string bytes = obter_recurso(resolver_pacote(lido.base, pacote.ficheiro),
                                    e_endereco_web(lido.base) ? std::string() : lido.base,
                                    pacote.tamanho.value_or(kPacoteMaximo));
  // The digest is taken in lower-case hexadecimal, so the manifest's text is trimmed and
  // lower-cased before comparing: " AB12" would match "ab12".
  const std::string resumo = para_hex(sha256(bytes));
  if (resumo != minusculas_ascii(aparar_unicode(pacote.sha256)))
    throw erro_msg("O pacote descarregado não confere com o SHA-256 do manifesto: actualização recusada.");
  // The digest comes from the same manifest as the file name, so it shows only that the two agree.
  // The signature is what ties the bytes to the stored key.
  if (!texto_opcional(pacote.assinatura))
    throw erro_msg("O pacote não está assinado e esta instalação exige assinatura.");
  // The signed comment names the version the producer signed ("Mercalo
  // 1.5.0"): a package signed for one version is never taken for another.
  const std::string comentario = verificar_assinatura(*chave, *pacote.assinatura, bytes);
  // Takes the last word: in "Mercalo 1.5.0" the last space is at 7, so the text from 8 on,
  // "1.5.0", is kept. With no space, npos + 1 wraps to 0 and the whole comment is used. The view
  // points into `comentario`, which must outlive it.
  const std::string_view assinada = aparar(std::string_view(comentario).substr(comentario.find_last_of(" \t") + 1));
  if (!mesma_versao(assinada, m.versao))
    throw erro_msg("A assinatura é do pacote da versão " + std::string(assinada) + ", não da " + m.versao +
                   " anunciada: actualização recusada.");

  std::error_code ec;
  fs::create_directories(pasta, ec);
  if (ec) throw erro_msg(ec.message());
  fs::path instalador = pasta / nome_do_instalador(pacote.ficheiro);
  try {
    gravar_ficheiro_simples(instalador, bytes);
  } catch (const std::system_error& e) {
    throw erro_msg("Não foi possível gravar " + instalador.string() + ": " + e.code().message());
  }
  try {
    // The digest goes last. If writing stops between the two files, atualizacao_instalar finds no
    // digest, or an older one that does not match the new bytes, and refuses.
    gravar_ficheiro_simples(caminho_resumo(instalador), para_hex(sha256(bytes)));
  } catch (const std::system_error& e) {
    throw erro_msg(e.code().message());
  }
  return {instalador, m.versao};
}

Json atualizacao_descarregar(EstadoApp& estado) {
  exigir_proprio_computador_pacote();
  exigir_permissao(estado, "sistema.atualizacoes");
  ConfigAtualizacao config = config_atualizacao(estado.pasta_dados);
  const fs::path pasta = pasta_atualizacoes(estado);
  // The settings and the folder are read beforehand, so the job run outside works on local values
  // and does not touch `estado`.
  PacoteDescarregado d = estado.bloqueante.correr_fora(ServicoExterno::Actualizacoes, [&] { return descarregar_pacote(config, pasta); });
  Json copia = nullptr;
  // The database is copied only once the package is accepted, so a refused download leaves no copy
  // behind. On a client workstation no copy is made and `copia` stays null.
  if (!posto_cliente(estado)) {
    std::error_code ec;
    fs::create_directories(pasta_copias(estado), ec);
    // The version is text from the manifest, so it is cleaned before it becomes part of a file
    // name: "1.5.0" gives "mercalo-antes-de-1.5.0.db".
    fs::path destino = pasta_copias(estado) / ("mercalo-antes-de-" + nome_de_ficheiro_seguro(d.versao) + ".db");
    copiar_base(estado.pool, destino);
    copia = destino.string();
  }
  return {{"ficheiro", d.instalador.string()}, {"versao", d.versao}, {"copia", copia}};
}

Json atualizacao_instalar(EstadoApp& estado, const rpc::atualizacao::InstalarIn& in) {
  exigir_proprio_computador_pacote();
  exigir_permissao(estado, "sistema.atualizacoes");
  std::error_code ec;
  // canonical resolves links and ".." and fails on a path that does not exist. Both sides need it,
  // or dentro_da_pasta could accept a path that merely begins like the folder but leads elsewhere.
  fs::path pasta = fs::canonical(pasta_atualizacoes(estado), ec);
  if (ec) throw erro_msg("Descarregue primeiro a actualização.");
  fs::path instalador = fs::canonical(in.ficheiro, ec);
  if (ec) throw erro_msg("O instalador já não existe.");
  if (!dentro_da_pasta(pasta, instalador)) throw erro_msg("Instalador inválido.");
  std::string resumo, bytes;
  try {
    resumo = ler_ficheiro_inteiro(caminho_resumo(instalador));
  } catch (const std::system_error&) {
    throw erro_msg("Descarregue de novo a actualização.");
  }
  try {
    bytes = ler_ficheiro_inteiro(instalador);
  } catch (const std::system_error& e) {
    throw erro_msg("Não foi possível ler o instalador: " + e.code().message());
  }
  // Compares the file as it is now with the digest stored at download time; trimming lets the
  // digest file end in a line break.
  if (para_hex(sha256(bytes)) != aparar(resumo))
    throw erro_msg(
        "O instalador foi alterado depois de descarregado: actualização recusada. Descarregue-a de novo.");
  if (int r = abrir_instalador({"xdg-open", instalador.string()}))
    throw erro_msg("Não foi possível abrir o instalador: " + std::string(std::strerror(r)));
  return nullptr;
}

}  // namespace mercalo::servicos

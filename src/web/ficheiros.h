// The front-end files served to the desktop window and to browsers. They come
// from the files embedded in the executable, when a resolver of them has been
// registered, and otherwise (or for a name the embedded files lack) from the
// folder named by MERCALO_WEB_DIR, read afresh at every lookup.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mercalo::web {

// The content-security policy of every page the desktop window loads, and of
// the browser door's files, which stand in for the window: scripts only from
// the application's own files, inline styles, pictures also from data: and
// blob: addresses, the back-end only through the window's bridge or the
// page's own origin, no plug-ins and no forms.
inline constexpr std::string_view kPoliticaJanela =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'self'; "
    "form-action 'none'";

struct EntradaWeb;

struct FicheiroWeb {
  std::string conteudo;
  std::string tipo;  // media type
  // An embedded file as found: its entry of the table, whose brotli stream
  // holds the bytes (`conteudo` is left empty until they are decompressed).
  const EntradaWeb* embutida = nullptr;
};

// The embedded files: a relative name ("index.html", "assets/x.js") to the
// file (its bytes, or its table entry) and its type; none when not embedded.
using LeitorFicheirosWeb = std::function<std::optional<FicheiroWeb>(std::string_view nome)>;
// Registers the embedded files (start-up, once; an empty function removes them).
void registar_ficheiros_embutidos(LeitorFicheirosWeb leitor);
// The reader of the files built into this executable (the brotli table made
// from the front-end at build time), giving the entry, not yet decompressed;
// start-up registers it.
std::optional<FicheiroWeb> ler_ficheiro_embutido(std::string_view nome);

// The file of a relative name (no leading "/", no "..", "\\", NUL, "//" or
// "%"): the embedded one first, then the one in MERCALO_WEB_DIR; none when
// neither has it. An embedded file comes as its entry (`embutida`), with no
// bytes decompressed.
std::optional<FicheiroWeb> procurar_ficheiro_web(std::string_view nome);
// The same with the bytes in `conteudo` (an entry that does not decompress
// to its size is none).
std::optional<FicheiroWeb> servir_ficheiro_web(std::string_view nome);
// The plain bytes of an embedded entry; none when its stream is damaged.
std::optional<std::string> descomprimir_entrada_web(const EntradaWeb& e);

// The content type of a name by its extension (any case); none for an
// extension outside the table.
std::optional<std::string> tipo_mime(std::string_view nome);

// The file at a path of the application ("/", "/index.html", "/assets/x.js")
// for the desktop window and the browser door, found as servir_ficheiro_web
// finds it; a build without the front-end and without MERCALO_WEB_DIR shows
// a small page of its own at "/".
std::optional<FicheiroWeb> ler_ficheiro_web(std::string_view caminho);

}  // namespace mercalo::web

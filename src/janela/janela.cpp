#include "janela/janela.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/erro.h"
#include "core/memoria.h"
#include "core/paragem.h"
#include "core/texto.h"
#include "janela/folhas_impressao.h"
#include "janela/pecas.h"
#include "janela/pecas_guardadas.h"
#include "janela/regresso.h"
#include "janela/valores_js.h"
#include "lib/comandos.h"
#include "state/trabalho_bloqueante.h"
#include "web/ficheiros.h"

namespace mercalo {

namespace {

// The page's side of the bridge (ponte.js, made a string by the build):
// window.mercalo.invocar(cmd, args) answers with a promise of the command's
// value, and window.mercalo.enviarBytes(bytes) sends bytes for a later call.
// A long answer stays here and the page takes it a piece at a time (pecas.h);
// bytes come a piece at a time too.
#include "ponte_janela_js.h"

// The window's own pages. WebKit hands addresses over normalised (scheme and
// host in lower case, the path at least "/"), so the prefix pins the scheme,
// the host and the absence of a port or user name.
constexpr std::string_view kPaginasProprias = "mercalo://app/";

bool pagina_propria(const char* uri) { return uri && std::string_view(uri).starts_with(kPaginasProprias); }

// Text that GLib allocated (as JavaScriptCore hands a string over).
struct LibertarG {
  void operator()(char* p) const { g_free(p); }
};
using TextoG = std::unique_ptr<char, LibertarG>;

// An upload's Base64 as its pieces came, joined only by the call that takes
// it, on a call thread.
using Envio = std::vector<std::string>;

std::string juntar(const Envio& pecas) {
  size_t total = 0;
  for (const auto& p : pecas) total += p.size();
  std::string tudo;
  tudo.reserve(total);
  for (const auto& p : pecas) tudo += p;
  return tudo;
}

struct Janela;
void devolver_memoria(Janela& j);

// Commands come from the page on the GTK main thread, the only thread that
// touches GTK, WebKit or JavaScriptCore. An "rpc" runs on one of the window's
// own call threads; its answer comes back through the main loop.
struct Janela {
  Estado estado;
  GtkWidget* janela = nullptr;
  WebKitWebView* vista = nullptr;
  bool reiniciar = false;
  // Calls handed to the call threads whose answers the page has not had yet
  // (main thread only).
  int por_responder = 0;
  // Armed when the last answer went and no call is left: the memory the
  // calls left free then goes back (main thread only; 0 when not armed).
  guint sossego = 0;
  // The addresses of the files of a drag from another program, read when the
  // drag entered the view, until it is dropped (main thread only).
  GdkDragContext* arrasto = nullptr;
  std::vector<std::string> arrastados;
  gulong gancho_largar = 0;
  // Long printouts read and printed in views of their own, away from the page.
  std::optional<janela::FolhasImpressao> impressoes;
  // The page loaded again, under a notice, when its process ends unasked.
  std::optional<janela::Regresso> regresso;
  // Long answers whose pieces the page has still to take, and the uploads
  // a later call will name (main thread only). All are dropped when a page
  // loads: its predecessor will not come for them.
  janela::PecasGuardadas pecas{{}, std::chrono::steady_clock::now, [this](size_t) { devolver_memoria(*this); }};
  int64_t carga = 0;  // pages loaded so far
  // Set when the main loop has ended: calls still queued are not run.
  std::atomic<bool> fechada = false;
  // Declared last: ended (its threads joined) before the rest of the window.
  std::optional<TrabalhoBloqueante> chamadas;
};

constexpr const char* kJanelaFechada = "A janela fechou.";

// What abandoned pieces leave free in the allocator goes back to the system,
// on a call thread: giving back a few hundred MiB would hold the main thread.
void devolver_memoria(Janela& j) {
  if (!j.fechada && j.chamadas) j.chamadas->enviar(devolver_memoria_do_fio);
}

// What the calls left free goes back once the window has been at rest a
// moment, as the server's does: the allocator keeps it for the next call in
// the arenas of the threads that ran them, and through a day of calls the
// window's process only grew.
gboolean sossegou(gpointer dados) {
  Janela& j = *static_cast<Janela*>(dados);
  j.sossego = 0;
  devolver_memoria(j);
  return G_SOURCE_REMOVE;
}

void desarmar_sossego(Janela& j) {
  if (j.sossego) g_source_remove(std::exchange(j.sossego, 0));
}

void armar_sossego(Janela& j) {
  desarmar_sossego(j);
  j.sossego = g_timeout_add(guint(kSossegoAntesDeDevolver.count()), sossegou, &j);
}

// Every so often the pieces past their age are dropped.
constexpr guint kVarrerPecasSegundos = 10;

gboolean varrer_pecas(gpointer dados) {
  static_cast<Janela*>(dados)->pecas.largar_velhas();
  return G_SOURCE_CONTINUE;
}

using janela::responder_valor;

// A command's answer on its way back to the main thread.
struct Resposta {
  Janela* janela;
  WebKitScriptMessageReply* resposta;
  JSCContext* contexto;  // the message's, held until the answer has gone
  int64_t carga;         // the page that asked
  bool ok;
  std::string texto;  // JSON value (a long one's skeleton), or the error's message as the page shows it
  std::vector<std::string> pecas;  // a long answer's pieces
};

gboolean responder(gpointer dados) {
  std::unique_ptr<Resposta> r(static_cast<Resposta*>(dados));
  Janela& j = *r->janela;
  if (!r->ok) {
    webkit_script_message_reply_return_error_message(r->resposta, r->texto.c_str());
  } else if (r->pecas.empty()) {
    responder_valor(r->contexto, r->resposta, r->texto.c_str());
  } else if (r->carga != j.carga) {
    webkit_script_message_reply_return_error_message(r->resposta, "A página mudou antes da resposta.");
  } else {
    // The page takes the pieces with "rpc.peca"; the answer itself says how to ask.
    const size_t quantas = r->pecas.size();
    const int64_t numero = j.pecas.guardar_resposta(std::move(r->pecas));
    const std::string cabeca = "{\"esqueleto\":" + r->texto + ",\"pecas\":" + std::to_string(quantas) +
                               ",\"resposta\":" + std::to_string(numero) + "}";
    JSCValue* v = jsc_value_new_from_json(r->contexto, cabeca.c_str());
    webkit_script_message_reply_return_value(r->resposta, v);
    g_object_unref(v);
  }
  webkit_script_message_reply_unref(r->resposta);
  g_object_unref(r->contexto);
  if (--j.por_responder == 0) armar_sossego(j);
  return G_SOURCE_REMOVE;
}

// Runs on a call thread: touches neither GTK, WebKit nor JavaScriptCore. A
// long answer is cut into pieces here, away from the thread that draws, from
// its value or from its text as it stands: it is never read back whole.
void executar_chamada(Janela& j, WebKitScriptMessageReply* resposta, JSCContext* contexto, int64_t carga,
                      const std::function<RespostaJson()>& chamada) {
  auto* r = new Resposta{&j, resposta, contexto, carga, false, kJanelaFechada, {}};
  if (!j.fechada) {
    try {
      RespostaJson resposta_da_chamada = chamada();
      const Json* valor = resposta_da_chamada.valor_se_houver();
      std::string texto = valor ? json_compacto(*valor) : std::move(resposta_da_chamada).texto();
      if (texto.size() > janela::kBytesPorPeca) {
        janela::EmPecas partes = valor ? janela::repartir(*valor) : janela::repartir_texto(texto);
        texto = std::move(partes.esqueleto);
        r->pecas = std::move(partes.pecas);
      }
      r->texto = std::move(texto);
      r->ok = true;
    } catch (const Erro& e) {
      r->texto = e.mensagem();
    } catch (const std::exception& e) {
      r->texto = e.what();
    }
  }
  g_idle_add(responder, r);
}

// Hands a call to a call thread; its answer comes back through the main loop.
void enviar_chamada(Janela& j, WebKitScriptMessageReply* resposta, JSCContext* contexto,
                    std::function<RespostaJson()> chamada) {
  webkit_script_message_reply_ref(resposta);
  g_object_ref(contexto);
  j.por_responder++;
  desarmar_sossego(j);
  j.chamadas->enviar([&j, resposta, contexto, carga = j.carga, chamada = std::move(chamada)] {
    executar_chamada(j, resposta, contexto, carga, chamada);
  });
}

const Json* membro(const Json& objeto, const char* chave) {
  return objeto.is_object() && objeto.contains(chave) ? &objeto[chave] : nullptr;
}

// "rpc.peca" {resposta}: the next piece of a long answer (the last one lets the answer go).
void dar_peca(Janela& j, JSCContext* contexto, WebKitScriptMessageReply* resposta, const Json& args) {
  const Json* numero = membro(args, "resposta");
  try {
    if (!numero || !numero->is_number_integer()) throw Erro::msg("O número da resposta tem de ser um número inteiro.");
    responder_valor(contexto, resposta, j.pecas.tirar_peca(numero->get<int64_t>()).c_str());
  } catch (const Erro& e) {
    webkit_script_message_reply_return_error_message(resposta, e.mensagem().c_str());
  }
}

// A member of an object the page sent (null when it is not an object or has
// no such member, or the member is undefined).
struct SoltarJs {
  void operator()(JSCValue* v) const { g_object_unref(v); }
};
using ValorJs = std::unique_ptr<JSCValue, SoltarJs>;

ValorJs membro_js(JSCValue* objeto, const char* nome) {
  if (!objeto || !jsc_value_is_object(objeto) || !jsc_value_object_has_property(objeto, nome)) return nullptr;
  ValorJs v(jsc_value_object_get_property(objeto, nome));
  if (v && jsc_value_is_undefined(v.get())) v.reset();
  return v;
}

TextoG texto_js(JSCValue* v) { return TextoG(v && jsc_value_is_string(v) ? jsc_value_to_string(v) : nullptr); }

// A value the page sent as its JSON text (null for undefined), to be read off
// the main thread; JSON is made only where the value is a JavaScript one.
TextoG json_js(JSCValue* v) { return TextoG(v ? jsc_value_to_json(v, 0) : nullptr); }

// A whole number the page sent, or nullopt.
std::optional<int64_t> inteiro_js(JSCValue* v) {
  if (!v || !jsc_value_is_number(v)) return std::nullopt;
  const double d = jsc_value_to_double(v);
  if (!(d >= -9007199254740991.0 && d <= 9007199254740991.0) || d != double(int64_t(d))) return std::nullopt;
  return int64_t(d);
}

// "envio.juntar" {envio, base64}: a piece of an upload added to it (a new
// upload when `envio` is 0); answers the upload's number. The piece is read
// straight from the page's string, never as a message of JSON: a mebibyte of
// it parsed here held the window's thread.
void juntar_envio(Janela& j, JSCContext* contexto, WebKitScriptMessageReply* resposta, JSCValue* args) {
  try {
    ValorJs envio = membro_js(args, "envio");
    const std::optional<int64_t> numero = inteiro_js(envio.get());
    if (!envio) throw Erro::msg("Peça de envio sem o número do envio.");
    if (!numero) throw Erro::msg("O número do envio tem de ser um número inteiro.");
    TextoG parte = texto_js(membro_js(args, "base64").get());
    if (!parte) throw Erro::msg("Peça de envio sem o texto em base64.");
    const int64_t n = j.pecas.juntar_envio(*numero, parte.get());
    responder_valor(contexto, resposta, std::to_string(n).c_str());
  } catch (const Erro& e) {
    webkit_script_message_reply_return_error_message(resposta, e.mensagem().c_str());
  }
}

// The uploads an "rpc" names in `envios` ({parameter: number}), taken (let
// go here) for the call to put into its parameters; nullopt, with the answer
// given, when one is not here.
std::optional<std::vector<std::pair<std::string, Envio>>> tomar_envios(Janela& j, WebKitScriptMessageReply* resposta,
                                                                        JSCValue* args) {
  std::vector<std::pair<std::string, Envio>> tomados;
  ValorJs envios_js = membro_js(args, "envios");
  if (!envios_js) return tomados;
  Json envios;
  TextoG texto = json_js(envios_js.get());
  try {
    envios = ler_json(texto ? texto.get() : "null");
  } catch (const Erro&) {
    envios = nullptr;
  }
  if (!envios.is_object()) {
    webkit_script_message_reply_return_error_message(resposta, "Comando rpc com envios mal indicados.");
    return std::nullopt;
  }
  try {
    for (const auto& [parametro, numero] : envios.items()) {
      if (!numero.is_number_integer()) throw Erro::msg("O número do envio tem de ser um número inteiro.");
      tomados.emplace_back(parametro, j.pecas.tirar_envio(numero.get<int64_t>()));
    }
  } catch (const Erro& e) {
    webkit_script_message_reply_return_error_message(resposta, e.mensagem().c_str());
    return std::nullopt;
  }
  return tomados;
}

// Files dropped on the window: their local paths go to the page as the event
// "mercalo:ficheiros-largados" on `window` (the screen that takes files
// listens to it). Addresses that are not local files are left out.
void largados_entregues(GObject* vista, GAsyncResult* res, gpointer) {
  GError* erro = nullptr;
  JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(vista), res, &erro);
  if (erro) {
    std::cerr << "A página não recebeu os ficheiros largados: " << erro->message << std::endl;
    g_error_free(erro);
  }
  if (v) g_object_unref(v);
}

void entregar_largados(Janela& j, const std::vector<std::string>& enderecos) {
  if (!pagina_propria(webkit_web_view_get_uri(j.vista))) return;
  Json caminhos = Json::array();
  for (const auto& e : enderecos) {
    if (char* caminho = g_filename_from_uri(e.c_str(), nullptr, nullptr)) {
      if (char* texto = g_filename_to_utf8(caminho, -1, nullptr, nullptr, nullptr)) {
        caminhos.push_back(texto);
        g_free(texto);
      }
      g_free(caminho);
    }
  }
  // JSON is a JavaScript expression: the paths go into the script as a literal.
  const std::string script =
      "window.dispatchEvent(new CustomEvent('mercalo:ficheiros-largados', { detail: " + json_compacto(caminhos) + " }));";
  webkit_web_view_evaluate_javascript(j.vista, script.c_str(), -1, nullptr, nullptr, nullptr, largados_entregues,
                                      nullptr);
}

void esquecer_arrasto(Janela& j) {
  if (j.arrasto) g_object_unref(std::exchange(j.arrasto, nullptr));
  j.arrastados.clear();
}

// The web view reads a drag's data as soon as it enters (its own handler runs
// first); the file list of a drag from another program is kept for the drop.
// Drags that start in the page (its own drag and drop) are the view's alone.
void dados_do_arrasto(GtkWidget*, GdkDragContext* contexto, gint, gint, GtkSelectionData* dados, guint, guint,
                      gpointer dados_janela) {
  Janela& j = *static_cast<Janela*>(dados_janela);
  if (gtk_drag_get_source_widget(contexto) ||
      gtk_selection_data_get_target(dados) != gdk_atom_intern_static_string("text/uri-list"))
    return;
  esquecer_arrasto(j);
  j.arrasto = GDK_DRAG_CONTEXT(g_object_ref(contexto));
  if (char** uris = gtk_selection_data_get_uris(dados)) {
    for (char** u = uris; *u; ++u) j.arrastados.emplace_back(*u);
    g_strfreev(uris);
  }
}

// The view's own "drag-drop" handler ends the signal's emission, so the drop
// is seen from an emission hook, which runs before any handler: the view still
// does its part (the page is not left for the file, see decidir_navegacao).
gboolean largou(GSignalInvocationHint*, guint, const GValue* valores, gpointer dados) {
  Janela& j = *static_cast<Janela*>(dados);
  if (g_value_get_object(&valores[0]) != j.vista || !j.arrasto || g_value_get_object(&valores[1]) != j.arrasto)
    return TRUE;
  std::vector<std::string> enderecos = std::move(j.arrastados);
  esquecer_arrasto(j);
  entregar_largados(j, enderecos);
  return TRUE;
}

void aceitar_largados(Janela& j) {
  g_signal_connect(j.vista, "drag-data-received", G_CALLBACK(dados_do_arrasto), &j);
  j.gancho_largar =
      g_signal_add_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), 0, largou, &j, nullptr);
}

// Tests only: a 10 ms clock of the GTK main loop, whose longest lateness since
// the last "teste.relogio" that command answers (in ms): a page that froze
// while this stayed on time was held in the page's own process, not here.
struct RelogioTeste {
  gint64 antes = 0;  // µs, the last tick
  gint64 maior = 0;  // µs, the longest lateness
};
RelogioTeste relogio_teste;
constexpr guint kTiqueTesteMs = 10;

gboolean tique_teste(gpointer) {
  const gint64 agora = g_get_monotonic_time();
  relogio_teste.maior = std::max(relogio_teste.maior, agora - relogio_teste.antes - gint64(kTiqueTesteMs) * 1000);
  relogio_teste.antes = agora;
  return G_SOURCE_CONTINUE;
}

// The process's VmRSS, in KiB (0 where the system does not tell).
int64_t memoria_residente_kib() {
  std::ifstream estado("/proc/self/status");
  for (std::string linha; std::getline(estado, linha);)
    if (linha.starts_with("VmRSS:")) return std::strtoll(linha.c_str() + 6, nullptr, 10);
  return 0;
}

gboolean mensagem_recebida(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* resposta,
                           gpointer dados) {
  Janela& j = *static_cast<Janela*>(dados);
  JSCContext* contexto = jsc_value_get_context(valor);
  // Only the window's own pages reach the back-end (no other page loads
  // here, see decidir_navegacao; this holds even if one did).
  if (!pagina_propria(webkit_web_view_get_uri(j.vista))) {
    webkit_script_message_reply_return_error_message(resposta, "Comando recusado: a página não é do Mercalo.");
    return TRUE;
  }
  // The message is read a member at a time: a long one (a piece of an
  // upload, a call's long parameters) is never made JSON and parsed here.
  TextoG nome = texto_js(membro_js(valor, "cmd").get());
  const std::string cmd = nome ? nome.get() : "";
  ValorJs args_js = membro_js(valor, "args");

  if (cmd == "rpc") {
    TextoG metodo = texto_js(membro_js(args_js.get(), "method").get());
    ValorJs params_js = membro_js(args_js.get(), "params");
    if (!metodo || !params_js) {
      webkit_script_message_reply_return_error_message(resposta, "Comando rpc sem method ou params.");
      return TRUE;
    }
    if (j.fechada) {  // a message handled while the closed window hands over its last answers
      webkit_script_message_reply_return_error_message(resposta, kJanelaFechada);
      return TRUE;
    }
    auto envios = tomar_envios(j, resposta, args_js.get());
    if (!envios) return TRUE;
    // The parameters are parsed, and the uploads joined into them, on the call thread.
    std::shared_ptr<char> params(json_js(params_js.get()).release(), g_free);
    auto tomados = std::make_shared<std::vector<std::pair<std::string, Envio>>>(std::move(*envios));
    enviar_chamada(j, resposta, contexto, [&j, metodo = std::string(metodo.get()), params, tomados] {
      Json p = ler_json(params ? params.get() : "null");
      if (!tomados->empty() && !p.is_object()) throw Erro::msg("Comando rpc com envios mal indicados.");
      for (auto& [parametro, pecas] : *tomados) p[parametro] = juntar(pecas);
      tomados->clear();
      return comando_rpc(*j.estado, metodo, p);
    });
    return TRUE;
  }
  if (cmd == "envio.juntar") {
    juntar_envio(j, contexto, resposta, args_js.get());
    return TRUE;
  }
  // Tests only: answers with the value it was given, as an "rpc" answers (read on the call thread too).
  if (cmd == "teste.eco" && std::getenv("MERCALO_JANELA_TESTE_JS")) {
    std::shared_ptr<char> valor(json_js(membro_js(args_js.get(), "valor").get()).release(), g_free);
    enviar_chamada(j, resposta, contexto, [valor] { return RespostaJson(valor ? ler_json(valor.get()) : Json()); });
    return TRUE;
  }
  if (cmd.starts_with("impressao.")) {
    const std::optional<int64_t> folha = inteiro_js(membro_js(args_js.get(), "folha").get());
    if (cmd == "impressao.abrir") {
      j.impressoes->abrir(contexto, resposta);
    } else if (cmd == "impressao.mensagem") {
      // The rows' HTML comes beside the message, read straight from the page's string: made JSON
      // here, a mebibyte of it held the window's thread for up to 400 ms.
      TextoG texto = json_js(membro_js(args_js.get(), "mensagem").get());
      TextoG html = texto_js(membro_js(args_js.get(), "html").get());
      j.impressoes->mensagem(folha, texto.get(), html.release(), contexto, resposta);
    } else if (cmd == "impressao.imprimir") {
      j.impressoes->imprimir(folha, contexto, resposta);
    } else if (cmd == "impressao.fechar") {
      j.impressoes->fechar(folha);
      responder_valor(contexto, resposta, "null");
    } else {
      webkit_script_message_reply_return_error_message(resposta, ("Comando desconhecido: " + cmd).c_str());
    }
    return TRUE;
  }
  // Tests only: how many printouts' sheets the window holds.
  if (cmd == "teste.impressoes" && std::getenv("MERCALO_JANELA_TESTE_JS")) {
    responder_valor(contexto, resposta, std::to_string(j.impressoes->abertas()).c_str());
    return TRUE;
  }
  // Tests only: whether the page's view is in the window's own web context (not WebKit's
  // default one, which knows neither the window's pages nor its memory pressure) and every
  // printout's sheet in the page's.
  if (cmd == "teste.contexto" && std::getenv("MERCALO_JANELA_TESTE_JS")) {
    const bool proprio = webkit_web_view_get_context(j.vista) != webkit_web_context_get_default();
    responder_valor(contexto, resposta, proprio && j.impressoes->no_contexto_da_pagina() ? "true" : "false");
    return TRUE;
  }
  // The other commands' arguments are short.
  Json args = Json::object();
  if (args_js) {
    TextoG texto = json_js(args_js.get());
    try {
      args = ler_json(texto ? texto.get() : "null");
    } catch (const Erro& e) {
      webkit_script_message_reply_return_error_message(resposta, e.mensagem().c_str());
      return TRUE;
    }
  }
  if (cmd == "rpc.peca") {
    dar_peca(j, contexto, resposta, args);
    return TRUE;
  }
  // Tests only: the GTK main loop's longest lateness since the last ask, in whole ms.
  if (cmd == "teste.relogio" && std::getenv("MERCALO_JANELA_TESTE_JS")) {
    const gint64 maior = std::exchange(relogio_teste.maior, 0);
    responder_valor(contexto, resposta, std::to_string(maior / 1000).c_str());
    return TRUE;
  }
  // Tests only: the window process's resident memory (KiB), what it keeps for the page, and how
  // many times its free memory was given back.
  if (cmd == "teste.memoria" && std::getenv("MERCALO_JANELA_TESTE_JS")) {
    const Json memoria = {{"residente_kib", memoria_residente_kib()},
                          {"entradas", j.pecas.entradas()},
                          {"bytes", j.pecas.bytes()},
                          {"devolvida", vezes_memoria_devolvida().load()}};
    responder_valor(contexto, resposta, json_compacto(memoria).c_str());
    return TRUE;
  }
  // Tests only: a drop of the given file addresses, as the window's drop hands them over.
  if (cmd == "teste.largar" && std::getenv("MERCALO_JANELA_TESTE_JS")) {
    std::vector<std::string> enderecos;
    if (args.contains("enderecos") && args["enderecos"].is_array())
      for (const auto& e : args["enderecos"])
        if (e.is_string()) enderecos.push_back(e.get<std::string>());
    entregar_largados(j, enderecos);
    responder_valor(contexto, resposta, "null");
    return TRUE;
  }
  // The screen the page opened is ready to take keys: the notice over a page that comes back goes.
  if (cmd == "pagina.pronta") {
    j.regresso->pronta();
    responder_valor(contexto, resposta, "null");
    return TRUE;
  }
  if (cmd == "imprimir") {
    WebKitPrintOperation* op = webkit_print_operation_new(j.vista);
    webkit_print_operation_run_dialog(op, GTK_WINDOW(j.janela));
    g_object_unref(op);
    responder_valor(contexto, resposta, "null");
    return TRUE;
  }
  if (cmd == "reiniciar") {
    // The window closes first (its calls finished), then the program starts again.
    responder_valor(contexto, resposta, "null");
    j.reiniciar = true;
    gtk_main_quit();
    return TRUE;
  }
  webkit_script_message_reply_return_error_message(resposta, ("Comando desconhecido: " + cmd).c_str());
  return TRUE;
}

// A page that starts to load has none of its predecessor's long answers or uploads.
void pagina_a_carregar(WebKitWebView*, WebKitLoadEvent evento, gpointer dados) {
  if (evento != WEBKIT_LOAD_STARTED) return;
  Janela& j = *static_cast<Janela*>(dados);
  j.carga++;
  j.pecas.largar_tudo();
}

// The view stays on the window's own pages: any other address is refused as
// a page, as a frame and as a new window, so that no foreign page ever holds
// the bridge. A web link that the user clicked opens in the user's browser.
gboolean decidir_navegacao(WebKitWebView*, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo, gpointer) {
  if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && tipo != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* accao =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accao));
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && pagina_propria(uri)) {
    webkit_policy_decision_use(decisao);
    return TRUE;
  }
  webkit_policy_decision_ignore(decisao);
  const std::string_view endereco = uri ? uri : "";
  if ((endereco.starts_with("http://") || endereco.starts_with("https://")) &&
      webkit_navigation_action_get_navigation_type(accao) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(accao)) {
    try {
      abrir_navegador(std::string(endereco));
    } catch (const Erro& e) {
      std::cerr << e.mensagem() << std::endl;
    }
  }
  return TRUE;
}

// mercalo://app/<path> serves the embedded front-end.
void servir(WebKitURISchemeRequest* pedido, gpointer) {
  std::string caminho = webkit_uri_scheme_request_get_path(pedido);
  if (caminho.empty()) caminho = "/";
  auto f = web::ler_ficheiro_web(caminho);
  if (!f) {
    GError* erro = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Não encontrado.");
    webkit_uri_scheme_request_finish_error(pedido, erro);
    g_error_free(erro);
    return;
  }
  auto* bytes = g_bytes_new(f->conteudo.data(), f->conteudo.size());
  GInputStream* fluxo = g_memory_input_stream_new_from_bytes(bytes);
  std::string tipo = f->tipo.substr(0, f->tipo.find(';'));
  WebKitURISchemeResponse* resposta = webkit_uri_scheme_response_new(fluxo, gint64(f->conteudo.size()));
  webkit_uri_scheme_response_set_content_type(resposta, tipo.c_str());
  SoupMessageHeaders* cabecalhos = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(cabecalhos, "Content-Security-Policy", std::string(web::kPoliticaJanela).c_str());
  webkit_uri_scheme_response_set_http_headers(resposta, cabecalhos);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(pedido, resposta);
  g_object_unref(resposta);
  g_object_unref(fluxo);
  g_bytes_unref(bytes);
}

// Tests only: MERCALO_JANELA_TESTE_JS holds the body of an async function run
// once the page has loaded; its value goes to the standard output and the
// window closes.
void resultado_teste(GObject* vista, GAsyncResult* res, gpointer) {
  GError* erro = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(vista), res, &erro);
  if (erro) {
    std::cout << "ERRO: " << erro->message << std::endl;
    g_error_free(erro);
  } else {
    char* t = jsc_value_to_string(v);
    std::cout << "RESULTADO: " << t << std::endl;
    g_free(t);
    g_object_unref(v);
  }
  gtk_main_quit();
}

void carregou(WebKitWebView* vista, WebKitLoadEvent evento, gpointer) {
  if (evento != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(vista, std::getenv("MERCALO_JANELA_TESTE_JS"), -1, nullptr, nullptr,
                                                 nullptr, nullptr, resultado_teste, nullptr);
}

// Without MERCALO_JANELA_TESTE_JS nothing of the above is switched on. With
// it, the page's console is also written to the standard error stream.
// Tests only, too: MERCALO_JANELA_SONDA holds a script put into every page of
// the window after the document has loaded (a probe that writes what the
// page shows to the console, for a test that drives the window from outside
// with the keyboard and mouse); the window then runs as ever.
void preparar_teste(WebKitWebView* vista, const char* const* paginas) {
  const char* sonda = std::getenv("MERCALO_JANELA_SONDA");
  const bool teste = std::getenv("MERCALO_JANELA_TESTE_JS");
  if (!teste && !sonda) return;
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(vista), TRUE);
  if (teste) {
    g_signal_connect(vista, "load-changed", G_CALLBACK(carregou), nullptr);
    relogio_teste.antes = g_get_monotonic_time();
    g_timeout_add(kTiqueTesteMs, tique_teste, nullptr);
  }
  if (sonda) {
    WebKitUserScript* script = webkit_user_script_new(sonda, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, paginas, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(vista), script);
    webkit_user_script_unref(script);
  }
}

// The window's first size, 1366x820, and the least it takes, 1024x680 (the
// smallest screen the pages are laid out for), each never more than the work
// area of the screen it opens on (a small screen's would cut off the bottom
// of the page). The least size is declared to the window system, which then
// refuses a resize below it.
void tamanho_inicial(GtkWindow* janela) {
  GdkGeometry minimo{};
  int largura = 1366, altura = 820;
  minimo.min_width = 1024;
  minimo.min_height = 680;
  GdkDisplay* ecra = gdk_display_get_default();
  GdkMonitor* monitor = ecra ? gdk_display_get_primary_monitor(ecra) : nullptr;
  if (!monitor && ecra && gdk_display_get_n_monitors(ecra) > 0) monitor = gdk_display_get_monitor(ecra, 0);
  if (monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    if (area.width > 0) {
      largura = std::min(largura, area.width);
      minimo.min_width = std::min(minimo.min_width, area.width);
    }
    if (area.height > 0) {
      altura = std::min(altura, area.height);
      minimo.min_height = std::min(minimo.min_height, area.height);
    }
  }
  gtk_window_set_default_size(janela, largura, altura);
  gtk_window_set_geometry_hints(janela, nullptr, &minimo, GDK_HINT_MIN_SIZE);
}

// What the page no longer uses (its script engine's garbage, its caches)
// WebKit gives back only when it feels the pressure of the memory its page
// process uses; by default it feels it past a third of the machine's memory
// (of at most 3 GB), so through a cashier's day that process only grew (past
// 800 MB, never given back). The window's views are made in a context of its
// own that feels it early: WebKit looks at the page process's own memory
// (what it wrote, not the libraries it shares: some 100 MB on a day's
// screens), gives back what it can spare past 80 MB and all it can past
// 112 MB (at 140 MB the process still rose all day, a megabyte a minute, in
// what WebKit keeps of its own). It never ends the process for it: a
// cashier's sale would go with it.
// It looks every 30 s, WebKit's own pace, not every few seconds: giving back
// all it can is done on the page's thread (compiled code thrown away, a
// collection of the whole heap, the allocators trimmed), and a shop whose
// lists are long (a stock map of 100,000 articles) is past 112 MB for as long
// as such a list is open, so every few seconds the page stopped for it in the
// middle of a scroll or a print (the 10 ms clock late 90-176 ms instead of
// 40-60). A day's rise between two looks is a few megabytes.
// Its data folders are the default context's.
constexpr guint kMemoriaPaginaMb = 400;
constexpr double kPressaoBranda = 0.20;
constexpr double kPressaoForte = 0.28;
constexpr double kPressaoSegundos = 30;

WebKitWebContext* contexto_da_janela() {
  WebKitMemoryPressureSettings* pressao = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressao, kMemoriaPaginaMb);
  webkit_memory_pressure_settings_set_conservative_threshold(pressao, kPressaoBranda);
  webkit_memory_pressure_settings_set_strict_threshold(pressao, kPressaoForte);
  webkit_memory_pressure_settings_set_kill_threshold(pressao, 0);
  webkit_memory_pressure_settings_set_poll_interval(pressao, kPressaoSegundos);
  auto* contexto = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressao, nullptr));
  webkit_memory_pressure_settings_free(pressao);
  // The page and its sheets are the window's own, loaded once from the
  // program itself: WebKit's caches of what was loaded and of the pages left
  // behind would only hold memory.
  webkit_web_context_set_cache_model(contexto, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return contexto;
}

// SIGTERM and SIGINT end the main loop, and with it the window in order, as a
// close does (see the end of mercalo_executar_janela).
gboolean parar(gpointer) {
  if (gtk_main_level() > 0) gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

void janela_destruida(GtkWidget*, gpointer dados) {
  static_cast<Janela*>(dados)->janela = nullptr;
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace

}  // namespace mercalo

bool mercalo_executar_janela(mercalo::Estado estado, int* estado_saida) {
  using namespace mercalo;
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // The window's calls write long answers as the server's do, and its pieces
  // come and go by the hundred MiB: the allocator's limits are the server's.
  preparar_memoria_para_respostas();
  Janela j{std::move(estado)};
  j.chamadas.emplace(std::max(4u, std::thread::hardware_concurrency()));

  WebKitWebContext* contexto = contexto_da_janela();
  webkit_web_context_register_uri_scheme(contexto, "mercalo", servir, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(contexto), "mercalo");

  WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(conteudo, "mercalo", nullptr);
  g_signal_connect(conteudo, "script-message-with-reply-received::mercalo", G_CALLBACK(mensagem_recebida), &j);
  // The page's side of the bridge goes into the window's own pages only.
  const char* const paginas[] = {"mercalo://app/*", nullptr};
  WebKitUserScript* ponte = webkit_user_script_new(kPonte, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, paginas, nullptr);
  webkit_user_content_manager_add_script(conteudo, ponte);
  webkit_user_script_unref(ponte);

  j.vista = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto, "user-content-manager", conteudo, nullptr));
  g_object_unref(conteudo);  // the view holds it
  // The page is drawn without GL: where OpenGL is Mesa's software renderer
  // (virtual displays, machines without a graphics driver) the page's
  // compositor thread brought the page process down.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(j.vista),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  preparar_teste(j.vista, paginas);
  g_signal_connect(j.vista, "decide-policy", G_CALLBACK(decidir_navegacao), nullptr);
  g_signal_connect(j.vista, "load-changed", G_CALLBACK(pagina_a_carregar), &j);
  aceitar_largados(j);

  j.janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(j.janela), "Mercalo");
  tamanho_inicial(GTK_WINDOW(j.janela));
  // A page whose process ends loads again under a notice (regresso.h).
  j.regresso.emplace(GTK_WINDOW(j.janela), j.vista);
  g_signal_connect(j.janela, "destroy", G_CALLBACK(janela_destruida), &j);
  j.impressoes.emplace(GTK_WINDOW(j.janela), j.vista);
  webkit_web_view_load_uri(j.vista, std::string(kPaginasProprias).c_str());
  gtk_widget_show_all(j.janela);
  const guint varredura = g_timeout_add_seconds(kVarrerPecasSegundos, varrer_pecas, &j);
  const guint paragem = g_unix_signal_add(SIGTERM, parar, nullptr);
  const guint interrupcao = g_unix_signal_add(SIGINT, parar, nullptr);
  gtk_main();

  // No call thread outlives the window: calls still queued are dropped, the
  // running ones finish (those waiting on an outside service are cut), and
  // their answers are handed over before the page goes. A stop signal that
  // comes now finds the window already closing.
  iniciar_paragem();
  j.fechada = true;
  j.chamadas.reset();
  while (j.por_responder > 0) g_main_context_iteration(nullptr, TRUE);
  desarmar_sossego(j);
  g_signal_remove_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), j.gancho_largar);
  esquecer_arrasto(j);
  j.impressoes.reset();
  if (j.janela) gtk_widget_destroy(std::exchange(j.janela, nullptr));
  j.regresso.reset();
  g_object_unref(contexto);
  g_source_remove(varredura);
  g_source_remove(paragem);
  g_source_remove(interrupcao);
  if (j.reiniciar) reiniciar_aplicacao();
  *estado_saida = 0;
  return true;
}

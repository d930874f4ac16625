#include "janela/janela.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "core/erro.h"
#include "core/texto.h"
#include "lib/comandos.h"
#include "web/ficheiros.h"

namespace mercalo {

namespace {

// The page's side of the bridge: window.mercalo.invocar(cmd, args) answers
// with a promise of the command's value.
constexpr const char* kPonte = R"js(
window.mercalo = {
  invocar(cmd, args) {
    return window.webkit.messageHandlers.mercalo.postMessage({ cmd: cmd, args: args || {} });
  },
};
)js";

// The window's own pages. WebKit hands addresses over normalised (scheme and
// host in lower case, the path at least "/"), so the prefix pins the scheme,
// the host and the absence of a port or user name.
constexpr std::string_view kPaginasProprias = "mercalo://app/";

bool pagina_propria(const char* uri) { return uri && std::string_view(uri).starts_with(kPaginasProprias); }

struct Janela {
  Estado estado;
  GtkWidget* janela = nullptr;
  WebKitWebView* vista = nullptr;
};

Janela* g_janela = nullptr;

// A command's answer travels back to the main thread, where the page lives.
struct Resposta {
  WebKitScriptMessageReply* resposta;
  bool ok;
  std::string texto;  // JSON value, or the error's message
};

gboolean responder(gpointer dados) {
  auto* r = static_cast<Resposta*>(dados);
  if (r->ok) {
    JSCContext* ctx = jsc_context_new();
    JSCValue* v = jsc_value_new_from_json(ctx, r->texto.c_str());
    webkit_script_message_reply_return_value(r->resposta, v);
    g_object_unref(v);
    g_object_unref(ctx);
  } else {
    webkit_script_message_reply_return_error_message(r->resposta, r->texto.c_str());
  }
  webkit_script_message_reply_unref(r->resposta);
  delete r;
  return G_SOURCE_REMOVE;
}

gboolean mensagem_recebida(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* resposta,
                           gpointer) {
  // Only the window's own pages reach the back-end (no other page loads
  // here, see decidir_navegacao; this holds even if one did).
  if (!pagina_propria(webkit_web_view_get_uri(g_janela->vista))) {
    webkit_script_message_reply_return_error_message(resposta, "Comando recusado: a página não é do Mercalo.");
    return TRUE;
  }
  char* texto = jsc_value_to_json(valor, 0);
  Json msg;
  try {
    msg = ler_json(texto ? texto : "null");
  } catch (const Erro& e) {
    g_free(texto);
    webkit_script_message_reply_return_error_message(resposta, e.mensagem().c_str());
    return TRUE;
  }
  g_free(texto);
  std::string cmd = msg.is_object() && msg["cmd"].is_string() ? msg["cmd"].get<std::string>() : "";
  Json args = msg.is_object() && msg.contains("args") ? msg["args"] : Json::object();

  if (cmd == "rpc") {
    if (!args.is_object() || !args.contains("method") || !args["method"].is_string() || !args.contains("params")) {
      webkit_script_message_reply_return_error_message(resposta, "Comando rpc sem method ou params.");
      return TRUE;
    }
    webkit_script_message_reply_ref(resposta);
    Estado estado = g_janela->estado;
    std::thread([estado, resposta, args] {
      auto* r = new Resposta{resposta, true, {}};
      try {
        r->texto = json_compacto(comando_rpc(*estado, args["method"].get<std::string>(), args["params"]));
      } catch (const Erro& e) {
        r->ok = false;
        r->texto = json_compacto(Json(e.mensagem()));
      } catch (const std::exception& e) {
        r->ok = false;
        r->texto = json_compacto(Json(std::string(e.what())));
      }
      g_idle_add(responder, r);
    }).detach();
    return TRUE;
  }
  if (cmd == "imprimir") {
    WebKitPrintOperation* op = webkit_print_operation_new(g_janela->vista);
    webkit_print_operation_run_dialog(op, GTK_WINDOW(g_janela->janela));
    g_object_unref(op);
    JSCContext* ctx = jsc_context_new();
    JSCValue* nulo = jsc_value_new_null(ctx);
    webkit_script_message_reply_return_value(resposta, nulo);
    g_object_unref(nulo);
    g_object_unref(ctx);
    return TRUE;
  }
  if (cmd == "reiniciar") reiniciar_aplicacao();
  webkit_script_message_reply_return_error_message(resposta, ("Comando desconhecido: " + cmd).c_str());
  return TRUE;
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
  const char* teste = std::getenv("MERCALO_JANELA_TESTE_JS");
  if (evento != WEBKIT_LOAD_FINISHED || !teste) return;
  webkit_web_view_call_async_javascript_function(vista, teste, -1, nullptr, nullptr, nullptr, nullptr,
                                                 resultado_teste, nullptr);
}

}  // namespace

std::optional<int> executar_janela(Estado estado) {
  if (!gtk_init_check(nullptr, nullptr)) return std::nullopt;
  Janela j{std::move(estado)};
  g_janela = &j;

  WebKitWebContext* contexto = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(contexto, "mercalo", servir, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(contexto), "mercalo");

  WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(conteudo, "mercalo", nullptr);
  g_signal_connect(conteudo, "script-message-with-reply-received::mercalo", G_CALLBACK(mensagem_recebida), nullptr);
  // The page's side of the bridge goes into the window's own pages only.
  const char* const paginas[] = {"mercalo://app/*", nullptr};
  WebKitUserScript* ponte = webkit_user_script_new(kPonte, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, paginas, nullptr);
  webkit_user_content_manager_add_script(conteudo, ponte);
  webkit_user_script_unref(ponte);

  j.vista = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", conteudo, nullptr));
  g_signal_connect(j.vista, "load-changed", G_CALLBACK(carregou), nullptr);
  g_signal_connect(j.vista, "decide-policy", G_CALLBACK(decidir_navegacao), nullptr);

  j.janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(j.janela), "Mercalo");
  gtk_window_set_default_size(GTK_WINDOW(j.janela), 1280, 800);
  gtk_container_add(GTK_CONTAINER(j.janela), GTK_WIDGET(j.vista));
  g_signal_connect(j.janela, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(j.vista, std::string(kPaginasProprias).c_str());
  gtk_widget_show_all(j.janela);
  gtk_main();
  g_janela = nullptr;
  return 0;
}

}  // namespace mercalo

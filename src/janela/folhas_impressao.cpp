#include "janela/folhas_impressao.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "janela/valores_js.h"

namespace mercalo::janela {

namespace {

// The one page a sheet's view shows (the front-end's file, served by the window's scheme).
constexpr std::string_view kPaginaFolha = "mercalo://app/impressao.html";
constexpr const char* kFolhaRetirada = "A folha de impressão já não está na janela.";
// The sheet's page told a message (`m`, with `html` beside it when it has rows).
constexpr const char* kFalarComAFolha =
    "const x = JSON.parse(m); if (typeof html === 'string') x.html = html; return impressaoNaJanela(x);";
constexpr const char* kSemResposta = "A folha de impressão deixou de responder. Tente imprimir de novo.";

// The view of a sheet leaves its page for nothing else, and opens no window.
gboolean decidir_folha(WebKitWebView*, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo, gpointer) {
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* accao =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accao));
    if (uri && uri == kPaginaFolha) {
      webkit_policy_decision_use(decisao);
      return TRUE;
    }
  }
  webkit_policy_decision_ignore(decisao);
  return TRUE;
}

}  // namespace

// A message of the page waiting for its answer: answered once, and with
// kFolhaRetirada when it is let go unanswered.
class Pendente {
 public:
  Pendente() = default;
  Pendente(JSCContext* contexto, WebKitScriptMessageReply* resposta)
      : contexto_(JSC_CONTEXT(g_object_ref(contexto))), resposta_(webkit_script_message_reply_ref(resposta)) {}
  Pendente(Pendente&& o) noexcept
      : contexto_(std::exchange(o.contexto_, nullptr)), resposta_(std::exchange(o.resposta_, nullptr)) {}
  Pendente& operator=(Pendente&& o) noexcept {
    if (this != &o) {
      falhar(kFolhaRetirada);
      contexto_ = std::exchange(o.contexto_, nullptr);
      resposta_ = std::exchange(o.resposta_, nullptr);
    }
    return *this;
  }
  Pendente(const Pendente&) = delete;
  Pendente& operator=(const Pendente&) = delete;
  ~Pendente() { falhar(kFolhaRetirada); }

  void responder(const char* json) {
    if (!resposta_) return;
    responder_valor(contexto_, resposta_, json);
    soltar();
  }
  void falhar(const char* mensagem) {
    if (!resposta_) return;
    webkit_script_message_reply_return_error_message(resposta_, mensagem);
    soltar();
  }

 private:
  void soltar() {
    webkit_script_message_reply_unref(std::exchange(resposta_, nullptr));
    g_object_unref(std::exchange(contexto_, nullptr));
  }
  JSCContext* contexto_ = nullptr;
  WebKitScriptMessageReply* resposta_ = nullptr;
};

namespace {

// The answer of the sheet's page to a message, handed to the page that sent it.
void respondeu_folha(GObject* vista, GAsyncResult* res, gpointer dados) {
  std::unique_ptr<Pendente> pendente(static_cast<Pendente*>(dados));
  GError* erro = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(vista), res, &erro);
  if (!v) {
    pendente->falhar(g_error_matches(erro, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? kFolhaRetirada : kSemResposta);
    g_clear_error(&erro);
    return;
  }
  char* json = jsc_value_to_json(v, 0);
  pendente->responder(json ? json : "null");
  g_free(json);
  g_object_unref(v);
}

}  // namespace

struct FolhasImpressao::Folha {
  FolhasImpressao* folhas;
  int64_t numero;
  GtkWidget* fora = nullptr;  // the offscreen window that holds the view
  WebKitWebView* vista = nullptr;
  GCancellable* cancelar = g_cancellable_new();  // the messages still on their way to the sheet's page
  Pendente aberta;                               // "abrir", until the page has loaded
  WebKitPrintOperation* impressao = nullptr;
  Pendente impressa;  // "imprimir", until printed or given up
  bool a_imprimir = false;
  bool retirar = false;

  Folha(FolhasImpressao* f, int64_t n) : folhas(f), numero(n) {}
  Folha(const Folha&) = delete;
  Folha& operator=(const Folha&) = delete;
  ~Folha() {
    g_cancellable_cancel(cancelar);
    if (impressao) {
      g_signal_handlers_disconnect_by_data(impressao, this);
      g_object_unref(impressao);
    }
    g_signal_handlers_disconnect_by_data(vista, this);
    gtk_widget_destroy(fora);  // the view with it, and its web process
    g_object_unref(cancelar);
  }

  // The print is done with (printed, failed or the dialog given up): the sheet goes.
  void impressa_acabou() {
    impressa.responder("null");
    a_imprimir = false;
    folhas->retirar_depois(*this);
  }

  static void carregou(WebKitWebView*, WebKitLoadEvent evento, gpointer dados) {
    auto& f = *static_cast<Folha*>(dados);
    if (evento == WEBKIT_LOAD_FINISHED) f.aberta.responder(std::to_string(f.numero).c_str());
  }
  static gboolean nao_carregou(WebKitWebView*, WebKitLoadEvent, char*, GError* erro, gpointer dados) {
    auto& f = *static_cast<Folha*>(dados);
    f.aberta.falhar(("A folha de impressão não abriu: " + std::string(erro->message)).c_str());
    f.folhas->retirar_depois(f);
    return FALSE;
  }
  static void processo_terminou(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer dados) {
    auto& f = *static_cast<Folha*>(dados);
    f.aberta.falhar(kSemResposta);
    f.impressa.falhar(kSemResposta);
    f.a_imprimir = false;
    f.folhas->retirar_depois(f);
  }
  static void impressao_falhou(WebKitPrintOperation*, GError* erro, gpointer dados) {
    auto& f = *static_cast<Folha*>(dados);
    f.impressa.falhar(("A impressão falhou: " + std::string(erro ? erro->message : "")).c_str());
  }
  static void impressao_terminou(WebKitPrintOperation*, gpointer dados) { static_cast<Folha*>(dados)->impressa_acabou(); }
};

FolhasImpressao::FolhasImpressao(GtkWindow* dono, WebKitWebView* pagina) : dono_(dono), pagina_(pagina) {
  gancho_carga_ = g_signal_connect(pagina_, "load-changed", G_CALLBACK(pagina_a_carregar), this);
}

FolhasImpressao::~FolhasImpressao() {
  g_signal_handler_disconnect(pagina_, gancho_carga_);
  if (limpeza_) g_source_remove(limpeza_);
  folhas_.clear();
}

void FolhasImpressao::pagina_a_carregar(WebKitWebView*, WebKitLoadEvent evento, gpointer dados) {
  if (evento == WEBKIT_LOAD_STARTED) static_cast<FolhasImpressao*>(dados)->fechar_todas();
}

void FolhasImpressao::abrir(JSCContext* contexto, WebKitScriptMessageReply* resposta) {
  const int64_t numero = ++ultima_;
  auto& f = *folhas_.emplace(numero, std::make_unique<Folha>(this, numero)).first->second;
  f.aberta = Pendente(contexto, resposta);
  // No view related to the page's: WebKit gives this one a web process of its own.
  WebKitSettings* definicoes = webkit_settings_new();
  // Drawn without GL, as the page is (see the window's own view).
  webkit_settings_set_hardware_acceleration_policy(definicoes, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  f.vista = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(pagina_), "settings", definicoes, nullptr));
  g_object_unref(definicoes);
  g_signal_connect(f.vista, "decide-policy", G_CALLBACK(decidir_folha), nullptr);
  g_signal_connect(f.vista, "load-changed", G_CALLBACK(Folha::carregou), &f);
  g_signal_connect(f.vista, "load-failed", G_CALLBACK(Folha::nao_carregou), &f);
  g_signal_connect(f.vista, "web-process-terminated", G_CALLBACK(Folha::processo_terminou), &f);
  // Never on the screen: a window off it gives the view a size and a place to lay the sheet out.
  f.fora = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(f.fora), 800, 600);
  gtk_container_add(GTK_CONTAINER(f.fora), GTK_WIDGET(f.vista));
  gtk_widget_show_all(f.fora);
  webkit_web_view_load_uri(f.vista, std::string(kPaginaFolha).c_str());
}

bool FolhasImpressao::no_contexto_da_pagina() const {
  WebKitWebContext* da_pagina = webkit_web_view_get_context(pagina_);
  return std::all_of(folhas_.begin(), folhas_.end(),
                     [&](const auto& f) { return f.second->vista && webkit_web_view_get_context(f.second->vista) == da_pagina; });
}

FolhasImpressao::Folha* FolhasImpressao::achar(std::optional<int64_t> folha, WebKitScriptMessageReply* resposta) {
  auto it = folha ? folhas_.find(*folha) : folhas_.end();
  if (it == folhas_.end() || it->second->retirar) {
    webkit_script_message_reply_return_error_message(resposta, kFolhaRetirada);
    return nullptr;
  }
  return it->second.get();
}

void FolhasImpressao::mensagem(std::optional<int64_t> folha, const char* json, char* html, JSCContext* contexto,
                               WebKitScriptMessageReply* resposta) {
  std::unique_ptr<char, decltype(&g_free)> html_tomado(html, g_free);
  Folha* f = achar(folha, resposta);
  if (!f) return;
  if (!json) {
    webkit_script_message_reply_return_error_message(resposta, "Mensagem para a folha de impressão em falta.");
    return;
  }
  // The message goes as its JSON text and the rows as they came, read by the sheet's page: the
  // window never parses them, nor copies them again.
  GVariantDict argumentos;
  g_variant_dict_init(&argumentos, nullptr);
  g_variant_dict_insert_value(&argumentos, "m", g_variant_new_string(json));
  if (html_tomado) g_variant_dict_insert_value(&argumentos, "html", g_variant_new_take_string(html_tomado.release()));
  // Held here until the call has it, whether WebKit takes the floating reference or adds its own.
  GVariant* variante = g_variant_ref_sink(g_variant_dict_end(&argumentos));
  webkit_web_view_call_async_javascript_function(f->vista, kFalarComAFolha, -1, variante,
                                                 nullptr, nullptr, f->cancelar, respondeu_folha,
                                                 new Pendente(contexto, resposta));
  g_variant_unref(variante);
}

void FolhasImpressao::imprimir(std::optional<int64_t> folha, JSCContext* contexto,
                               WebKitScriptMessageReply* resposta) {
  Folha* f = achar(folha, resposta);
  if (!f) return;
  if (f->impressao) {
    webkit_script_message_reply_return_error_message(resposta, "A folha de impressão já foi impressa.");
    return;
  }
  f->impressa = Pendente(contexto, resposta);
  f->a_imprimir = true;
  f->impressao = webkit_print_operation_new(f->vista);
  g_signal_connect(f->impressao, "failed", G_CALLBACK(Folha::impressao_falhou), f);
  g_signal_connect(f->impressao, "finished", G_CALLBACK(Folha::impressao_terminou), f);
  // Tests only: the sheet printed to this PDF file, with no dialog.
  const char* pdf = std::getenv("MERCALO_JANELA_TESTE_JS") ? std::getenv("MERCALO_JANELA_TESTE_PDF") : nullptr;
  if (pdf) {
    GtkPrintSettings* definicoes = gtk_print_settings_new();
    gtk_print_settings_set_printer(definicoes, "Print to File");
    gtk_print_settings_set(definicoes, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    char* uri = g_filename_to_uri(pdf, nullptr, nullptr);
    gtk_print_settings_set(definicoes, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    webkit_print_operation_set_print_settings(f->impressao, definicoes);
    g_object_unref(definicoes);
    webkit_print_operation_print(f->impressao);
    return;
  }
  // The dialog's own loop runs meanwhile: the page goes on, and the sheet is not taken away under it.
  if (webkit_print_operation_run_dialog(f->impressao, dono_) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL)
    f->impressa_acabou();
}

void FolhasImpressao::fechar(std::optional<int64_t> folha) {
  auto it = folha ? folhas_.find(*folha) : folhas_.end();
  if (it != folhas_.end()) retirar_depois(*it->second);
}

void FolhasImpressao::fechar_todas() {
  for (auto& [numero, f] : folhas_) retirar_depois(*f);
}

// Sheets go from the main loop, never inside a signal of their own view.
void FolhasImpressao::retirar_depois(Folha& f) {
  f.retirar = true;
  if (!limpeza_) limpeza_ = g_idle_add(limpar, this);
}

gboolean FolhasImpressao::limpar(gpointer dados) {
  auto& folhas = *static_cast<FolhasImpressao*>(dados);
  folhas.limpeza_ = 0;
  // One that prints goes once printed.
  std::erase_if(folhas.folhas_, [](const auto& par) { return par.second->retirar && !par.second->a_imprimir; });
  return G_SOURCE_REMOVE;
}

}  // namespace mercalo::janela

#include "janela/regresso.h"

#include <iostream>
#include <string>
#include <utility>

namespace mercalo::janela {

namespace {

constexpr const char* kEstilo = R"css(
.mercalo-regresso { background-color: rgba(12, 23, 21, 0.82); }
.mercalo-regresso .titulo { color: #ffffff; font-size: 24px; font-weight: bold; }
.mercalo-regresso .teclas { color: #f0b54f; font-size: 16px; font-weight: bold; }
)css";

constexpr const char* kTeclasNaoContam = "As teclas premidas agora não contam.";
const std::string kPaginaNaoDissePronta = "A página não disse que está pronta ao fim de " +
                                 std::to_string(Regresso::kLimiteSegundos) +
                                 " s: as teclas e os cliques voltam a chegar-lhe.";

GtkWidget* linha(const char* texto, const char* classe) {
  GtkWidget* l = gtk_label_new(texto);
  gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
  gtk_label_set_justify(GTK_LABEL(l), GTK_JUSTIFY_CENTER);
  gtk_style_context_add_class(gtk_widget_get_style_context(l), classe);
  return l;
}

// A line of the window's own on the standard error stream, written at once: the page's process
// writes its console there too, and a line written in pieces may have one of its lines in between.
void dizer_linha(const std::string& linha) {
  std::cerr << linha + "\n" << std::flush;
}

std::string sobre_as_recusadas(int quantas, const std::string& ultima) {
  if (quantas == 1) return "A tecla " + ultima + " não contou: prima-a de novo quando a página voltar.";
  return std::to_string(quantas) + " teclas não contaram (a última: " + ultima +
         "): prima-as de novo quando a página voltar.";
}

}  // namespace

Regresso::Regresso(GtkWindow* janela, WebKitWebView* vista)
    : janela_(GTK_WINDOW(g_object_ref(janela))), vista_(WEBKIT_WEB_VIEW(g_object_ref(vista))) {
  GtkCssProvider* estilo = gtk_css_provider_new();
  gtk_css_provider_load_from_data(estilo, kEstilo, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(GTK_WIDGET(janela)), GTK_STYLE_PROVIDER(estilo),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(estilo);

  // The cover takes the pointer's presses itself (an event box of its own above the view).
  aviso_ = gtk_event_box_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(aviso_), "mercalo-regresso");
  GtkWidget* caixa = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
  gtk_widget_set_halign(caixa, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(caixa, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(caixa, 32);
  gtk_widget_set_margin_end(caixa, 32);
  gtk_container_add(GTK_CONTAINER(caixa), linha("A página está a voltar a abrir…", "titulo"));
  GtkWidget* teclas = linha(kTeclasNaoContam, "teclas");
  teclas_ = GTK_LABEL(teclas);
  gtk_container_add(GTK_CONTAINER(caixa), teclas);
  GtkWidget* demora = linha(kPaginaNaoDissePronta.c_str(), "teclas");
  demora_ = GTK_LABEL(demora);
  gtk_container_add(GTK_CONTAINER(caixa), demora);
  gtk_container_add(GTK_CONTAINER(aviso_), caixa);
  gtk_widget_show_all(aviso_);
  gtk_widget_hide(demora);
  gtk_widget_hide(aviso_);
  gtk_widget_set_no_show_all(aviso_, TRUE);

  GtkWidget* sobreposicao = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(sobreposicao), GTK_WIDGET(vista));
  gtk_overlay_add_overlay(GTK_OVERLAY(sobreposicao), aviso_);
  gtk_container_add(GTK_CONTAINER(janela), sobreposicao);

  g_signal_connect(vista, "web-process-terminated", G_CALLBACK(terminou), this);
  g_signal_connect(vista, "load-changed", G_CALLBACK(carga), this);
  // Before the window hands the key to the view.
  g_signal_connect(janela, "key-press-event", G_CALLBACK(tecla), this);
  g_signal_connect(janela, "key-release-event", G_CALLBACK(tecla), this);
}

Regresso::~Regresso() {
  if (prazo_) g_source_remove(prazo_);
  g_signal_handlers_disconnect_by_data(vista_, this);
  g_signal_handlers_disconnect_by_data(janela_, this);
  g_object_unref(vista_);
  g_object_unref(janela_);
}

// A web process that ends unasked leaves an empty view: the page loads again under the notice.
void Regresso::terminou(WebKitWebView* vista, WebKitWebProcessTerminationReason motivo, gpointer dados) {
  if (motivo == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  dizer_linha(std::string("O processo da página terminou (") +
              (motivo == WEBKIT_WEB_PROCESS_CRASHED ? "falha" : "memória esgotada") + "): a página volta a abrir.");
  static_cast<Regresso*>(dados)->mostrar();
  webkit_web_view_reload(vista);
}

// A load that the end of the process cut short may still report its own end: only what
// the page of the load begun after it says counts.
void Regresso::carga(WebKitWebView*, WebKitLoadEvent evento, gpointer dados) {
  auto& r = *static_cast<Regresso*>(dados);
  if (r.a_voltar_ && evento == WEBKIT_LOAD_STARTED) r.recarregou_ = true;
}

void Regresso::pronta() {
  if (a_voltar_ && recarregou_) esconder();
}

gboolean Regresso::limite(gpointer dados) {
  auto& r = *static_cast<Regresso*>(dados);
  r.prazo_ = 0;
  r.desistir();
  return G_SOURCE_REMOVE;
}

gboolean Regresso::tecla(GtkWidget*, GdkEventKey* evento, gpointer dados) {
  auto& r = *static_cast<Regresso*>(dados);
  if (!r.a_reter_) return FALSE;
  if (evento->type == GDK_KEY_PRESS && !evento->is_modifier) r.recusar(*evento);
  return TRUE;
}

// A process that ends again while the page comes back leaves the keys already refused counted,
// and gives the new page the whole limit.
void Regresso::mostrar() {
  recarregou_ = false;
  if (prazo_) g_source_remove(prazo_);
  prazo_ = g_timeout_add_seconds(kLimiteSegundos, limite, this);
  a_reter_ = true;
  gtk_widget_set_valign(aviso_, GTK_ALIGN_FILL);
  gtk_widget_hide(GTK_WIDGET(demora_));
  if (a_voltar_) return;
  a_voltar_ = true;
  recusadas_ = 0;
  gtk_label_set_text(teclas_, kTeclasNaoContam);
  gtk_widget_show(aviso_);
}

void Regresso::esconder() {
  if (prazo_) g_source_remove(std::exchange(prazo_, 0));
  a_voltar_ = a_reter_ = false;
  gtk_widget_hide(aviso_);
  std::string linha = "A página voltou a abrir";
  if (recusadas_)
    linha += " (" + std::to_string(recusadas_) + (recusadas_ == 1 ? " tecla não contou)" : " teclas não contaram)");
  dizer_linha(linha + ".");
}

// The page has not said it is ready: the notice says so and, a bar at the top, lets keys and
// clicks through to the page as it stands; it goes when the page says it is ready.
void Regresso::desistir() {
  a_reter_ = false;
  gtk_widget_show(GTK_WIDGET(demora_));
  gtk_widget_set_valign(aviso_, GTK_ALIGN_START);
  dizer_linha(kPaginaNaoDissePronta);
}

void Regresso::recusar(const GdkEventKey& evento) {
  char* nome = gtk_accelerator_get_label(evento.keyval, GdkModifierType(0));
  ultima_ = nome ? nome : "?";
  g_free(nome);
  recusadas_++;
  gtk_label_set_text(teclas_, sobre_as_recusadas(recusadas_, ultima_).c_str());
  dizer_linha("Tecla premida enquanto a página volta a abrir: não contou (" + ultima_ + ").");
}

}  // namespace mercalo::janela

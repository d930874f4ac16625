// The page coming back after its web process ended unasked (a crash, memory
// run out): the page loads again at once, and a notice covers it ("A página
// está a voltar a abrir…") until the page says that the screen it restores is
// ready to take keys (the bridge's "pagina.pronta": the till with its sale and
// payment back and the focus where they go), not merely loaded: under load
// the till came up seconds after the document had. Keys and clicks meanwhile
// reach no page: they are held back, and the notice says how many did not
// count and which was the last, so that a cashier presses it again once the
// page is back instead of losing it without a sign. A page that does not say
// so within kLimiteSegundos (one that failed to load) has the notice say it
// and let keys and clicks through, as a bar at the top that stays until the
// page says it is ready.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace mercalo::janela {

class Regresso {
 public:
  // `vista` is put under the notice inside `janela`, which holds the two from then on.
  Regresso(GtkWindow* janela, WebKitWebView* vista);
  ~Regresso();
  // The page says the screen it opened is ready to take keys (said by every page that loads).
  void pronta();

  static constexpr guint kLimiteSegundos = 30;
  Regresso(const Regresso&) = delete;
  Regresso& operator=(const Regresso&) = delete;

 private:
  static void terminou(WebKitWebView* vista, WebKitWebProcessTerminationReason motivo, gpointer dados);
  static void carga(WebKitWebView*, WebKitLoadEvent evento, gpointer dados);
  static gboolean tecla(GtkWidget*, GdkEventKey* evento, gpointer dados);
  static gboolean limite(gpointer dados);

  void mostrar();
  void esconder();
  void recusar(const GdkEventKey& evento);
  void desistir();

  GtkWindow* janela_;
  WebKitWebView* vista_;
  GtkWidget* aviso_;     // the cover over the view, shown while the page comes back
  GtkLabel* teclas_;     // its line about the keys held back
  GtkLabel* demora_;     // its line once the page has not said it is ready within the limit
  bool a_voltar_ = false;    // the notice is up
  bool a_reter_ = false;     // and holds back keys and clicks
  bool recarregou_ = false;  // the new load has started since the process ended
  guint prazo_ = 0;          // the limit's timer while it runs
  int recusadas_ = 0;
  std::string ultima_;
};

}  // namespace mercalo::janela

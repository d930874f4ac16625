// The page coming back after its web process ended unasked (a crash, memory
// run out): the page loads again at once, and until it has loaded a notice
// covers it ("A página está a voltar a abrir…"). Keys and clicks meanwhile
// reach no page: they are held back, and the notice says how many did not
// count and which was the last, so that a cashier presses it again once the
// page is back instead of losing it without a sign.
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
  Regresso(const Regresso&) = delete;
  Regresso& operator=(const Regresso&) = delete;

 private:
  static void terminou(WebKitWebView* vista, WebKitWebProcessTerminationReason motivo, gpointer dados);
  static void carga(WebKitWebView*, WebKitLoadEvent evento, gpointer dados);
  static gboolean tecla(GtkWidget*, GdkEventKey* evento, gpointer dados);

  void mostrar();
  void esconder();
  void recusar(const GdkEventKey& evento);

  GtkWindow* janela_;
  WebKitWebView* vista_;
  GtkWidget* aviso_;     // the cover over the view, shown while the page comes back
  GtkLabel* teclas_;     // its line about the keys held back
  bool a_voltar_ = false;
  bool recarregou_ = false;  // the new load has started since the process ended
  int recusadas_ = 0;
  std::string ultima_;
};

}  // namespace mercalo::janela

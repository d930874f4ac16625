// Long printouts of the window read and printed away from the till's page:
// each in a web view of its own, never shown, whose page (the front-end's
// impressao.html) runs in a web process of its own. The till's page writes
// the rows' HTML and hands it over a slice at a time ("impressao.mensagem"),
// the sheet's page reads it and puts the sheet together, and the window
// prints that view and lets it go, process and all. The till's page never
// holds the printout's rows, nor takes them down.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace mercalo::janela {

class FolhasImpressao {
 public:
  // `dono` is the window the print dialog belongs to; the sheets of `pagina`
  // go when it loads a page (its successor will not come for them).
  FolhasImpressao(GtkWindow* dono, WebKitWebView* pagina);
  ~FolhasImpressao();
  FolhasImpressao(const FolhasImpressao&) = delete;
  FolhasImpressao& operator=(const FolhasImpressao&) = delete;

  // "impressao.abrir": a new sheet, answered with its number once its page has loaded.
  void abrir(JSCContext* contexto, WebKitScriptMessageReply* resposta);
  // "impressao.mensagem" {folha, mensagem, html}: the message (its JSON text) handed to the sheet's
  // page with its `html` (text GLib allocated, taken; null when the message has none), answered
  // with that page's answer.
  void mensagem(std::optional<int64_t> folha, const char* json, char* html, JSCContext* contexto,
                WebKitScriptMessageReply* resposta);
  // "impressao.imprimir" {folha}: the print dialog for the sheet, answered once it is printed or
  // given up; the sheet is gone by then.
  void imprimir(std::optional<int64_t> folha, JSCContext* contexto, WebKitScriptMessageReply* resposta);
  // "impressao.fechar" {folha}: the sheet taken away (one printing goes once printed).
  void fechar(std::optional<int64_t> folha);

  // The sheets open (tests).
  size_t abertas() const { return folhas_.size(); }
  // Whether every open sheet's view is in the page's web context (tests).
  bool no_contexto_da_pagina() const;

  struct Folha;

 private:
  Folha* achar(std::optional<int64_t> folha, WebKitScriptMessageReply* resposta);
  static void pagina_a_carregar(WebKitWebView*, WebKitLoadEvent evento, gpointer dados);
  static gboolean limpar(gpointer dados);
  void retirar_depois(Folha& f);
  void fechar_todas();

  GtkWindow* dono_;
  WebKitWebView* pagina_;
  gulong gancho_carga_ = 0;
  guint limpeza_ = 0;
  int64_t ultima_ = 0;
  std::map<int64_t, std::unique_ptr<Folha>> folhas_;
};

}  // namespace mercalo::janela

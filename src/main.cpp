/*
 * Starts the application, passing a window opener only when built with MERCALO_COM_JANELA.
 */
#include "lib/arranque.h"
#include "lib/janela_modulo.h"

int main(int argc, char** argv) {
#ifdef MERCALO_COM_JANELA
  return mercalo::iniciar_aplicacao(argc, argv, &mercalo::abrir_janela_do_modulo);
#else
  return mercalo::iniciar_aplicacao(argc, argv, nullptr);
#endif
}

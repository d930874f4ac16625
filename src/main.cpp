#include "lib/arranque.h"

#ifdef MERCALO_COM_JANELA
#include "janela/janela.h"
#endif

int main(int argc, char** argv) {
#ifdef MERCALO_COM_JANELA
  return mercalo::iniciar_aplicacao(argc, argv, &mercalo::executar_janela);
#else
  return mercalo::iniciar_aplicacao(argc, argv, nullptr);
#endif
}

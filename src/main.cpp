#include "lib/arranque.h"

int main(int argc, char** argv) { return mercalo::iniciar_aplicacao(argc, argv); }

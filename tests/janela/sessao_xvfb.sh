#!/usr/bin/env bash
# Drives the desktop window through the X server's real keyboard and mouse
# (xdotool) under a virtual display, of 1366x768 unless another size is given,
# with tests/janela/sessao.py:
#   sessao_xvfb.sh <mercalo> sessao [LxA]   a cashier's working session of several minutes
#   sessao_xvfb.sh <mercalo> ecra [LxA]     the window's first and least sizes on that screen,
#                                           then stopped by SIGTERM
#   sessao_xvfb.sh <mercalo> regresso [LxA] the page's process killed in the middle of sales and
#                                           payments with keys pressed meanwhile, and the figures
set -euo pipefail
pasta="$(cd "$(dirname "$0")" && pwd)"
exec timeout "${MERCALO_TESTE_LIMITE:-450}" xvfb-run -a -s "-screen 0 ${3:-1366x768}x24" \
  python3 "$pasta/sessao.py" "$1" "$pasta" "$2"

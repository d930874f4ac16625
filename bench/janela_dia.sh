#!/usr/bin/env bash
# A cashier's day in the desktop window (bench/janela_dia.py): 30 minutes of
# rounds (the till through the search palette, three sales from the keyboard,
# three back-office screens, the list of articles to Excel every second round,
# a till close every fourth) driven with the X server's real keyboard and
# mouse, in a window with the test probe and in one without it given the same
# input; the VmRSS of each window and of its WebKit processes every minute,
# and the verdict on the page's process. MERCALO_DIA_MINUTOS shortens or
# lengthens the day; MERCALO_DIA_LOJA=grande puts both windows on the big shop
# of ecras_loja_semear instead of a new one; MERCALO_DIA_OCUPADA=1 makes both
# pages busy (bench/janela_ocupada.js). The times the page's process ended are
# counted for each window. Builds nothing; the shops live in a temporary folder.
# Usage: bench/janela_dia.sh [build folder] (default build/release).
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$raiz/build/release}" && pwd)"
for f in "$build/mercalo" "$build/libmercalo_janela.so"; do
  [[ -e "$f" ]] || { echo "falta $f (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
done
for p in Xvfb xdotool python3; do
  command -v "$p" >/dev/null || { echo "falta $p" >&2; exit 2; }
done
minutos="${MERCALO_DIA_MINUTOS:-30}"
semeador=()
if [[ "${MERCALO_DIA_LOJA:-}" == grande ]]; then
  semeador=("$build/bench/ecras_loja_semear")
  [[ -e "${semeador[0]}" ]] || { echo "falta ${semeador[0]} (cmake --build --preset release)" >&2; exit 2; }
fi
exec timeout "$(( ${minutos%.*} * 120 + 900 ))" python3 "$raiz/bench/janela_dia.py" "$build/mercalo" "$minutos" "${semeador[@]}"

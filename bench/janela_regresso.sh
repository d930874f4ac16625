#!/usr/bin/env bash
# The page's process killed MERCALO_REGRESSO_VEZES times (10 unless given) in
# the desktop window, in the middle of a sale and of a payment in turn, with
# the key 5 pressed every 0.3 s from 0.3 s after the kill until 3 s after the
# till said it was ready (tests/janela/sessao.py, scenario "regresso"), beside
# MERCALO_REGRESSO_OCUPADOS busy loops (4 unless given, each bounded by the
# run's own time) that load the machine: for each kill the keys sent, named by
# the window's notice, received by the till once ready, received before it
# said so, and lost, and their sums. Counts, no time is judged.
# Usage: bench/janela_regresso.sh [build folder] (default build/release).
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$raiz/build/release}" && pwd)"
for f in "$build/mercalo" "$build/libmercalo_janela.so"; do
  [[ -e "$f" ]] || { echo "falta $f (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
done
for p in xvfb-run xdotool python3; do
  command -v "$p" >/dev/null || { echo "falta $p" >&2; exit 2; }
done
vezes="${MERCALO_REGRESSO_VEZES:-10}"
limite=$(( vezes * 120 + 300 ))
ocupados=()
for _ in $(seq "${MERCALO_REGRESSO_OCUPADOS:-4}"); do
  timeout "$limite" sh -c 'while :; do :; done' &
  ocupados+=("$!")
done
trap 'kill "${ocupados[@]}" 2>/dev/null || true' EXIT
echo "carga: ${#ocupados[@]} processos ocupados; $(cut -d' ' -f1-3 /proc/loadavg)"
MERCALO_REGRESSO_VEZES="$vezes" MERCALO_TESTE_LIMITE="$limite" \
  "$raiz/tests/janela/sessao_xvfb.sh" "$build/mercalo" regresso
echo "carga no fim: $(cut -d' ' -f1-3 /proc/loadavg)"

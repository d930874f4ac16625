#!/usr/bin/env bash
# The screens of a large shop measured in the browser beside the server's own
# time for each call (bench/ecras_loja.mjs): seeds a temporary data folder with
# ecras_loja_semear, runs the measurement against the release executable and
# removes the folder. Builds nothing.
# Usage: bench/ecras_loja.sh [build folder] (default build/release).
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$raiz/build/release}" && pwd)"
for f in "$build/mercalo" "$build/bench/ecras_loja_semear"; do
  [[ -x "$f" ]] || { echo "falta $f (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
done
pasta="$(mktemp -d)"
trap 'rm -rf "$pasta"' EXIT
"$build/bench/ecras_loja_semear" "$pasta/dados"
XDG_DATA_HOME="$pasta/xdg" MERCALO_EXECUTAVEL="$build/mercalo" node "$raiz/bench/ecras_loja.mjs" "$pasta/dados" "$build/bench"

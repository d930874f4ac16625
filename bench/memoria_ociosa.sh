#!/usr/bin/env bash
# The resident memory of `mercalo --sem-janela` at rest: starts the executable
# on a fresh data folder, waits until it serves and its resident size has not
# moved for three seconds, then prints that size (target < 40 MiB), its parts
# (anonymous memory, mapped files) and the mappings that hold the most.
# Usage: bench/memoria_ociosa.sh [executable] (default build/release/mercalo).
set -euo pipefail
exe="${1:-$(dirname "$0")/../build/release/mercalo}"
dados="$(mktemp -d)"
pid=""
terminar() {
  if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; fi
  rm -rf "$dados"
}
trap terminar EXIT

MERCALO_DADOS="$dados/mercalo" XDG_DATA_HOME="$dados/xdg" "$exe" --sem-janela --porta 0 >"$dados/saida" 2>"$dados/erros" &
pid=$!
for _ in $(seq 600); do
  grep -q "Mercalo a servir em" "$dados/saida" && break
  kill -0 "$pid" 2>/dev/null || { cat "$dados/erros" >&2; exit 1; }
  sleep 0.1
done
grep -q "Mercalo a servir em" "$dados/saida" || { echo "o programa não chegou a servir" >&2; exit 1; }

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
anterior=-1
iguais=0
for _ in $(seq 120); do
  agora="$(rss)"
  if [[ "$agora" == "$anterior" ]]; then iguais=$((iguais + 1)); else iguais=0; fi
  [[ $iguais -ge 6 ]] && break
  anterior="$agora"
  sleep 0.5
done

kib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
read -r anonima ficheiros < <(awk '/^RssAnon:/ { a = $2 } /^RssFile:/ { f = $2 } END { print a, f }' "/proc/$pid/status")
echo "mercalo --sem-janela em repouso: $(kib "$(rss)") residentes (alvo < 40 MiB): anónima $(kib "$anonima"), ficheiros $(kib "$ficheiros")"
echo "bibliotecas carregadas: $(awk '$6 ~ /\.so/ { print $6 }' "/proc/$pid/maps" | sort -u | wc -l)"
echo "as maiores partes (Rss por mapeamento):"
awk '/^[0-9a-f]+-[0-9a-f]+ / { nome = ($6 == "" ? "[anónima]" : $6) } /^Rss:/ { soma[nome] += $2 }
     END { for (n in soma) if (soma[n] >= 256) printf "%8.1f MiB  %s\n", soma[n] / 1024, n }' "/proc/$pid/smaps" | sort -rn | head -15

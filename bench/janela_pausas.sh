#!/usr/bin/env bash
# The desktop window itself, under a virtual display, on the seeded shop: the
# longest stretch the page's thread was held (bench/janela_pausas.js) while the
# year's sales by article go to Excel, while the stock map is scrolled down to
# row 50,000 and stepped there, and while the stock list of 100,000 rows is
# printed (from the window's sheet, to a PDF file in the temporary folder) and
# taken down; and the window's memory around pieces abandoned (kept within
# bounds, dropped past their age). Seeds a temporary data folder with
# ecras_loja_semear, runs the release window and removes the folder. Builds
# nothing. The window's export folder is in the temporary folder too.
# Usage: bench/janela_pausas.sh [build folder] (default build/release).
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$raiz/build/release}" && pwd)"
for f in "$build/mercalo" "$build/libmercalo_janela.so" "$build/bench/ecras_loja_semear"; do
  [[ -e "$f" ]] || { echo "falta $f (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "falta xvfb-run" >&2; exit 2; }
pasta="$(mktemp -d)"
trap 'rm -rf "$pasta"' EXIT
"$build/bench/ecras_loja_semear" "$pasta/dados" >/dev/null
mkdir -p "$pasta/casa"
saida="$(HOME="$pasta/casa" XDG_DATA_HOME="$pasta/xdg" XDG_CACHE_HOME="$pasta/cache" XDG_CONFIG_HOME="$pasta/config" \
  MERCALO_DADOS="$pasta/dados" MERCALO_JANELA_TESTE_PDF="$pasta/folha.pdf" MERCALO_JANELA_TESTE_JS="$(cat "$raiz/bench/janela_pausas.js")" \
  timeout 900 xvfb-run -a -s "-screen 0 1366x900x24" "$build/mercalo" 2>"$pasta/erros" || true)"
resultado="$(grep -oE '^RESULTADO: .*' <<<"$saida" | cut -d' ' -f2- || true)"
if [[ -z "$resultado" ]]; then
  grep -E '^ERRO' <<<"$saida" >&2 || true
  tail -n 20 "$pasta/erros" >&2
  exit 1
fi
python3 - "$resultado" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
print("A janela (WebKitGTK) sob Xvfb; 'maior' é o maior de: tarefa longa"
      + ("" if r["longtask"] else " (o WebKit não as dá)") + ", intervalo entre quadros, atraso de um relógio de 10 ms.")
linhas = [
    ("vendas por artigo num ano: a lista", r["vendas_do_ano"], f'lista em {r["vendas_do_ano"]["ms"]} ms'),
    ("vendas por artigo num ano: Excel", r["excel"], f'livro gravado em {r["excel"]["ms"]} ms'),
    ("mapa de stock: rolar até à linha 50 000", r["stock_rolar"],
     ("chegou" if r["stock_rolar"]["chegou"] else f'parou na linha {r["stock_rolar"]["linha"]}') + f' em {r["stock_rolar"]["ms"]} ms'),
    ("mapa de stock: passos de rolagem lá", r["stock_passos"], ""),
    ("impressão de 100 000 linhas: até 8 s depois", r["impressao"],
     f'folha inteira em {r["impressao"]["ms"]} ms, ' + ("lida na folha da janela" if r["impressao"]["folha"] else "lida na página")
     + f', {r["impressao"]["na_pagina"]} linhas na página 8 s depois'),
]
print("'gtk' é o maior atraso de um relógio de 10 ms do lado da janela (o ciclo principal do GTK) no mesmo tempo.")
print(f'{"fila":42} | {"maior":>7} | {"quadro":>7} | {"relógio":>7} | {"gtk":>7} | {"alvo":>6} | nota')
for nome, f, nota in linhas:
    print(f'{nome:42} | {f["maior"]:>4} ms | {f["quadro"]:>4} ms | {f["relogio"]:>4} ms | {f["gtk"]:>4} ms | 200 ms | {nota}')
p = r["pecas_abandonadas"]
print("100 peças de envio e 10 respostas longas (o mapa de stock inteiro) abandonadas: memória residente da janela")
print(f'antes {p["antes"]} MiB | guardadas {p["guardadas"]} MiB ({p["entradas"]} entradas, {p["bytes"]} MiB) | '
      f'depois {p["depois"]} MiB, largadas em {p["largadas_em"]} s ({p["restam"]} entradas) | alvo: depois ≤ {round(p["antes"] * 1.1)} MiB')
PY
# Then a cashier's day in the window (bench/janela_dia.sh), unless MERCALO_DIA_MINUTOS is 0.
[[ "${MERCALO_DIA_MINUTOS:-30}" == 0 ]] || "$raiz/bench/janela_dia.sh" "$build"

#!/usr/bin/env bash
# The desktop window itself, under a virtual display, on the seeded shop: the
# longest stretch the page's thread was held (bench/janela_pausas.js) while the
# year's sales by article go to Excel, while the stock map is scrolled down to
# row 50,000 and stepped there, and while the stock list of 100,000 rows is
# printed (from the window's sheet, to a PDF file in the temporary folder) and
# taken down; and the window's memory around pieces abandoned (kept within
# bounds, dropped past their age). Beside the page's own watcher, the same
# stretches seen from the X server (bench/janela_sonda_x.py: a menu entry
# hovered, and the time until the window's pixels show it). Five runs
# (MERCALO_PAUSAS_VEZES), each in a window of its own on a copy of one
# seeding, and the longest of each stretch over them. Seeds a temporary data
# folder with ecras_loja_semear, runs the release window and removes the
# folder. Builds nothing. The window's export folder is in the temporary folder too.
# Usage: bench/janela_pausas.sh [build folder] (default build/release).
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$raiz/build/release}" && pwd)"
for f in "$build/mercalo" "$build/libmercalo_janela.so" "$build/bench/ecras_loja_semear"; do
  [[ -e "$f" ]] || { echo "falta $f (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "falta xvfb-run" >&2; exit 2; }
# A desktop's session bus: without one, GLib forks the window's process to launch one (dbus-launch) when the
# print starts, some 50-150 ms of the GTK main loop that a cashier's desktop never pays.
sessao=()
command -v dbus-run-session >/dev/null && sessao=(dbus-run-session --)
vezes="${MERCALO_PAUSAS_VEZES:-5}"
pasta="$(mktemp -d)"
trap 'rm -rf "$pasta"' EXIT
"$build/bench/ecras_loja_semear" "$pasta/semente" >/dev/null
resultados="$pasta/resultados"
: >"$resultados"
# One run in a window of its own on a copy of the seeded shop; the X-level probe reads the window's errors.
# Its figures go to the results; a run that fails says why and answers false.
correr() {
  rm -rf "$pasta/dados" "$pasta/casa" "$pasta/xdg" "$pasta/cache" "$pasta/config" "$pasta/x.json"
  cp -a "$pasta/semente" "$pasta/dados"
  mkdir -p "$pasta/casa"
  local saida resultado
  saida="$(HOME="$pasta/casa" XDG_DATA_HOME="$pasta/xdg" XDG_CACHE_HOME="$pasta/cache" XDG_CONFIG_HOME="$pasta/config" \
    MERCALO_DADOS="$pasta/dados" MERCALO_JANELA_TESTE_PDF="$pasta/folha.pdf" MERCALO_JANELA_TESTE_JS="$(cat "$raiz/bench/janela_pausas.js")" \
    timeout 900 "${sessao[@]}" xvfb-run -a -s "-screen 0 1366x900x24" \
    bash -c '{ "$1" 2>&1 1>&3 3>&- | python3 "$2" "$3" >"$4"; } 3>&1' _ \
    "$build/mercalo" "$raiz/bench/janela_sonda_x.py" "$pasta/x.json" "$pasta/erros" 2>"$pasta/sessao" || true)"
  resultado="$(grep -oE '^RESULTADO: .*' <<<"$saida" | cut -d' ' -f2- || true)"
  if [[ -z "$resultado" || ! -s "$pasta/x.json" ]]; then
    grep -E '^ERRO' <<<"$saida" >&2 || true
    tail -n 20 "$pasta/erros" >&2
    return 1
  fi
  python3 -c 'import json, sys; r = json.loads(sys.argv[1]); r["x"] = json.load(open(sys.argv[2])); print(json.dumps(r))' \
    "$resultado" "$pasta/x.json" >>"$resultados"
}
for ((n = 1; n <= vezes; n++)); do
  # A run that fails (a step's wait run out on a loaded machine) is run once more.
  correr || { echo "corrida $n falhou: de novo" >&2; correr; } || exit 1
  echo "corrida $n de $vezes feita" >&2
done
python3 - "$resultados" <<'PY'
import json, sys
corridas = [json.loads(l) for l in open(sys.argv[1])]
FILAS = [("vendas_do_ano", "vendas por artigo num ano: a lista"), ("excel", "vendas por artigo num ano: Excel"),
         ("stock_rolar", "mapa de stock: rolar até à linha 50 000"), ("stock_passos", "mapa de stock: passos de rolagem lá"),
         ("impressao", "impressão de 100 000 linhas: até 8 s depois")]
def nota(r, chave):
    f = r[chave]
    if chave in ("vendas_do_ano",):
        return f'lista em {f["ms"]} ms'
    if chave == "excel":
        return f'livro gravado em {f["ms"]} ms'
    if chave == "stock_rolar":
        return ("chegou" if f["chegou"] else f'parou na linha {f["linha"]}') + f' em {f["ms"]} ms'
    if chave == "impressao":
        return (f'folha inteira em {f["ms"]} ms, ' + ("lida na folha da janela" if f["folha"] else "lida na página")
                + f', {f["na_pagina"]} linhas na página 8 s depois')
    return ""
r0 = corridas[0]
print("A janela (WebKitGTK) sob Xvfb; 'maior' é o maior de: tarefa longa"
      + ("" if r0["longtask"] else " (o WebKit não as dá)") + ", intervalo entre quadros, atraso de um relógio de 10 ms.")
print("'gtk' é o maior atraso de um relógio de 10 ms do lado da janela (o ciclo principal do GTK) no mesmo tempo;")
print("'x' o maior atraso, visto do servidor X, entre o ponteiro levado a uma entrada do menu (ou tirado dela) e os")
print("píxeis da janela que o mostram (bench/janela_sonda_x.py).")
for n, r in enumerate(corridas, 1):
    print(f"corrida {n}:")
    print(f'  {"fila":42} | {"maior":>7} | {"quadro":>7} | {"relógio":>7} | {"gtk":>7} | {"x":>7} | {"alvo":>6} | nota')
    for chave, nome in FILAS:
        f = r[chave]
        print(f'  {nome:42} | {f["maior"]:>4} ms | {f["quadro"]:>4} ms | {f["relogio"]:>4} ms | {f["gtk"]:>4} ms | '
              f'{r["x"].get(chave, "—"):>4} ms | 200 ms | {nota(r, chave)}')
    p = r["pecas_abandonadas"]
    print("  100 peças de envio e 10 respostas longas (o mapa de stock inteiro) abandonadas: memória residente da janela")
    print(f'  antes {p["antes"]} MiB | guardadas {p["guardadas"]} MiB ({p["entradas"]} entradas, {p["bytes"]} MiB) | '
          f'depois {p["depois"]} MiB, largadas em {p["largadas_em"]} s ({p["restam"]} entradas) | alvo: depois ≤ {round(p["antes"] * 1.1)} MiB')
print(f"O mais longo em {len(corridas)} corridas (alvo: ≤ 200 ms cada, em todas):")
for chave, nome in FILAS:
    pagina = max(r[chave]["maior"] for r in corridas)
    gtk = max(r[chave]["gtk"] for r in corridas)
    x = max(r["x"].get(chave, 0) for r in corridas)
    ok = max(pagina, x) <= 200
    print(f'  {nome:42} | página {pagina:>4} ms | gtk {gtk:>4} ms | x {x:>4} ms | {"CUMPRE" if ok else "NÃO CUMPRE"}')
PY
# Then a cashier's day in the window (bench/janela_dia.sh), unless MERCALO_DIA_MINUTOS is 0.
[[ "${MERCALO_DIA_MINUTOS:-30}" == 0 ]] || "$raiz/bench/janela_dia.sh" "$build"

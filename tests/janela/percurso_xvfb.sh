#!/usr/bin/env bash
# Drives the desktop window under a virtual display with tests/janela/percurso.js:
# a new installation, sign-in, every menu entry and the till, the restart asked
# by the page, then sign-in again (its time shown), the stock section, the till and
# files dropped on the import screen,
# and the window closes with calls in flight.
# The process (the same one across the restart) must end on its own with
# status 0, and the page's process must never have ended.
set -euo pipefail
exe="$1"
pasta="$(cd "$(dirname "$0")" && pwd)"
dados="$(mktemp -d)"
trap 'rm -rf "$dados"' EXIT

export MERCALO_DADOS="$dados/mercalo"
# The web engine's own data (local storage, caches) stays in this run's folder.
export XDG_DATA_HOME="$dados/xdg-dados" XDG_CACHE_HOME="$dados/xdg-cache" XDG_CONFIG_HOME="$dados/xdg-config"
export MERCALO_JANELA_TESTE_JS="$(cat "$pasta/percurso.js")"
# Leaks of the GUI libraries are not ours to chase.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
estado=0
timeout ${MERCALO_TESTE_LIMITE:-400} xvfb-run -a "$exe" >"$dados/saida" 2>"$dados/erros" || estado=$?
grep -h "PERCURSO\|RESULTADO\|ERRO" "$dados/saida" "$dados/erros" || true

falhou() {
  echo "$1" >&2
  tail -n 40 "$dados/erros" >&2
  exit 1
}
[[ "$estado" == 0 ]] || falhou "o processo terminou com o estado $estado"
grep -q "PERCURSO 3 rajadas de 300 chamadas respondidas" "$dados/erros" &&
  grep -qE "PERCURSO 9 secções, [0-9]{2,} entradas, caixa aberto" "$dados/erros" ||
  falhou "o primeiro percurso não chegou ao reinício"
grep -q "PERCURSO ficheiro largado escolhido: /tmp/pen loja/EXPORT.DORUNA" "$dados/erros" ||
  falhou "o ecrã de importação não tomou o ficheiro largado"
# A sign-in that never answers fails inside the page (30 s); its time is shown,
# not judged here: on a loaded machine with a sanitizer build it varies.
esperado='RESULTADO: \{"depois_do_reinicio":"entrou","entrar_ms":[0-9]+,"auth_login_ms":[0-9]+,"chamadas":true,"pendentes":0\}'
grep -qE "$esperado" "$dados/saida" || falhou "esperado: $esperado"
tempo() { grep -oE "\"$1\":[0-9]+" "$dados/saida" | cut -d: -f2; }
echo "depois do reinício, entrou em $(tempo entrar_ms) ms, auth.login $(tempo auth_login_ms) ms (alvo: 2000 ms)"
if grep -q "O processo da página terminou" "$dados/erros"; then falhou "o processo da página caiu"; fi

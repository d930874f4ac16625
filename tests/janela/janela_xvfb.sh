#!/usr/bin/env bash
# Opens the desktop window under a virtual display and makes one call from the
# page through the window's bridge: a value comes back, and a failing call is
# rejected with the back-end's sentence.
set -euo pipefail
exe="$1"
dados="$(mktemp -d)"
trap 'rm -rf "$dados"' EXIT
export MERCALO_DADOS="$dados"
export MERCALO_JANELA_TESTE_JS='
  const v = await window.mercalo.invocar("rpc", { method: "auth.sessao", params: null });
  let e = "";
  try { await window.mercalo.invocar("rpc", { method: "posto.obter", params: null }); }
  catch (x) { e = String(x.message || x); }
  return JSON.stringify({ v: v, e: e, titulo: document.title });'
# Leaks of the GUI libraries are not ours to chase.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
saida="$(timeout 120 xvfb-run -a "$exe" 2>"$dados/erros" || true)"
echo "$saida"
esperado='RESULTADO: {"v":null,"e":"\"Sessão inválida. Inicie sessão novamente.\"","titulo":"Mercalo"}'
if ! grep -qF "$esperado" <<<"$saida"; then
  echo "esperado: $esperado" >&2
  cat "$dados/erros" >&2
  exit 1
fi

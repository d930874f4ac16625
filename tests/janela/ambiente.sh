# Sourced by the window's tests under a virtual display: a data folder and a
# home of their own (removed at the end), `correr_janela LIMITE` runs the
# window with the test's MERCALO_JANELA_TESTE_JS into `saida` and shows its
# result, and `falhou SENTENÇA` ends the test with the window's last errors.
set -euo pipefail
exe="$1"
dados="$(mktemp -d)"
trap 'rm -rf "$dados"' EXIT

export MERCALO_DADOS="$dados/mercalo" HOME="$dados/casa"
export XDG_DATA_HOME="$dados/xdg-dados" XDG_CACHE_HOME="$dados/xdg-cache" XDG_CONFIG_HOME="$dados/xdg-config"
mkdir -p "$HOME"

correr_janela() {
  # Leaks of the GUI libraries are not ours to chase.
  saida="$(ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" timeout "${MERCALO_TESTE_LIMITE:-$1}" xvfb-run -a "$exe" 2>"$dados/erros" || true)"
  echo "$saida" | grep "RESULTADO\|ERRO" || true
}

falhou() {
  echo "$1" >&2
  tail -n 30 "$dados/erros" >&2
  exit 1
}

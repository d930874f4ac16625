#!/usr/bin/env bash
# Opens the desktop window under a virtual display and makes one call from the
# page through the window's bridge: a value comes back, and a failing call is
# rejected with exactly the back-end's sentence. Then the page tries to leave for a
# web address (as a page, a frame and a new window) and to show a picture from
# it (refused by the window's content-security policy): a local web server
# whose page would call the bridge must see no request at all, the page stays
# where it was and its bridge still answers.
set -euo pipefail
exe="$1"
dados="$(mktemp -d)"
servidor=""
terminar() {
  if [[ -n "$servidor" ]]; then kill "$servidor" 2>/dev/null || true; fi
  rm -rf "$dados"
}
trap terminar EXIT

python3 - "$dados/pedidos" >"$dados/porta" <<'PY' &
import http.server, sys
class Pedido(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[1], "a") as f:
            f.write(self.path + "\n")
        corpo = (b'<script>window.webkit.messageHandlers.mercalo.postMessage({cmd: "rpc", args: '
                 b'{method: "auth.sessao", params: null}}).then(() => fetch("/respondeu"), '
                 b'() => fetch("/recusou"));</script>')
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        self.wfile.write(corpo)
    def log_message(self, *args):
        pass
s = http.server.HTTPServer(("127.0.0.1", 0), Pedido)
print(s.server_address[1], flush=True)
s.serve_forever()
PY
servidor=$!
for _ in $(seq 50); do [[ -s "$dados/porta" ]] && break; sleep 0.1; done
porta="$(cat "$dados/porta")"
alvo="http://127.0.0.1:$porta/"

export MERCALO_DADOS="$dados/mercalo"
export MERCALO_JANELA_TESTE_JS='
  const violacoes = [];
  document.addEventListener("securitypolicyviolation", (ev) => violacoes.push(ev.effectiveDirective));
  const v = await window.mercalo.invocar("rpc", { method: "auth.sessao", params: null });
  let e = "";
  try { await window.mercalo.invocar("rpc", { method: "posto.obter", params: null }); }
  catch (x) { e = String(x.message || x); }
  const nova = window.open("'"$alvo"'janela");
  const quadro = document.createElement("iframe");
  quadro.src = "'"$alvo"'quadro";
  document.body.appendChild(quadro);
  location.href = "'"$alvo"'pagina";
  new Image().src = "'"$alvo"'imagem";
  await new Promise((r) => setTimeout(r, 2000));
  const depois = await window.mercalo.invocar("rpc", { method: "auth.sessao", params: null });
  return JSON.stringify({ v: v, e: e, titulo: document.title, nova: nova, pagina: location.href, depois: depois, politica: [...new Set(violacoes)].sort().join() });'
# Leaks of the GUI libraries are not ours to chase.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
saida="$(timeout 120 xvfb-run -a "$exe" 2>"$dados/erros" || true)"
echo "$saida"
esperado='RESULTADO: {"v":null,"e":"Sessão inválida. Inicie sessão novamente.","titulo":"Mercalo","nova":null,"pagina":"mercalo://app/","depois":null,"politica":"frame-src,img-src"}'
if ! grep -qF "$esperado" <<<"$saida"; then
  echo "esperado: $esperado" >&2
  cat "$dados/erros" >&2
  exit 1
fi
if [[ -s "$dados/pedidos" ]]; then
  echo "a janela foi buscar páginas de fora:" >&2
  cat "$dados/pedidos" >&2
  exit 1
fi

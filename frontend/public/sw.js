// Keeps the application's shell for browsers; never keeps data.
const CASCA = "mercalo-casca-v1";
const ACTIVOS = "mercalo-activos-v1";
const ESSENCIAIS = ["/", "/manifest.webmanifest", "/favicon.svg", "/icons/icon-192.png", "/icons/icon-512.png"];
const MAX_ACTIVOS = 80;

self.addEventListener("install", (e) => {
  e.waitUntil(caches.open(CASCA).then((c) => c.addAll(ESSENCIAIS)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (e) => {
  e.waitUntil(
    caches
      .keys()
      .then((nomes) => Promise.all(nomes.filter((n) => n !== CASCA && n !== ACTIVOS).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  );
});

async function aparar(cache) {
  const chaves = await cache.keys();
  for (let i = 0; i < chaves.length - MAX_ACTIVOS; i++) await cache.delete(chaves[i]);
}

self.addEventListener("fetch", (e) => {
  const pedido = e.request;
  if (pedido.method !== "GET") return;
  const url = new URL(pedido.url);
  if (url.origin !== self.location.origin) return;
  if (url.pathname === "/rpc" || url.pathname.startsWith("/rede/")) return;
  // The printouts' frame is a page of its own: never kept as the application's shell.
  if (url.pathname === "/impressao.html") return;

  if (pedido.mode === "navigate") {
    e.respondWith(
      fetch(pedido)
        .then((r) => {
          if (r.ok) {
            const copia = r.clone();
            caches.open(CASCA).then((c) => c.put("/", copia));
          }
          return r;
        })
        .catch(() => caches.match("/", { cacheName: CASCA }).then((r) => r || Response.error())),
    );
    return;
  }

  if (url.pathname.startsWith("/assets/")) {
    e.respondWith(
      caches.match(pedido).then(
        (guardada) =>
          guardada ||
          fetch(pedido).then((r) => {
            if (r.ok) {
              const copia = r.clone();
              caches.open(ACTIVOS).then((c) => c.put(pedido, copia).then(() => aparar(c)));
            }
            return r;
          }),
      ),
    );
    return;
  }

  e.respondWith(
    caches.open(CASCA).then(async (c) => {
      const guardada = await c.match(pedido);
      const rede = fetch(pedido)
        .then((r) => {
          if (r.ok) c.put(pedido, r.clone());
          return r;
        })
        .catch(() => null);
      if (guardada) {
        e.waitUntil(rede);
        return guardada;
      }
      return (await rede) || Response.error();
    }),
  );
});

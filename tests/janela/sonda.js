// Put into every page of the window (MERCALO_JANELA_SONDA): it only watches.
// Whenever what a user could see or reach changes, one line "SONDA {json}" goes
// to the console (the window writes it to its standard output), so that the
// test that drives the window from outside knows where to click and when a
// step has finished: the route, the element holding the focus, the visible
// fields and buttons with their centres in the page, the notices, whether the
// palette or a dialog is open, the till's cash and the payment it keeps, and the bridge calls still unanswered;
// whether the page has told the window it is ready for keys ("pagina.pronta", with the till's code field
// then), and the keys this load of the page received, before and after it said so.
(() => {
  const carga = Math.random().toString(36).slice(2);  // this load of the page
  let pendentes = 0;
  let pronta = false;
  let codigoNaPronta = null;
  const teclas = [0, 0];  // received before and after the page said it was ready
  addEventListener("keydown", () => teclas[pronta ? 1 : 0]++, true);
  const ponte = window.mercalo;
  if (ponte) {
    const invocar = ponte.invocar.bind(ponte);
    ponte.invocar = (cmd, args) => {
      if (cmd === "pagina.pronta" && !pronta) {
        pronta = true;
        codigoNaPronta = document.getElementById("pos-codigo")?.value ?? null;
      }
      pendentes++;
      return invocar(cmd, args).finally(() => pendentes--);
    };
  }
  const visivel = (e) => {
    const r = e.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
  };
  const centro = (e) => {
    const r = e.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  };
  // Inside the visible part of its scrolling container and of the page.
  const dentro = (e, caixa) => {
    const r = e.getBoundingClientRect();
    const c = caixa.getBoundingClientRect();
    return r.width > 0 && r.top >= Math.max(c.top, 0) && r.bottom <= Math.min(c.bottom, innerHeight);
  };
  const limpo = (t) => (t || "").trim().replace(/\s+/g, " ").slice(0, 80);
  const nome = (e) => e.id || e.getAttribute("aria-label") || e.getAttribute("placeholder") || e.tagName.toLowerCase();
  function estado() {
    const a = document.activeElement;
    const menu = document.querySelector('nav[aria-label="Menu"]');
    return {
      carga,
      hash: location.hash,
      foco: a && a !== document.body ? nome(a) : "",
      valor: a && "value" in a ? String(a.value) : null,
      foco_na_paleta: !!(a && a.closest && a.closest(".paleta")),
      campos: [...document.querySelectorAll("input, select, textarea")].filter(visivel).map((e) => [nome(e), ...centro(e)]),
      botoes: [...document.querySelectorAll("button, a[href]")].filter(visivel)
        .map((e) => [limpo(e.getAttribute("title") || e.textContent), ...centro(e)]),
      // The menu's entries of the open sections: [address, label].
      entradas: menu ? [...menu.querySelectorAll("a.menu-item")].map((e) => [e.getAttribute("href"), limpo(e.querySelector("span")?.textContent)]) : [],
      // [address, x, y, inside the visible part of the menu]
      itens: menu ? [...menu.querySelectorAll("a.menu-item")].map((e) => [e.getAttribute("href"), ...centro(e), dentro(e, menu)]) : [],
      // [title, open, x, y, inside the visible part of the menu]
      seccoes: menu ? [...menu.querySelectorAll("button.menu-seccao-cab")]
        .map((b) => [b.title, b.getAttribute("aria-expanded") === "true", ...centro(b), dentro(b, menu)]) : [],
      titulos: [...document.querySelectorAll("h1, h2")].filter(visivel).map((e) => limpo(e.textContent)),
      avisos: [...document.querySelectorAll(".toast")].map((e) => limpo(e.textContent)),
      paleta: !!document.querySelector(".paleta"),
      itens_paleta: [...document.querySelectorAll(".paleta-lista button strong")].map((e) => limpo(e.textContent)),
      destaque: limpo(document.querySelector(".paleta-lista button.destaque strong")?.textContent),
      linhas: document.querySelectorAll(".pos-linha").length,
      // The till's badge: "Caixa aberto · n vendas", or "Caixa fechado" (also while its state is asked).
      caixa: limpo(document.querySelector(".pos-cab .distintivo")?.textContent),
      dialogo: !!document.querySelector(".camada"),
      // The cash amount of the payment the till keeps while it is keyed (null when none is kept).
      pagamento_guardado: (() => {
        const chave = Object.keys(localStorage).find((k) => k.startsWith("mercalo.pos.pagamento."));
        try {
          return chave ? JSON.parse(localStorage.getItem(chave)).campos.NU ?? null : null;
        } catch {
          return null;
        }
      })(),
      pendentes,
      pronta,
      codigo_na_pronta: codigoNaPronta,
      codigo: document.getElementById("pos-codigo")?.value ?? null,
      teclas_antes_de_pronta: teclas[0],
      teclas_depois_de_pronta: teclas[1],
      pagina: [innerWidth, innerHeight],
    };
  }
  let anterior = "";
  setInterval(() => {
    const agora = JSON.stringify(estado());
    if (agora !== anterior) console.log("SONDA " + (anterior = agora));
  }, 40);
})();

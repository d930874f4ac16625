// @ts-check
// The page a long printout is built in, away from the application's page:
// inside a frame of it in a browser (sandboxed, so the browser gives it a
// process of its own), or as the page of a web view of its own in the desktop
// window (src/janela/folhas_impressao.cpp). The rows' HTML arrives in pieces
// and is read here, the sheet is put together here, and the application's
// page never holds the printout's hundred thousand rows, nor pays its
// collector for them. In a frame it takes messages from the page that holds
// it and from nothing else, answers each one and prints the sheet itself; in
// the window, which prints the view, it is spoken to through
// `impressaoNaJanela(mensagem)`, whose value is the answer.
"use strict";
(() => {
  const area = /** @type {HTMLElement} */ (document.getElementById("print-area"));
  /** The rows of each place of the sheet, read as they come, in an element of that place's tag. */
  const lugares = new Map();

  /** @param {HTMLElement} marcado @param {HTMLElement} linhas */
  const porNoLugar = (marcado, linhas) => {
    // The rows go after the place's first `antes` children (drawn before them), before the rest.
    const antes = Number(marcado.getAttribute("data-moldura-antes")) || 0;
    marcado.removeAttribute("data-moldura");
    marcado.removeAttribute("data-moldura-antes");
    for (const a of Array.from(marcado.attributes)) linhas.setAttribute(a.name, a.value);
    const depois = Array.from(marcado.childNodes).slice(antes);
    linhas.prepend(...Array.from(marcado.childNodes).slice(0, antes));
    linhas.append(...depois);
    marcado.replaceWith(linhas);
  };

  /** A message of the page, done; its answer (null for one this page does not know). @param {any} m */
  const tratar = (m) => {
    if (m.tipo === "estilo") {
      const estilo = document.createElement("style");
      estilo.textContent = String(m.css);
      document.head.append(estilo);
      document.title = String(m.titulo);
      return { tipo: "estilo" };
    }
    if (m.tipo === "linhas") {
      let lugar = lugares.get(m.lugar);
      if (!lugar) lugares.set(m.lugar, (lugar = document.createElement(String(m.etiqueta))));
      lugar.insertAdjacentHTML("beforeend", String(m.html));
      return { tipo: "linhas", lugar: m.lugar, n: m.n };
    }
    if (m.tipo === "montar") {
      const folha = document.createElement("div");
      folha.className = "folha-em-fatias";
      folha.innerHTML = String(m.html);
      for (const [k, linhas] of lugares) {
        const marcado = folha.querySelector(`[data-moldura="${Number(k)}"]`);
        if (marcado instanceof HTMLElement) porNoLugar(marcado, linhas);
      }
      lugares.clear();
      area.append(folha);
      return { tipo: "montada" };
    }
    return null;
  };

  if (parent === window) {
    /** @type {any} */ (window).impressaoNaJanela = tratar;
    return;
  }
  /** @param {unknown} m */
  const responder = (m) => parent.postMessage(m, "*");
  addEventListener("message", (e) => {
    if (e.source !== parent || typeof e.data !== "object" || e.data === null) return;
    if (e.data.tipo === "imprimir") {
      print();
      responder({ tipo: "impressa" });
      return;
    }
    const resposta = tratar(e.data);
    if (resposta) responder(resposta);
  });
  responder({ tipo: "pronta" });
})();

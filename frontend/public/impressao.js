// @ts-check
// The page a long printout is built in, inside a frame of the application's
// page (sandboxed, so a browser gives it a process of its own): the rows'
// HTML arrives in pieces and is read here, the sheet is put together and
// printed from here, and the application's page never holds the printout's
// hundred thousand rows, nor pays its collector for them. It takes messages
// from the page that holds it and from nothing else, and answers each one.
"use strict";
(() => {
  const area = /** @type {HTMLElement} */ (document.getElementById("print-area"));
  /** The rows of each place of the sheet, read as they come, in an element of that place's tag. */
  const lugares = new Map();
  /** @param {unknown} m */
  const responder = (m) => parent.postMessage(m, "*");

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

  addEventListener("message", (e) => {
    if (e.source !== parent || typeof e.data !== "object" || e.data === null) return;
    const m = e.data;
    if (m.tipo === "estilo") {
      const estilo = document.createElement("style");
      estilo.textContent = String(m.css);
      document.head.append(estilo);
      document.title = String(m.titulo);
      responder({ tipo: "estilo" });
    } else if (m.tipo === "linhas") {
      let lugar = lugares.get(m.lugar);
      if (!lugar) lugares.set(m.lugar, (lugar = document.createElement(String(m.etiqueta))));
      lugar.insertAdjacentHTML("beforeend", String(m.html));
      responder({ tipo: "linhas", lugar: m.lugar, n: m.n });
    } else if (m.tipo === "montar") {
      const folha = document.createElement("div");
      folha.className = "folha-em-fatias";
      folha.innerHTML = String(m.html);
      for (const [k, linhas] of lugares) {
        const marcado = folha.querySelector(`[data-moldura="${Number(k)}"]`);
        if (marcado instanceof HTMLElement) porNoLugar(marcado, linhas);
      }
      lugares.clear();
      area.append(folha);
      responder({ tipo: "montada" });
    } else if (m.tipo === "imprimir") {
      print();
      responder({ tipo: "impressa" });
    }
  });
  responder({ tipo: "pronta" });
})();

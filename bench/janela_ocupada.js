// A busy page for the window's benches (MERCALO_DIA_OCUPADA=1 bench/janela_dia.sh):
// what a heavier screen does besides its own work, put into every page of the
// window beside (or instead of) the probe. A 10 ms clock, a callback every
// frame, and one console line "VIGIA ..." for each stretch either of them
// was held past 50 ms. It never changes the page.
(() => {
  const LIMIAR_MS = 50;
  let relogio = performance.now();
  setInterval(() => {
    const agora = performance.now();
    const atraso = agora - relogio - 10;
    if (atraso > LIMIAR_MS) console.log(`VIGIA relógio ${Math.round(atraso)} ms atrasado em ${location.hash}`);
    relogio = agora;
  }, 10);
  let quadro = performance.now();
  const cadaQuadro = (t) => {
    if (t - quadro > LIMIAR_MS && document.visibilityState === "visible") {
      console.log(`VIGIA quadro ${Math.round(t - quadro)} ms em ${location.hash}`);
    }
    quadro = t;
    requestAnimationFrame(cadaQuadro);
  };
  requestAnimationFrame(cadaQuadro);
})();

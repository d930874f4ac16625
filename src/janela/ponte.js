// The page's side of the desktop window's bridge, put into the window's own
// pages before anything else runs (the build makes it a string of the window's
// module). `window.mercalo.invocar(cmd, args)` answers with a promise of the
// command's value; `window.mercalo.enviarBytes(bytes)` sends bytes to the
// window and answers with the number of the upload, which a later "rpc"
// command names in its `envios` ({ parameter: number }) to have them put
// into that parameter as Base64.
//
// Nothing long crosses the bridge in one message: a long answer stays on the
// window's side and comes a piece at a time, each piece (about a mebibyte) a
// message of its own read in a task of its own, and the uploaded bytes go a
// piece at a time too. A short answer comes whole as its JSON text; a long one
// comes first as { resposta, pecas, esqueleto }: the value with its long
// arrays and objects empty and its long strings "", then `pecas` pieces, in
// order, that fill them in. A piece names the place it fills with `c` (the
// keys and positions from the value down) and carries `itens` (added at the
// end of that array), `campos` (members of that object) or `texto` (added at
// the end of that string).
(() => {
  const mensagem = (cmd, args) => window.webkit.messageHandlers.mercalo.postMessage({ cmd, args: args || {} });

  // Bytes per piece of an upload: whole groups of three, so the pieces' Base64 joined is the whole's.
  const BYTES_POR_PECA = 3 << 18;

  function base64(bytes) {
    // The engine's own where it has it: the string built below takes it ten times as long.
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    let s = "";
    for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
    return btoa(s);
  }

  function encher(caixa, peca) {
    let pai = caixa;
    let chave = 0;
    for (const k of peca.c) {
      pai = pai[chave];
      chave = k;
    }
    if ("texto" in peca) pai[chave] += peca.texto;
    else if ("itens" in peca) {
      const lista = pai[chave];
      for (const x of peca.itens) lista.push(x);
    } else {
      const objeto = pai[chave];
      // Defined, not assigned: a member named "__proto__" stays a member.
      for (const k of Object.keys(peca.campos))
        Object.defineProperty(objeto, k, { value: peca.campos[k], writable: true, enumerable: true, configurable: true });
    }
  }

  async function juntar(cabeca) {
    const caixa = [cabeca.esqueleto];
    for (let i = 0; i < cabeca.pecas; i++) encher(caixa, JSON.parse(await mensagem("rpc.peca", { resposta: cabeca.resposta })));
    return caixa[0];
  }

  window.mercalo = {
    invocar(cmd, args) {
      return mensagem(cmd, args).then((r) => (typeof r === "string" ? JSON.parse(r) : juntar(r)));
    },
    async enviarBytes(bytes) {
      let envio = 0;
      for (let i = 0; i === 0 || i < bytes.length; i += BYTES_POR_PECA)
        envio = JSON.parse(await mensagem("envio.juntar", { envio, base64: base64(bytes.subarray(i, i + BYTES_POR_PECA)) }));
      return envio;
    },
  };
})();

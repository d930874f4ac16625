#!/usr/bin/env bash
# The window's bridge in pieces, under a virtual display: a value of several
# mebibytes (a long list, a long string with accented letters, an object with
# many members, a long item inside a list) goes to the window and comes back
# as an answer, taken by the page a piece at a time, equal to what was sent;
# a workbook of several mebibytes crosses in pieces and the file written has
# exactly its bytes. An upload is let go once a call has taken it; a call
# without parameters, or naming an upload for parameters that are not an
# object, a piece of an upload whose number is not whole, and a piece of an
# answer the window no longer has are refused, each with its sentence.
source "$(dirname "$0")/ambiente.sh"
export MERCALO_JANELA_TESTE_JS='
  const ponte = window.webkit.messageHandlers.mercalo;
  const enviar = ponte.postMessage.bind(ponte);
  const contagem = {};
  ponte.postMessage = (m) => { contagem[m.cmd] = (contagem[m.cmd] || 0) + 1; return enviar(m); };
  const rpc = (method, params, envios) => window.mercalo.invocar("rpc", envios ? { method, params, envios } : { method, params });
  await rpc("setup.inicializar", {
    empresa: { nome: "Loja Teste, Lda", nif: "5417038461", endereco: "", localidade: "Luanda", provincia: "Luanda",
               telefone: "", email: "", regime_iva: "GERAL" },
    admin: { nome: "Administrador", login: "admin", senha: "admin123" }, modo: "loja", ramo: "comercio", moedas_pos: [] });
  await rpc("auth.login", { login: "admin", senha: "admin123" });

  const linhas = Array.from({ length: 15000 }, (_, i) => ({ id: i, nome: "Artigo nº " + i + " — açúcar", preco: i * 1.5, activo: i % 3 === 0 }));
  const valor = {
    linhas,
    texto: "çãõ€😀 ".repeat(150000),
    mapa: Object.fromEntries(Array.from({ length: 10000 }, (_, i) => ["chave" + i, { v: i }])),
    grupos: [1, { dentro: linhas.slice(0, 8000) }, "fim"],
  };
  console.log("PECAS a enviar o eco");
  const volta = await window.mercalo.invocar("teste.eco", { valor });
  // The window keeps the members of an object in the order of their names, as every answer has them.
  const canonico = (v) => JSON.stringify(v, (_, x) =>
    x && typeof x === "object" && !Array.isArray(x) ? Object.fromEntries(Object.keys(x).sort().map((k) => [k, x[k]])) : x);
  const eco = canonico(volta) === canonico(valor) ? "igual" : "diferente";
  const pecas = contagem["rpc.peca"] || 0;

  console.log("PECAS eco " + eco + " em " + pecas + " peças; a enviar o livro");
  const bytes = new Uint8Array(3 * 1048576 + 5);
  for (let i = 0, x = 12345; i < bytes.length; i++) { x = (x * 1103515245 + 12345) >>> 0; bytes[i] = x >>> 24; }
  const envio = await window.mercalo.enviarBytes(bytes);
  const envios = contagem["envio.juntar"];
  const { ficheiro } = await rpc("sistema.exportarBinario", { nome: "pecas.xlsx" }, { base64: envio });
  let outra = "";
  try { await rpc("sistema.exportarBinario", { nome: "outra.xlsx" }, { base64: envio }); } catch (e) { outra = String(e.message || e); }
  const soma = [...new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))].map((b) => b.toString(16).padStart(2, "0")).join("");
  // Calls the window refuses: no parameters; an upload named for parameters that are not an object.
  const recusa = (args) => window.mercalo.invocar("rpc", args).then(() => "aceite", (e) => String(e.message || e));
  const semParams = await recusa({ method: "empresa.obter" });
  const pequeno = await window.mercalo.enviarBytes(new Uint8Array([1, 2, 3]));
  const enviosMal = await recusa({ method: "sistema.exportarBinario", params: null, envios: { base64: pequeno } });
  const mensagem = (cmd, args) => enviar({ cmd, args }).then(() => "aceite", (e) => String(e.message || e));
  const envioDecimal = await mensagem("envio.juntar", { envio: 1.5, base64: "QUJD" });
  const pecaFora = await mensagem("rpc.peca", { resposta: 999999 });
  return JSON.stringify({ eco, pecas, envios, ficheiro, soma, outra, semParams, enviosMal, envioDecimal, pecaFora });'
correr_janela 280
resultado="$(grep -oE '^RESULTADO: .*' <<<"$saida" | cut -d' ' -f2- || true)"
[[ -n "$resultado" ]] || falhou "a página não deu resultado"
campo() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$resultado" "$1"; }
[[ "$(campo eco)" == igual ]] || falhou "o valor voltou diferente"
# About 3.5 MiB of answer: at least four pieces.
(($(campo pecas) >= 4)) || falhou "a resposta veio em $(campo pecas) peças"
# 3 MiB as 4 MiB of Base64, a mebibyte a message.
[[ "$(campo envios)" == 5 ]] || falhou "o livro foi em $(campo envios) mensagens"
ficheiro="$(campo ficheiro)"
[[ "$ficheiro" == "$HOME"/* && -f "$ficheiro" ]] || falhou "ficheiro escrito fora da pasta esperada: $ficheiro"
[[ "$(sha256sum "$ficheiro" | cut -d' ' -f1)" == "$(campo soma)" ]] || falhou "o ficheiro escrito não tem os bytes enviados"
[[ "$(campo outra)" == "O envio já não está na janela." ]] || falhou "um envio já tomado serviu outra vez: $(campo outra)"
[[ "$(campo semParams)" == "Comando rpc sem method ou params." ]] || falhou "uma chamada sem params: $(campo semParams)"
[[ "$(campo enviosMal)" == "Comando rpc com envios mal indicados." ]] || falhou "um envio para params nulos: $(campo enviosMal)"
[[ "$(campo envioDecimal)" == "O número do envio tem de ser um número inteiro." ]] ||
  falhou "uma peça de um envio de número 1.5: $(campo envioDecimal)"
[[ "$(campo pecaFora)" == "A resposta já não está na janela." ]] || falhou "uma peça que a janela não tem: $(campo pecaFora)"
echo "eco igual em $(campo pecas) peças; livro de $(stat -c %s "$ficheiro") bytes igual"

#!/usr/bin/env bash
# The window's memory under a virtual display: the page's view is in the
# window's own web context (the one that tells WebKit to give memory back
# early), not in WebKit's default one, and a printout's sheet opened from the
# page is in the page's context too (it loads the window's own page there).
# Once the calls have ended and the window has been at rest a moment, the
# memory they left free in the window's process is given back.
source "$(dirname "$0")/ambiente.sh"
export MERCALO_JANELA_TESTE_JS='
  const invocar = (cmd, args) => window.mercalo.invocar(cmd, args || {});
  const pagina = await invocar("teste.contexto");
  const folha = await invocar("impressao.abrir");
  const comFolha = await invocar("teste.contexto");
  await invocar("impressao.fechar", { folha });
  const antes = (await invocar("teste.memoria")).devolvida;
  await invocar("rpc", { method: "empresa.obter", params: {} }).catch(() => {});
  let devolvida = false;
  for (const fim = Date.now() + 20000; !devolvida && Date.now() < fim; await new Promise((r) => setTimeout(r, 50)))
    devolvida = (await invocar("teste.memoria")).devolvida > antes;
  return JSON.stringify({ pagina, folha: folha > 0, comFolha, devolvida });'
correr_janela 120
esperado='RESULTADO: {"pagina":true,"folha":true,"comFolha":true,"devolvida":true}'
grep -qF "$esperado" <<<"$saida" || falhou "esperado: $esperado"

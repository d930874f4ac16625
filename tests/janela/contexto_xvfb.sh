#!/usr/bin/env bash
# The window's views under a virtual display: the page's view is in the
# window's own web context (the one that tells WebKit to give memory back
# early), not in WebKit's default one, and a printout's sheet opened from the
# page is in the page's context too (it loads the window's own page there).
source "$(dirname "$0")/ambiente.sh"
export MERCALO_JANELA_TESTE_JS='
  const invocar = (cmd, args) => window.mercalo.invocar(cmd, args || {});
  const pagina = await invocar("teste.contexto");
  const folha = await invocar("impressao.abrir");
  const comFolha = await invocar("teste.contexto");
  await invocar("impressao.fechar", { folha });
  return JSON.stringify({ pagina, folha: folha > 0, comFolha });'
correr_janela 90
esperado='RESULTADO: {"pagina":true,"folha":true,"comFolha":true}'
grep -qF "$esperado" <<<"$saida" || falhou "esperado: $esperado"

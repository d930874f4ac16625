#!/usr/bin/env bash
# A long printout's sheet in the window, under a virtual display: the page
# opens a sheet (a web view of the window's own, away from the page), hands it
# the style, four thousand rows in slices and the sheet's frame, each answered
# by the sheet's page; the window prints that view (here to a PDF file, with
# no dialog) and the sheet is gone once printed. A sheet closed unprinted goes
# too, and a message for a sheet that is gone is refused with its sentence.
source "$(dirname "$0")/ambiente.sh"
export MERCALO_JANELA_TESTE_PDF="$dados/folha.pdf"
export MERCALO_JANELA_TESTE_JS='
  const invocar = (cmd, args) => window.mercalo.invocar(cmd, args || {});
  const recusa = (cmd, args) => invocar(cmd, args).then(() => "aceite", (e) => String(e.message || e));
  const esperar = async (teste) => { while (!(await teste())) await new Promise((r) => setTimeout(r, 50)); };
  const LINHAS = 4000, FATIA = 1000;
  const folha = await invocar("impressao.abrir");
  const abertas = await invocar("teste.impressoes");
  const falar = (mensagem) => invocar("impressao.mensagem", { folha, mensagem });
  const estilo = await falar({ tipo: "estilo", css: "td { font: 10pt sans-serif }", titulo: "Lista de stock" });
  const lidas = [];
  for (let i = 0; i < LINHAS; i += FATIA) {
    let html = "";
    for (let k = i; k < i + FATIA; k++) html += "<tr><td>" + (k + 1) + "</td><td>Artigo nº " + (k + 1) + " — açúcar</td></tr>";
    lidas.push(invocar("impressao.mensagem", { folha, mensagem: { tipo: "linhas", lugar: 0, etiqueta: "TBODY", n: FATIA }, html }));
  }
  const respostas = await Promise.all(lidas);
  const montada = await falar({ tipo: "montar", html: "<h1>Lista de stock</h1><table><tbody data-moldura=\"0\" data-moldura-antes=\"0\"></tbody></table>" });
  const linhasNaPagina = document.querySelectorAll("tr").length;
  const impressa = await invocar("impressao.imprimir", { folha });
  await esperar(async () => (await invocar("teste.impressoes")) === 0);
  const depoisRecusa = await recusa("impressao.mensagem", { folha, mensagem: { tipo: "estilo", css: "", titulo: "" } });
  const outra = await invocar("impressao.abrir");
  await invocar("impressao.fechar", { folha: outra });
  await esperar(async () => (await invocar("teste.impressoes")) === 0);
  const fechadaRecusa = await recusa("impressao.imprimir", { folha: outra });
  return JSON.stringify({ novo: folha > 0 && outra !== folha, abertas, estilo, linhas: respostas.every((r, i) => r.tipo === "linhas" && r.lugar === 0 && r.n === FATIA),
                          montada, linhasNaPagina, impressa, depoisRecusa, fechadaRecusa });'
correr_janela 160
esperado='RESULTADO: {"novo":true,"abertas":1,"estilo":{"tipo":"estilo"},"linhas":true,"montada":{"tipo":"montada"},"linhasNaPagina":0,"impressa":null,"depoisRecusa":"A folha de impressão já não está na janela.","fechadaRecusa":"A folha de impressão já não está na janela."}'
grep -qF "$esperado" <<<"$saida" || falhou "esperado: $esperado"
# The PDF holds the sheet's pages: four thousand rows take well over forty.
paginas="$(python3 - "$MERCALO_JANELA_TESTE_PDF" <<'PY'
import re, sys, zlib
dados = open(sys.argv[1], "rb").read()
texto = dados
for m in re.finditer(rb"stream\r?\n(.*?)\r?\nendstream", dados, re.S):
    try:
        texto += zlib.decompress(m.group(1))
    except zlib.error:
        pass
print(len(re.findall(rb"/Type\s*/Page(?![a-zA-Z])", texto)))
PY
)" || falhou "a folha não foi impressa em $MERCALO_JANELA_TESTE_PDF"
echo "páginas impressas: $paginas"
(( paginas >= 40 )) || falhou "a folha impressa tem $paginas páginas"

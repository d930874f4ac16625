#!/usr/bin/env python3
"""A cashier's working session in the desktop window, through the X server's
real keyboard and mouse (xdotool's XTEST input), run inside a virtual display.

Run by sessao_xvfb.sh as: sessao.py <mercalo> <folder of this file>.

The shop is set up through the browser door first (company, one article with a
barcode); then the window opens and is driven only by input: sign-in, every
screen twice (from the menu with the mouse, then through the search palette
from the keyboard, so each screen is also opened again after it was closed),
sales from the keyboard (code, F12, amount, Enter) with the till opened from
the palette typed fast (its name typed 12 ms a key over a search that lists the
article, Enter at once), sign-out (with the mouse and through the palette) and
sign-in three times (the first two after the idle time after which the web
engine lets its script context go), and the page's process ended in the middle
of a payment (the window's notice over the page while it opens again, a key
then refused and said so, the sale and its payment back to be finished), and
ended again in the middle of a sale and of a payment with a key pressed every
0.3 s from 0.3 s after the end until 3 s after the till is back: every key is
named by the window's notice or received by the till once it said it was
ready, none lost, the code field holds none of them, the sale is issued once;
and once more with the new page held (SIGSTOP) past the window's limit: the
notice says the page has not said it is ready and lets a key through, and
goes when the page, let go, says it.
The scenario "regresso" is that alone, MERCALO_REGRESSO_VEZES times (2 unless
given; a sale and a payment in turn), with the figures of each time (for
bench/janela_regresso.sh, which runs it beside busy loops). Every step
waits on what the page shows (the probe sonda.js reports it on the window's
standard output). Any end of the window before the last step (a crash, a
signal) fails the run; at the end a stop signal must close the window in
order: exit status 0, the database's log copied back into its file.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from conducao import (EAN, Falha, Janela, abrir_pela_paleta, abrir_pelo_menu, emitido, entrar, esperar_que, ir_para_o_caixa,
                      passo, preparar_loja, processo_da_pagina, processos_da_pagina, sair, telas, terminar_em_ordem, vender)

EXE, PASTA, CENARIO = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
DADOS = Path(tempfile.mkdtemp(prefix="mercalo-sessao-"))


def sessao(j):
    j.esperar(lambda e: any(c[0] == "login" for c in e.get("campos", [])), "o formulário de entrada")
    j.encontrar()
    passo(f"janela {j.tamanho[0]}x{j.tamanho[1]} aberta; a entrar")
    entrar(j)
    vistas = telas(j)
    passo(f"{len(vistas)} ecrãs no menu")
    for titulo, endereco, rotulo in vistas:
        abrir_pelo_menu(j, titulo, endereco, rotulo)
    passo(f"{len(vistas)} ecrãs abertos pelo menu")
    for _, endereco, rotulo in vistas:
        abrir_pela_paleta(j, rotulo, [a for _, a, r in vistas if r == rotulo] + [endereco])
    passo(f"{len(vistas)} ecrãs abertos pela paleta")
    for vez in range(1, 4):
        ir_para_o_caixa(j, depressa=True)
        docs = [vender(j) for _ in range(2)]
        passo(f"{vez}.ª entrada: vendas {', '.join(docs)}; a terminar a sessão")
        sair(j, pela_paleta=vez % 2 == 0)
        if vez in (1, 2):
            # The cashier steps away: past ten idle seconds the web engine
            # lets its script context go and makes a new one for the next call.
            passo("parado 12 s no formulário de entrada")
            time.sleep(12)
        entrar(j)
    ir_para_o_caixa(j)
    passo("a meio de um pagamento, o processo da página termina: a página volta a abrir")
    pagamento_depois_de_a_pagina_terminar(j)
    passo("depois de reaberta: venda " + vender(j))
    for pagamento in (False, True):
        teclas_durante_o_regresso(j, pagamento)
    pagina_calada(j)
    passo("SIGTERM")
    terminar_em_ordem(j)
    passo("a janela terminou em ordem")


def matar_e_parar_a_seguinte(j):
    """Kills the page's process and stops (SIGSTOP) the one the window starts
    in its place; gives that one, the page's load before and where the
    window's lines stood."""
    antigo = processo_da_pagina(j)
    if not antigo:
        raise Falha("o processo da página não foi encontrado")
    carga, desde = j.estado["carga"], len(j.linhas)
    os.kill(antigo, signal.SIGKILL)
    j.esperar_linha("a página volta a abrir", desde)
    novo = esperar_que(lambda: next((p for p in processos_da_pagina(j.proc.pid) if p != antigo), None),
                       "o novo processo da página")
    os.kill(novo, signal.SIGSTOP)
    return novo, carga, desde


def pagamento_depois_de_a_pagina_terminar(j):
    """A sale read and its cash typed in the payment, then the page's process
    killed: the window covers the page with its notice while the page opens
    again, a key pressed then does not reach it and the notice says so, and
    the page comes back on the till with the sale and the payment as it was
    typed; its Enter issues the sale. To press the key while the notice is
    surely up, the new page's process is held (SIGSTOP) until the key was
    refused; when the page was back before it could be held, the round is
    made again."""
    j.escrever(EAN)
    j.teclas("Return")
    j.esperar(lambda e: e.get("linhas") == 1, "a linha do artigo lido")
    j.teclas("F12")
    j.esperar(lambda e: e.get("foco") == "pag-NU", "o pagamento com o foco no numerário")
    j.escrever("2000")
    j.esperar(lambda e: e.get("pagamento_guardado") == "2000", "o pagamento guardado pela página")
    for vez in range(3):
        novo, carga, desde = matar_e_parar_a_seguinte(j)
        try:
            j.focar()
            j.teclas("F12")
            recusa = j.esperar(lambda e: j.linha("não contou (F12)", desde) or j.linha("A página voltou a abrir", desde),
                               "a tecla recusada ou a página de volta")
        finally:
            os.kill(novo, signal.SIGCONT)
        j.esperar(lambda e: e.get("carga") != carga, "a página aberta de novo", 120)
        if "não contou" in recusa:
            j.esperar_linha("A página voltou a abrir (1 tecla não contou).", desde)
            break
        passo("a página voltou antes de a tecla chegar: de novo")
        if vez == 2:
            raise Falha("a página voltou sempre antes de a tecla chegar")
    j.focar()
    j.esperar(lambda e: e.get("hash") == "#/pos" and e.get("linhas") == 1 and e.get("foco") == "pag-NU" and e.get("valor") == "2000",
              "o caixa com a venda e o pagamento como estava")
    passo("a página voltou com a venda e o pagamento; a tecla premida entretanto não contou e o aviso disse-o")
    j.teclas("Return")
    doc = emitido(j)
    j.esperar(lambda e: e.get("pagamento_guardado") is None, "o pagamento esquecido depois de emitido")
    passo("a venda paga depois de a página voltar: " + doc)


def pagina_calada(j):
    """The page's process killed on the till and the new one held (SIGSTOP)
    until the window's limit has passed: the window says the page has not
    said it is ready and lets keys through (a key pressed then is not named);
    let go, the page says it is ready and the notice goes."""
    for vez in range(3):
        novo, carga, desde = matar_e_parar_a_seguinte(j)
        try:
            if j.linha("A página voltou a abrir", desde):
                passo("a página voltou antes de ser parada: de novo")
                continue
            j.esperar_linha("A página não disse que está pronta ao fim de 30 s", desde, 60)
            j.focar()
            j.teclas("5")
        finally:
            os.kill(novo, signal.SIGCONT)
        # No key held back: the window's last word on it names none.
        fim = j.esperar_linha("A página voltou a abrir", desde, 120)
        if "não cont" in fim:
            raise Falha(f"depois do limite a janela ainda reteve uma tecla: «{fim}»")
        j.esperar(lambda e: e.get("carga") != carga and e.get("pronta") and e.get("hash") == "#/pos"
                  and e.get("foco") == "pos-codigo", "o caixa de volta")
        passo("a página parada além do limite: o aviso disse-o e deixou passar as teclas; voltou a abrir")
        j.x("key", "ctrl+a", "BackSpace")
        j.esperar(lambda e: e.get("codigo") == "", "o campo do código vazio")
        return
    raise Falha("a página voltou sempre antes de ser parada")


def vendas_do_caixa(j):
    """The cash's documents, from the till's badge ("Caixa aberto · n vendas")."""
    m = re.search(r"(\d+)", j.estado.get("caixa") or "")
    return int(m.group(1)) if m else 0


def teclas_durante_o_regresso(j, pagamento, exigir=True):
    """A sale read (and, with `pagamento`, its cash typed in the payment), then
    the page's process killed, and the key 5 pressed every 0.3 s from 0.3 s
    after the kill until 3 s after the page said its till was ready. Each key
    is either named by the window (held back under its notice) or received by
    the page after it said it was ready; none reaches it before, none is lost.
    The code field is empty when the page says it is ready, and after the sale
    (paid at 2000 again) holds nothing; the sale is issued once, whole.
    Returns the figures: keys sent, named, delivered, received before ready,
    lost (with `exigir` False, keys lost or early are counted, not failed)."""
    j.escrever(EAN)
    j.teclas("Return")
    j.esperar(lambda e: e.get("linhas") == 1, "a linha do artigo lido")
    if pagamento:
        j.teclas("F12")
        j.esperar(lambda e: e.get("foco") == "pag-NU", "o pagamento com o foco no numerário")
        j.escrever("2000")
        j.esperar(lambda e: e.get("pagamento_guardado") == "2000", "o pagamento guardado pela página")
    vendas = vendas_do_caixa(j)
    antigo = processo_da_pagina(j)
    if not antigo:
        raise Falha("o processo da página não foi encontrado")
    carga, desde = j.estado["carga"], len(j.linhas)
    j.focar()
    os.kill(antigo, signal.SIGKILL)
    morte = time.monotonic()
    enviadas, proxima, fim = 0, morte + 0.3, None
    while fim is None or time.monotonic() < fim:
        j.viva()
        e = j.estado
        if fim is None and e.get("carga") != carga and e.get("pronta"):
            fim = time.monotonic() + 3
        if time.monotonic() - morte > 120 * j.paciencia:
            raise Falha(f"há {120 * j.paciencia:.0f} s à espera de que a página volte a dizer que está pronta")
        if time.monotonic() >= proxima:
            j.x("key", "5")
            enviadas += 1
            proxima += 0.3
        time.sleep(0.01)
    nomeadas = lambda: sum("Tecla premida enquanto a página volta a abrir: não contou" in l for l in j.linhas[desde:])
    entregues = lambda e: e.get("teclas_antes_de_pronta", 0) + e.get("teclas_depois_de_pronta", 0)
    # The last keys' count comes with the page's next report: on two cores that three
    # other suites shared, it was still on its way 10 s after the last key.
    try:
        j.esperar(lambda e: nomeadas() + entregues(e) >= enviadas, "cada tecla nomeada ou recebida", 60)
    except Falha:
        pass
    e = j.estado
    figuras = {"enviadas": enviadas, "nomeadas": nomeadas(), "entregues": e.get("teclas_depois_de_pronta", 0),
               "antes": e.get("teclas_antes_de_pronta", 0)}
    figuras["perdidas"] = enviadas - figuras["nomeadas"] - figuras["entregues"] - figuras["antes"]
    oque = "pagamento" if pagamento else "venda"
    passo(f"a meio de um(a) {oque}: {enviadas} teclas premidas, {figuras['nomeadas']} nomeadas pelo aviso, "
          f"{figuras['entregues']} recebidas pelo caixa pronto, {figuras['antes']} recebidas antes de pronto, "
          f"{figuras['perdidas']} perdidas")
    if exigir and (figuras["perdidas"] or figuras["antes"]):
        raise Falha(f"teclas perdidas ou recebidas antes de o caixa estar pronto: {figuras}")
    j.esperar_linha("A página voltou a abrir", desde)
    if e.get("codigo_na_pronta") != "":
        raise Falha(f"o campo do código tinha «{e.get('codigo_na_pronta')}» quando o caixa ficou pronto")
    if pagamento:
        j.esperar(lambda e: e.get("hash") == "#/pos" and e.get("linhas") == 1 and e.get("foco") == "pag-NU",
                  "o caixa com a venda e o pagamento")
        if e.get("codigo") != "":
            raise Falha(f"o campo do código tem «{e.get('codigo')}» sob o pagamento")
        j.escrever("2000")
    else:
        # What the till received once ready went to its code field, and only that.
        if (e.get("linhas"), e.get("codigo")) != (1, "5" * figuras["entregues"]):
            raise Falha(f"o caixa voltou com {e.get('linhas')} linha(s) e «{e.get('codigo')}» no código, "
                        f"não 1 e as {figuras['entregues']} teclas recebidas")
        j.x("key", "ctrl+a", "BackSpace")
        j.esperar(lambda e: e.get("codigo") == "", "o campo do código vazio")
        j.teclas("F12")
        j.esperar(lambda e: e.get("foco") == "pag-NU", "o pagamento com o foco no numerário")
        j.escrever("2000")
    j.teclas("Return")
    doc = emitido(j)
    j.esperar(lambda e: vendas_do_caixa(j) == vendas + 1, f"{vendas + 1} vendas no caixa")
    if j.estado.get("codigo") != "":
        raise Falha(f"depois da venda o campo do código tem «{j.estado.get('codigo')}»")
    passo(f"a venda retomada emitida uma vez: {doc}")
    return figuras


def regresso(j):
    """The page's process ended MERCALO_REGRESSO_VEZES times, a sale and a
    payment in turn, with keys pressed meanwhile (teclas_durante_o_regresso);
    the figures of each time and their sums."""
    j.esperar(lambda e: any(c[0] == "login" for c in e.get("campos", [])), "o formulário de entrada")
    j.encontrar()
    entrar(j)
    ir_para_o_caixa(j)
    somas = {}
    for vez in range(int(os.environ.get("MERCALO_REGRESSO_VEZES", "2"))):
        for k, v in teclas_durante_o_regresso(j, vez % 2 == 1, exigir=False).items():
            somas[k] = somas.get(k, 0) + v
    passo("somas: " + ", ".join(f"{k} {v}" for k, v in somas.items()))
    terminar_em_ordem(j)
    passo("a janela terminou em ordem")


def ecra_pequeno(j):
    """A new installation on the screen of the run: the window opens at
    1366x820 and takes no less than 1024x680, each cut down to the screen's
    work area (the first-run wizard's "Seguinte" within reach); a resize below
    the least size is refused; a stop signal closes it in order."""
    # The first start makes the database (every migration, sanitized): on a
    # machine whose every core is busy that alone has taken over 45 s.
    j.esperar(lambda e: any(b[0] == "Seguinte" for b in e.get("botoes", [])), "o assistente da primeira vez", 150)
    j.encontrar()
    ecra = tuple(int(v) for v in j.x("getdisplaygeometry").split())
    passo(f"janela {j.tamanho[0]}x{j.tamanho[1]} num ecrã {ecra[0]}x{ecra[1]}")
    esperado = (min(1366, ecra[0]), min(820, ecra[1]))
    minimo = (min(1024, ecra[0]), min(680, ecra[1]))
    if j.tamanho != esperado:
        raise Falha(f"a janela abriu com {j.tamanho[0]}x{j.tamanho[1]}, não {esperado[0]}x{esperado[1]}")

    visto = [j.tamanho]

    def no_minimo():
        geo = dict(l.split("=", 1) for l in j.x("getwindowgeometry", "--shell", j.id).split())
        visto[0] = (int(geo["WIDTH"]), int(geo["HEIGHT"]))
        return visto[0] == minimo

    j.x("windowsize", j.id, "600", "400")
    try:
        esperar_que(no_minimo, f"a janela no tamanho mínimo {minimo[0]}x{minimo[1]}", 20)
    except Falha as f:
        raise Falha(f"{f}: ficou com {visto[0][0]}x{visto[0][1]}")
    passo(f"600x400 recusado: a janela ficou com {minimo[0]}x{minimo[1]}")
    # The page laid out again at that size before its buttons are clicked.
    j.esperar(lambda e: e.get("pagina") == list(minimo), f"a página em {minimo[0]}x{minimo[1]}")
    j.assentar("a página no tamanho mínimo")
    j.encontrar()
    j.clicar("Seguinte")
    j.esperar(lambda e: any(c[0] == "as-nome" for c in e.get("campos", [])), "o passo seguinte do assistente")
    j.assentar("o assistente")
    terminar_em_ordem(j)
    passo("a janela terminou em ordem")


def correr(cenario):
    if cenario in (sessao, regresso):
        passo("a loja preparada pela porta do navegador")
        preparar_loja(EXE, DADOS)
    # The kills' count runs beside busy loops (bench/janela_regresso.sh): its waits are longer.
    j = Janela(EXE, DADOS, paciencia=3.0 if cenario == regresso else 1.0)
    try:
        cenario(j)
    except Falha:
        j.parar()
        raise
    finally:
        j.erros.close()


try:
    correr({"sessao": sessao, "ecra": ecra_pequeno, "regresso": regresso}[CENARIO])
except Falha as f:
    print("FALHOU:", f, file=sys.stderr)
    erros = (DADOS / "erros").read_text(errors="replace").splitlines() if (DADOS / "erros").exists() else []
    print("\n".join(erros[-40:]), file=sys.stderr)
    sys.exit(1)
finally:
    subprocess.run(["rm", "-rf", str(DADOS)])

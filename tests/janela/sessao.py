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
then refused and said so, the sale and its payment back to be finished). Every step
waits on what the page shows (the probe sonda.js reports it on the window's
standard output). Any end of the window before the last step (a crash, a
signal) fails the run; at the end a stop signal must close the window in
order: exit status 0, the database's log copied back into its file.
"""
import os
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
    passo("SIGTERM")
    terminar_em_ordem(j)
    passo("a janela terminou em ordem")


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
        antigo = processo_da_pagina(j)
        if not antigo:
            raise Falha("o processo da página não foi encontrado")
        carga, desde = j.estado["carga"], len(j.linhas)
        os.kill(antigo, signal.SIGKILL)
        j.esperar_linha("a página volta a abrir", desde)
        novo = esperar_que(lambda: next((p for p in processos_da_pagina(j.proc.pid) if p != antigo), None),
                           "o novo processo da página")
        os.kill(novo, signal.SIGSTOP)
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


def ecra_pequeno(j):
    """A new installation on the screen of the run: the window opens at
    1366x820 and takes no less than 1024x680, each cut down to the screen's
    work area (the first-run wizard's "Seguinte" within reach); a resize below
    the least size is refused; a stop signal closes it in order."""
    j.esperar(lambda e: any(b[0] == "Seguinte" for b in e.get("botoes", [])), "o assistente da primeira vez")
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
    if cenario == sessao:
        passo("a loja preparada pela porta do navegador")
        preparar_loja(EXE, DADOS)
    j = Janela(EXE, DADOS)
    try:
        cenario(j)
    except Falha:
        j.parar()
        raise
    finally:
        j.erros.close()


try:
    correr({"sessao": sessao, "ecra": ecra_pequeno}[CENARIO])
except Falha as f:
    print("FALHOU:", f, file=sys.stderr)
    erros = (DADOS / "erros").read_text(errors="replace").splitlines() if (DADOS / "erros").exists() else []
    print("\n".join(erros[-40:]), file=sys.stderr)
    sys.exit(1)
finally:
    subprocess.run(["rm", "-rf", str(DADOS)])

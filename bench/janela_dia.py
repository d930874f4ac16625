#!/usr/bin/env python3
"""A cashier's day in the desktop window, with the X server's real keyboard
and mouse (xdotool), and the memory of the window's processes through it.

Run by janela_dia.sh as: janela_dia.py <mercalo> <minutes> [ecras_loja_semear].

Two windows run side by side, each on a virtual display and a shop of its
own: the first with the probe (tests/janela/sonda.js), which tells the
driver where to click and when a step is done; the second without it, given
the same input a fixed time later (the pointer moved relative to its own
window). Rounds go on until the minutes are over; each round:
the till through the search palette, three sales from the keyboard (code,
F12, amount, Enter, the issued document shown, Escape), three back-office
screens through the palette typed fast, every second round the list of
articles to Excel, every fourth the till closed (its report shown) and
opened again at the next round. Every 5 s the resident memory (VmRSS) of
each window and of its WebKit processes (found among its descendants) is
read; each minute's value is the median of its readings, its highest beside
it: WebKit lets its page process rise for a few seconds with what the
page's work leaves behind before it gives it back, and one reading a minute
would tell those seconds for growth. At the end: the table, the verdict on
the page's process and on the window's (each minute within 10 % of its
value after five minutes, every reading under 400 MB, the highest reading
after five minutes beside it), and the rounds each window went through (the
second window's counted in its own database).

With the seeder given, both windows work on the big shop it seeds (one seeding,
copied) instead of a new one. With MERCALO_DIA_OCUPADA=1 both pages are busy as
a heavier screen is (bench/janela_ocupada.js: a 10 ms clock, a callback every
frame, a console line for each stretch held). A page whose process ends
(the window's line "O processo da página terminou") loads again at the sign-in:
the day signs in again and goes on; the ends are counted for each window. On
the big shop every wait is longer (PACIENCIA_LOJA_GRANDE times) and a round
that still fails is counted and left (Escape) for the next one.
"""
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "janela"))
from conducao import (Falha, Janela, abrir_pela_paleta, descendentes, entrar, ir_para_o_caixa,  # noqa: E402
                      nome_do_processo, passo, preparar_loja, preparar_loja_semeada, terminar_em_ordem, vender)

EXE, MINUTOS = sys.argv[1], float(sys.argv[2])
SEMEADOR = sys.argv[3] if len(sys.argv) > 3 else None
OCUPADA = os.environ.get("MERCALO_DIA_OCUPADA") == "1"
PACIENCIA_LOJA_GRANDE = 4.0
ATRASO_SEGUNDA = 20.0  # s between the first window's first input and the second's
FOLGA_SEGUNDA = 1.3  # the second window's pauses between inputs, as a share of the first's
ECRA = "1366x768x24"
LEITURAS_POR_MINUTO = 12  # the memory read every 5 s
# Back-office screens, three a round in turn: (label in the palette, addresses it opens).
RETAGUARDA = [
    ("Lista de Artigos", ["#/artigos"]),
    ("Documentos Emitidos", ["#/documentos?grupo=VENDAS"]),
    ("Mapa e Movimentos de Stock", ["#/stock"]),
    ("Clientes", ["#/clientes"]),
    ("Caixa e Fechos (POS)", ["#/caixa"]),
    ("Relatórios e Mapas de Imposto", ["#/relatorios"]),
    ("Painel", ["#/", ""]),
]


def ecra_virtual():
    """An X server of its own (Xvfb on the first free display): (process, display)."""
    leitura, escrita = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(escrita), "-screen", "0", ECRA, "-nolisten", "tcp"],
                         pass_fds=(escrita,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(escrita)
    with os.fdopen(leitura) as f:
        numero = f.readline().strip()
    if not numero:
        raise Falha("o Xvfb não abriu")
    return x, ":" + numero


def status_kib(pid, campo):
    """A field of /proc/<pid>/status in KiB (VmRSS, RssAnon); 0 once the process has ended."""
    try:
        for linha in Path(f"/proc/{pid}/status").read_text().splitlines():
            if linha.startswith(campo + ":"):
                return int(linha.split()[1])
    except OSError:
        pass
    return 0


def memoria(janela):
    """MB resident: the window's own, its page processes' (all) and of those their own memory (RssAnon, what
    WebKit's memory pressure is measured on, without the libraries), its network process's; None once it has ended."""
    if janela.proc.poll() is not None:
        return None
    pid = janela.proc.pid
    pagina = propria = rede = 0
    for p in descendentes(pid):
        nome = nome_do_processo(p)
        if nome == "WebKitWebProcess"[:15]:
            pagina += status_kib(p, "VmRSS")
            propria += status_kib(p, "RssAnon")
        elif nome == "WebKitNetworkProcess"[:15]:
            rede += status_kib(p, "VmRSS")
    return {"janela": status_kib(pid, "VmRSS") / 1024, "pagina": pagina / 1024, "propria": propria / 1024, "rede": rede / 1024}


class Diario:
    """The input sent to the first window, for the second: (seconds since the start, xdotool's arguments)."""

    def __init__(self, t0):
        self.t0 = t0
        self.acoes = []
        self.fim = False
        self.mudou = threading.Condition()

    def juntar(self, args):
        with self.mudou:
            self.acoes.append((time.monotonic() - self.t0, args))
            self.mudou.notify_all()

    def acabar(self):
        with self.mudou:
            self.fim = True
            self.mudou.notify_all()


def seguir(diario, primeira, segunda, falhas):
    """The first window's input given to the second ATRASO_SEGUNDA s later:
    its window in place of the first's (the pointer is moved relative to the
    window); what only asks the X server is not repeated."""
    fim = time.monotonic() + 120
    while not segunda.id and time.monotonic() < fim:
        segunda.id = segunda.procurar()
        time.sleep(0.2)
    if not segunda.id:
        falhas.append("a segunda janela não apareceu")
        return
    i = 0
    antes = None  # (when the first window had the last input repeated, when the second had it)
    while True:
        with diario.mudou:
            while i >= len(diario.acoes) and not diario.fim:
                diario.mudou.wait()
            if i >= len(diario.acoes):
                return
            quando, args = diario.acoes[i]
        i += 1
        if args[0] in ("getwindowgeometry", "getdisplaygeometry", "search"):
            continue
        # No probe tells when the second window is ready for the next input:
        # each pause of the first is given it longer (the pages share the processors).
        alvo = (diario.t0 + quando + ATRASO_SEGUNDA if antes is None
                else antes[1] + FOLGA_SEGUNDA * (quando - antes[0]) + 0.1)
        espera = alvo - time.monotonic()
        if espera > 0:
            time.sleep(espera)
        antes = (quando, time.monotonic())
        args = [segunda.id if a == primeira.id else a for a in args]  # pointer moves are relative to it
        try:
            segunda.x(*args)
        except Falha as f:
            falhas.append(str(f))
        if segunda.proc.poll() is not None:
            falhas.append(f"a segunda janela terminou (estado {segunda.proc.returncode})")
            return


def exportar_excel(j):
    """The list of articles to Excel: the button, pressed again while the list is still coming."""
    abrir_pela_paleta(j, "Lista de Artigos", ["#/artigos"], 8)
    feito = lambda e: any(a.startswith("Ficheiro Excel exportado") for a in e.get("avisos", []))
    for vez in range(5):
        j.clicar("Excel")
        try:
            j.esperar(feito, "o livro exportado", 5 if vez < 4 else 45)
            break
        except Falha:
            if vez == 4:
                raise
    j.assentar("a exportação")


def fechar_caixa(j):
    """The till closed from the cash screen with a total counted; its report shown and closed."""
    abrir_pela_paleta(j, "Caixa e Fechos (POS)", ["#/caixa"], 8)
    j.clicar("Fechar caixa")
    j.esperar(lambda e: any(c[0] == "fx-obs" for c in e.get("campos", [])), "o diálogo do fecho")
    j.clicar("Indicar o total")
    j.clicar_campo("fx-total")
    j.escrever("5000")
    j.clicar("Finalizar fecho")
    j.esperar(lambda e: "Relatório de fecho" in e.get("titulos", []), "o relatório de fecho")
    j.assentar("o relatório de fecho")
    j.teclas("Escape")
    j.esperar(lambda e: not e.get("dialogo"), "o relatório fechado")
    j.assentar("o caixa fechado")


def no_formulario_de_entrada(j):
    j.esperar(lambda e: any(c[0] == "login" for c in e.get("campos", [])), "o formulário de entrada", 120)


def dia(j, minutos, contas):
    no_formulario_de_entrada(j)
    j.encontrar()
    entrar(j)
    fim = time.monotonic() + minutos * 60
    ronda = 0
    while time.monotonic() < fim:
        ronda += 1
        quedas = j.quedas
        try:
            ronda_de_caixa(j, ronda, contas)
        except Falha as f:
            j.viva()
            if j.quedas != quedas:
                # The page's process ended under the round: the window loaded the page again.
                passo(f"o processo da página terminou na ronda {ronda} ({f}); entra de novo")
                no_formulario_de_entrada(j)
                entrar(j)
            elif SEMEADOR:
                passo(f"ronda {ronda} falhada ({str(f)[:200]}); segue para a próxima")
                contas["falhadas"] += 1
                j.teclas("Escape", "Escape")
            else:
                raise
        contas["rondas"] = ronda


def ronda_de_caixa(j, ronda, contas):
    ir_para_o_caixa(j)
    for _ in range(3):
        vender(j)
        contas["vendas"] += 1
    for k in range(3):
        rotulo, enderecos = RETAGUARDA[(3 * ronda + k) % len(RETAGUARDA)]
        abrir_pela_paleta(j, rotulo, enderecos, 8)
    if ronda % 2 == 0:
        exportar_excel(j)
        contas["excel"] += 1
    if ronda % 4 == 0:
        fechar_caixa(j)
        contas["fechos"] += 1


def contar_na_base(dados):
    """Sales documents and till closes in the window's database (read after it closed)."""
    base = sqlite3.connect(f"file:{dados / 'mercalo' / 'doruna.db'}?mode=ro", uri=True)
    try:
        vendas = base.execute("SELECT count(*) FROM documentos WHERE numero_doc LIKE 'FR %'").fetchone()[0]
        fechos = base.execute("SELECT count(*) FROM caixa_sessoes WHERE estado <> 'ABERTA'").fetchone()[0]
        return vendas, fechos
    finally:
        base.close()


def preparar_lojas(dados):
    """A new shop in each folder, or the big shop seeded once and copied."""
    for d in dados:
        d.mkdir()
        if not SEMEADOR:
            preparar_loja(EXE, d)
    if SEMEADOR:
        preparar_loja_semeada(EXE, SEMEADOR, dados[0])
        for d in dados[1:]:
            shutil.copytree(dados[0] / "mercalo", d / "mercalo")


def principal():
    pasta = Path(tempfile.mkdtemp(prefix="mercalo-dia-"))
    dados = [pasta / "com-sonda", pasta / "sem-sonda"]
    ecras = []
    janelas = []
    try:
        preparar_lojas(dados)
        antes = contar_na_base(dados[1])
        ecras = [ecra_virtual() for _ in dados]
        t0 = time.monotonic()
        diario = Diario(t0)
        scripts = [(Path(__file__).parent / "janela_ocupada.js").read_text()] if OCUPADA else []
        paciencia = PACIENCIA_LOJA_GRANDE if SEMEADOR else 1.0
        primeira = Janela(EXE, dados[0], sonda=True, ecra=ecras[0][1], ao_agir=diario.juntar, scripts=scripts,
                          paciencia=paciencia)
        segunda = Janela(EXE, dados[1], sonda=False, ecra=ecras[1][1], scripts=scripts)
        janelas = [primeira, segunda]
        linhas = []
        parar = threading.Event()

        def medir():
            leituras = [[], []]  # this minute's, of each window
            n = 0
            while True:
                for lidas, j in zip(leituras, janelas):
                    lidas.append(memoria(j))
                if n % LEITURAS_POR_MINUTO == 0:
                    linhas.append((n // LEITURAS_POR_MINUTO, *(resumo(lidas) for lidas in leituras)))
                    leituras = [[], []]
                    passo(f"minuto {linhas[-1][0]:3}: " + " | ".join(
                        f"{nome} página {m['pagina']:4.0f} MB (até {m['pagina_max']:4.0f}, própria {m['propria']:4.0f}) "
                        f"janela {m['janela']:4.0f} MB"
                        if m else f"{nome} acabou" for nome, m in (("com sonda", linhas[-1][1]), ("sem sonda", linhas[-1][2]))))
                n += 1
                if parar.wait(max(0.0, t0 + 60 * n / LEITURAS_POR_MINUTO - time.monotonic())):
                    return

        medidor = threading.Thread(target=medir, daemon=True)
        medidor.start()
        falhas = []
        seguidor = threading.Thread(target=seguir, args=(diario, primeira, segunda, falhas), daemon=True)
        seguidor.start()
        contas = {"rondas": 0, "vendas": 0, "excel": 0, "fechos": 0, "falhadas": 0}
        try:
            dia(primeira, MINUTOS, contas)
        except Falha:
            primeira.parar()
            raise
        finally:
            diario.acabar()
        terminar_em_ordem(primeira)
        seguidor.join()
        parar.set()
        medidor.join()
        terminar_em_ordem(segunda)
        depois = contar_na_base(dados[1])
        relatorio(linhas, contas, (depois[0] - antes[0], depois[1] - antes[1]), falhas, janelas)
    finally:
        for j in janelas:
            if j.proc.poll() is None:
                j.proc.kill()
                j.proc.wait()
            j.erros.close()
        for x, _ in ecras:
            x.terminate()
            x.wait()
        subprocess.run(["rm", "-rf", str(pasta)])


def resumo(lidas):
    """A minute's readings of one window: the median of each process's MB, and the highest of the page's and
    the window's; None once the window has ended."""
    lidas = [m for m in lidas if m]
    if not lidas:
        return None
    r = {k: statistics.median(m[k] for m in lidas) for k in lidas[0]}
    r.update(pagina_max=max(m["pagina"] for m in lidas), janela_max=max(m["janela"] for m in lidas))
    return r


def veredicto(linhas, processo):
    """A process's MB through the day: each minute's value within 10 % of its value after five minutes, and
    every reading under 400 MB; the highest single reading after five minutes beside it."""
    valores = [m[processo] for m in linhas if m]
    if len(valores) <= 5:
        return "dia curto demais para o veredicto (menos de 6 minutos)"
    base, maior = valores[5], max(valores[5:])
    pico = max(m[processo + "_max"] for m in linhas[5:] if m)
    topo = max(m[processo + "_max"] for m in linhas if m)
    ok = maior <= base * 1.10 and topo < 400
    return (f"{'CUMPRE' if ok else 'NÃO CUMPRE'}: aos 5 min {base:.0f} MB, depois até {maior:.0f} MB "
            f"({100 * (maior / base - 1):+.0f} %); uma só leitura até {pico:.0f} MB ({100 * (pico / base - 1):+.0f} %); "
            f"o maior {topo:.0f} MB (alvo ≤ +10 % e < 400 MB)")


def relatorio(linhas, contas, na_base, falhas, janelas):
    print()
    print(f"Um dia de caixa de {MINUTOS:g} min na janela sob Xvfb: {contas['rondas']} rondas, {contas['vendas']} vendas, "
          f"{contas['excel']} exportações para Excel, {contas['fechos']} fechos de caixa"
          + (f", {contas['falhadas']} rondas falhadas" if contas["falhadas"] else "") + " (com a sonda); "
          f"sem a sonda, na base: {na_base[0]} vendas, {na_base[1]} fechos"
          + (f"; {len(falhas)} entradas falhadas ({falhas[0]})" if falhas else "") + ".")
    print(f"VmRSS em MB, lido a cada {60 // LEITURAS_POR_MINUTO} s: de cada minuto a mediana das leituras e a maior ('máx').")
    print("'página' são os processos WebKitWebProcess da janela ('própria' a sua memória anónima, RssAnon), "
          "'rede' o WebKitNetworkProcess, 'janela' o processo mercalo.")
    print(f"{'min':>4} | {'com sonda: página':>17} | {'máx':>4} | {'própria':>7} | {'rede':>4} | {'janela':>6} | {'máx':>4} | "
          f"{'sem sonda: página':>17} | {'máx':>4} | {'própria':>7} | {'rede':>4} | {'janela':>6} | {'máx':>4}")
    celulas = lambda m: (f"{m['pagina']:>17.0f} | {m['pagina_max']:>4.0f} | {m['propria']:>7.0f} | {m['rede']:>4.0f} | "
                         f"{m['janela']:>6.0f} | {m['janela_max']:>4.0f}"
                         if m else f"{'—':>17} | {'—':>4} | {'—':>7} | {'—':>4} | {'—':>6} | {'—':>4}")
    for minuto, a, b in linhas:
        print(f"{minuto:>4} | {celulas(a)} | {celulas(b)}")
    for nome, i in (("com sonda", 1), ("sem sonda", 2)):
        print(f"{nome}, a página: " + veredicto([l[i] for l in linhas], "pagina"))
        print(f"{nome}, a janela: " + veredicto([l[i] for l in linhas], "janela"))
    for nome, j in zip(("com sonda", "sem sonda"), janelas):
        print(f"{nome}: o processo da página terminou {j.quedas} vezes"
              + (f"; {j.vigia} linhas da vigia (esperas > 50 ms)" if OCUPADA else "") + ".")


try:
    principal()
except Falha as f:
    print("FALHOU:", f, file=sys.stderr)
    sys.exit(1)

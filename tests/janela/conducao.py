"""Driving the desktop window from outside, through the X server's real
keyboard and mouse (xdotool's XTEST input), as a cashier would: the window
run on a data folder of its own, what its page shows read from the probe
sonda.js (one line "SONDA {json}" on the window's standard error stream
whenever it changes), and the steps of a cashier's work (sign-in, the menu,
the search palette, the till, a sale from the keyboard, sign-out).

Used by tests/janela/sessao.py and bench/janela_dia.py.
"""
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time
import unicodedata
import urllib.request
from pathlib import Path

PASTA = Path(__file__).resolve().parent
EAN = "5601234567894"
inicio = time.monotonic()


def passo(t):
    print(f"[{time.monotonic() - inicio:6.1f} s] {t}", flush=True)


class Falha(Exception):
    pass


def ambiente(dados, **extra):
    env = dict(os.environ)
    env.update(
        MERCALO_DADOS=str(dados / "mercalo"),
        XDG_DATA_HOME=str(dados / "xdg-dados"),
        XDG_CACHE_HOME=str(dados / "xdg-cache"),
        XDG_CONFIG_HOME=str(dados / "xdg-config"),
        # Leaks of the GUI libraries are not ours to chase.
        ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0",
    )
    env.update(extra)
    return env


def esperar_que(teste, oque, limite=60.0):
    fim = time.monotonic() + limite
    while time.monotonic() < fim:
        v = teste()
        if v:
            return v
        time.sleep(0.05)
    raise Falha(f"há {limite:.0f} s à espera de {oque}")


# ---- The shop, set up through the browser door (no window yet).
class PortaDoNavegador:
    """The program on `dados` without its window, its browser door open: rpc(method, params) calls through it."""

    def __init__(self, exe, dados):
        self.exe, self.dados = exe, dados

    def __enter__(self):
        self.proc = subprocess.Popen([self.exe, "--sem-janela", "--porta", "0"], env=ambiente(self.dados, DISPLAY=""),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ficheiro = self.dados / "mercalo" / "porta-janela.json"

        def ler():
            try:
                return json.loads(ficheiro.read_text())
            except (OSError, ValueError):
                return None

        try:
            self.porta = esperar_que(ler, "a porta do navegador", 90)
        except Falha:
            self.__exit__()
            raise
        return self

    def rpc(self, metodo, params=None):
        base = f"http://127.0.0.1:{self.porta['porta']}"
        pedido = urllib.request.Request(
            base + "/janela/rpc", data=json.dumps({"method": metodo, "params": params}).encode(), method="POST",
            headers={"Content-Type": "application/json", "Authorization": "Bearer " + self.porta["token"], "Origin": base})
        with urllib.request.urlopen(pedido, timeout=60) as r:
            return json.loads(r.read())

    def __exit__(self, *_):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(60)


def juntar_artigo_do_caixa(porta):
    """The article the till's sales read (EAN), signed in as the shop's administrator."""
    porta.rpc("auth.login", {"login": "admin", "senha": "admin123"})
    taxas = porta.rpc("tabelas")["taxas"]
    taxa = next((t for t in taxas if float(t["percentagem"]) == 14), taxas[0])
    porta.rpc("artigos.guardar", {"referencia": "ARZ1", "codigo_barras": EAN, "descricao": "Arroz Tio Lucas 1kg",
                                  "taxa_iva_id": taxa["id"], "preco1": 100_000, "permite_negativo": True})


def preparar_loja(exe, dados):
    """A new shop (the wizard's call) with the till's article."""
    with PortaDoNavegador(exe, dados) as porta:
        porta.rpc("setup.inicializar", {
            "empresa": {"nome": "Loja Teste, Lda", "nif": "5417038461", "endereco": "", "localidade": "Luanda",
                        "provincia": "Luanda", "telefone": "", "email": "", "regime_iva": "GERAL"},
            "admin": {"nome": "Administrador", "login": "admin", "senha": "admin123"},
            "modo": "loja", "ramo": "comercio", "moedas_pos": []})
        juntar_artigo_do_caixa(porta)


def preparar_loja_semeada(exe, semeador, dados):
    """The big shop of `semeador` (ecras_loja_semear: its administrator the wizard's) with the till's article."""
    r = subprocess.run([semeador, str(dados / "mercalo")], capture_output=True, text=True)
    if r.returncode != 0:
        raise Falha(f"{semeador}: {r.stderr.strip()[-300:]}")
    with PortaDoNavegador(exe, dados) as porta:
        juntar_artigo_do_caixa(porta)


# ---- The window and what its page shows.
class Janela:
    """The window on the data folder `dados`. With `sonda` (the probe's
    script) its page reports what it shows; `ecra` is the X display of the
    window and of its input (the environment's when None). `ao_agir`, when
    given, is told every input sent (the arguments of xdotool). `scripts`
    go into every page beside the probe (with or without it). Every wait is
    `paciencia` times as long (a big shop's screens on a loaded machine)."""

    def __init__(self, exe, dados, sonda=True, ecra=None, ao_agir=None, env_extra=None, scripts=(), paciencia=1.0):
        self.dados = dados
        self.paciencia = paciencia
        self.erros = open(dados / "erros", "w")
        extra = dict(env_extra or {})
        postos = ([(PASTA / "sonda.js").read_text()] if sonda else []) + list(scripts)
        if postos:
            extra["MERCALO_JANELA_SONDA"] = "\n".join(postos)
        if ecra:
            extra["DISPLAY"] = ecra
        self.ecra = ecra
        self.ao_agir = ao_agir
        # The page's console comes on the standard error stream, with the program's own lines.
        self.proc = subprocess.Popen([exe], env=ambiente(dados, **extra), stdout=self.erros, stderr=subprocess.PIPE,
                                     text=True, bufsize=1, errors="replace")
        self.estado = {}
        self.mudou = threading.Condition()
        self.n = 0
        self.linhas = []  # the window's own lines (not the probe's), in order
        threading.Thread(target=self._ler, daemon=True).start()
        self.id = None
        self.acoes = []  # the input sent, for the report of a failure
        self.documentos = set()  # those the session issued
        self.quedas = 0  # the page's process ended unasked (the window says so and loads the page again)
        self.vigia = 0  # lines of a busy page's watcher (bench/janela_ocupada.js): stretches it was held

    def _ler(self):
        for linha in self.proc.stderr:
            i = linha.find("SONDA {")
            if i < 0:
                if "O processo da página terminou" in linha:
                    self.quedas += 1
                elif "VIGIA " in linha:
                    self.vigia += 1
                self.erros.write(linha)
                self.erros.flush()
                with self.mudou:
                    self.linhas.append(linha.strip())
                    self.mudou.notify_all()
                continue
            try:
                e = json.loads(linha[i + 6:])
            except ValueError:
                continue
            with self.mudou:
                self.estado = e
                self.n += 1
                self.mudou.notify_all()

    def parar(self):
        """After a failure: the last input sent, and the window ended."""
        print("\n".join(self.acoes[-15:]), file=sys.stderr)
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def viva(self):
        if self.proc.poll() is not None:
            st = self.proc.returncode
            raise Falha(f"a janela terminou a meio da sessão (estado {st}"
                        f"{', sinal ' + signal.Signals(-st).name if st < 0 else ''})")

    def esperar(self, teste, oque, limite=45.0):
        limite *= self.paciencia
        fim = time.monotonic() + limite
        with self.mudou:
            while True:
                self.viva()
                v = teste(self.estado)
                if v:
                    return v
                resta = fim - time.monotonic()
                if resta <= 0:
                    resumo = {k: self.estado.get(k) for k in ("hash", "foco", "valor", "linhas", "dialogo", "titulos", "avisos",
                                                              "caixa", "pendentes", "paleta", "seccoes", "botoes", "campos")}
                    raise Falha(f"há {limite:.0f} s à espera de {oque}; a página: {json.dumps(resumo, ensure_ascii=False)}")
                self.mudou.wait(min(resta, 0.5))

    def linha(self, texto, desde=0):
        """The first line of the window's own from line `desde` on that holds `texto`, or None."""
        return next((l for l in self.linhas[desde:] if texto in l), None)

    def esperar_linha(self, texto, desde=0, limite=60.0):
        return self.esperar(lambda e: self.linha(texto, desde), f"a janela a dizer «{texto}»", limite)

    def assentar(self, oque, quieto=0.3):
        """No call unanswered and nothing changing on the page for a moment."""
        fim = time.monotonic() + 90 * self.paciencia
        while True:
            self.esperar(lambda e: e.get("pendentes") == 0, "as respostas de " + oque)
            with self.mudou:
                n = self.n
                self.mudou.wait(quieto)
                if self.n == n and self.estado.get("pendentes") == 0:
                    return
            if time.monotonic() > fim:
                raise Falha(f"a página de {oque} não assentou")

    # -- X input
    def x(self, *args):
        self.acoes.append(f"{time.monotonic() - inicio:6.1f} xdotool {' '.join(args)} | seccoes "
                          f"{[(t[0][:8], t[1], t[3]) for t in self.estado.get('seccoes', [])]} hash {self.estado.get('hash')}")
        if self.ao_agir:
            self.ao_agir(args)
        r = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=60,
                           env=dict(os.environ, DISPLAY=self.ecra) if self.ecra else None)
        if r.returncode != 0:
            raise Falha(f"xdotool {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def encontrar(self):
        self.id = self.esperar(lambda e: self.procurar(), "a janela no ecrã")
        geo = dict(l.split("=", 1) for l in self.x("getwindowgeometry", "--shell", self.id).split())
        self.tamanho = (int(geo["WIDTH"]), int(geo["HEIGHT"]))
        self.focar()

    def procurar(self):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Mercalo$"], capture_output=True, text=True,
                           env=dict(os.environ, DISPLAY=self.ecra) if self.ecra else None)
        ids = r.stdout.split()
        return ids[-1] if ids else None

    def focar(self):
        self.x("windowfocus", "--sync", self.id)

    def apontar(self, x, y):
        """xdotool's arguments that move the pointer to (x, y) of the window's page
        (relative to the window itself: right under a window manager's frame too)."""
        return ["mousemove", "--window", self.id, "--sync", str(x), str(y)]

    def clicar_em(self, x, y):
        self.x(*self.apontar(x, y), "click", "1")

    def clicar(self, texto, oque=None):
        alvo = self.esperar(lambda e: next((b for b in e.get("botoes", []) if b[0] == texto), None), oque or f"«{texto}»")
        self.clicar_em(alvo[1], alvo[2])

    def clicar_campo(self, nome):
        alvo = self.esperar(lambda e: next((c for c in e.get("campos", []) if c[0] == nome), None), "o campo " + nome)
        self.clicar_em(alvo[1], alvo[2])
        self.esperar(lambda e: e.get("foco") == nome, "o foco em " + nome)

    def teclas(self, *teclas):
        self.x("key", "--delay", "40", *teclas)

    def escrever(self, texto, atraso=30):
        """Typed over whatever the field held (`atraso` ms between keys); typed again when a key was lost."""
        for vez in range(3):
            self.x("key", "ctrl+a")
            self.x("type", "--delay", str(atraso), texto)
            try:
                return self.esperar(lambda e: e.get("valor") == texto, f"«{texto}» no campo", 10 if vez < 2 else 45)
            except Falha:
                if vez == 2:
                    raise


def entrar(j):
    j.clicar_campo("login")
    j.escrever("admin")
    j.clicar_campo("senha")
    j.escrever("admin123")
    j.teclas("Return")
    j.esperar(lambda e: e.get("seccoes"), "o menu depois de Entrar")
    j.assentar("a entrada")


def no_menu(j, chave, nome, oque):
    """The menu's item (a section's header or an entry) brought into the menu's
    visible part with the mouse wheel: [name, ..., x, y, visible]."""
    achar = lambda e: next((a for a in e.get(chave, []) if a[0] == nome), None)
    alvo = j.esperar(achar, oque, 30)
    for _ in range(30):
        if alvo[-1]:
            return alvo
        menu_x = min(a[-3] for a in j.estado["seccoes"])
        j.x(*j.apontar(menu_x, j.estado["pagina"][1] // 2), "click", "5" if alvo[-2] > j.estado["pagina"][1] // 2 else "4")
        j.assentar("o menu a rolar")  # the page scrolls smoothly: until it stands still
        alvo = j.esperar(achar, oque, 30)
    raise Falha(oque + " fora da vista do menu")


def clicar_ate(j, abrir, feito, oque):
    """Clicks the item that abrir() brings into view until feito(): a click
    that the page missed while it moved is made again, as a user would."""
    for vez in range(3):
        if feito(j.estado):
            return
        alvo = abrir()
        j.clicar_em(alvo[-3], alvo[-2])
        try:
            return j.esperar(feito, oque + " depois do clique", 10 if vez < 2 else 45)
        except Falha:
            if vez == 2:
                raise


def abrir_seccao(j, titulo):
    aberta = lambda e: any(s[0] == titulo and s[1] for s in e.get("seccoes", []))
    if not aberta(j.estado):
        clicar_ate(j, lambda: no_menu(j, "seccoes", titulo, "a secção " + titulo), aberta, "a secção " + titulo)
        j.assentar("a secção " + titulo)


def telas(j):
    """The screens of the menu, one entry per screen: (section, address, label)."""
    vistas, por_ecra = [], set()
    for titulo in [s[0] for s in j.estado["seccoes"]]:
        abrir_seccao(j, titulo)
        for endereco, rotulo in j.estado["entradas"]:
            caminho = endereco.split("?")[0]
            ecra = "/documentos/novo" if caminho.startswith("#/documentos/novo/") else caminho
            if ecra not in por_ecra:
                por_ecra.add(ecra)
                vistas.append((titulo, endereco, rotulo))
    return vistas


def abrir_pelo_menu(j, titulo, endereco, rotulo):
    def abrir():
        abrir_seccao(j, titulo)
        return no_menu(j, "itens", endereco, "a entrada " + rotulo)

    clicar_ate(j, abrir, lambda e: e.get("hash") == endereco, rotulo + " pelo menu")
    j.assentar(rotulo)


def abrir_paleta(j):
    """Ctrl+K, until the palette's field has the focus."""
    # A screen still taking its own focus as it opens may swallow the shortcut:
    # as a cashier would, press it again when the palette did not open. Ctrl+K
    # also closes the palette, so a press that was only slow to arrive, seen
    # open right after the next press, was closed by it (on a busy machine the
    # first press came past its 15 s): the page settles before the next press,
    # and a palette that opened meanwhile is taken as it is.
    aberta = lambda e: e.get("paleta") and e.get("foco_na_paleta")
    for vez in range(3):
        if vez > 0:
            j.assentar("a página antes de premir Ctrl+K de novo")
            if aberta(j.estado):
                return
        j.teclas("ctrl+k")
        try:
            j.esperar(aberta, "a paleta com o foco no seu campo", 15.0 if vez < 2 else 45.0)
            return
        except Falha:
            if vez == 2:
                raise


def escolher_na_paleta(j, texto, titulo, atraso=30):
    """Ctrl+K, the text typed in the palette's field (`atraso` ms between
    keys), the item `titulo` chosen with the arrows and Enter."""
    abrir_paleta(j)
    # Without accents, as a cashier types them (the palette finds the words
    # either way): xdotool types a letter outside the keyboard map by
    # remapping a key, which a busy X server may not see in time.
    j.escrever("".join(c for c in unicodedata.normalize("NFD", texto) if not unicodedata.combining(c)), atraso)
    itens = j.esperar(lambda e: titulo in e.get("itens_paleta", []) and e["itens_paleta"], f"«{titulo}» na paleta")
    for _ in range(itens.index(titulo)):
        antes = j.estado.get("destaque")
        j.teclas("Down")
        j.esperar(lambda e: e.get("destaque") != antes, "o destaque seguinte")
    j.esperar(lambda e: e.get("destaque") == titulo, f"«{titulo}» em destaque")
    j.teclas("Return")


def abrir_pela_paleta(j, rotulo, enderecos, atraso=30):
    escolher_na_paleta(j, rotulo, rotulo, atraso)
    j.esperar(lambda e: not e.get("paleta") and e.get("hash") in enderecos, rotulo + " aberto pela paleta")
    j.assentar(rotulo)


def caixa_pela_paleta_depressa(j):
    """The palette typed fast: after a search that lists the article, the
    till's name typed over it 12 ms a key and Enter at once, as a quick
    cashier or a scanner types; the palette opens the till."""
    abrir_paleta(j)
    j.escrever("Arroz")
    j.esperar(lambda e: "Arroz Tio Lucas 1kg" in e.get("itens_paleta", []), "o artigo da pesquisa na paleta")
    j.x("key", "ctrl+a")
    j.x("type", "--delay", "12", "abrir o pos\r")  # a carriage return is the Return key, 12 ms after the last letter
    try:
        j.esperar(lambda e: not e.get("paleta"), "a paleta fechada pelo Enter", 20)
    except Falha:
        raise Falha(f"o Enter na paleta não abriu nada (texto escrito: «{j.estado.get('valor')}»)")
    if j.estado.get("hash") != "#/pos":
        raise Falha(f"o Enter na paleta abriu {j.estado.get('hash')}, não o caixa")


def ir_para_o_caixa(j, depressa=False):
    if depressa:
        caixa_pela_paleta_depressa(j)
    else:
        escolher_na_paleta(j, "Abrir o POS", "Abrir o POS")
    # The till's cash known, open (its badge) or closed (the opening dialog):
    # the badge says "Caixa fechado" also while the cash's state is asked, so
    # a closed cash is known only by its dialog, which may come after the
    # screen looks settled on a loaded machine.
    fundo = lambda e: any(c[0] == "pos-fundo" for c in e.get("campos", []))
    j.esperar(lambda e: e.get("hash") == "#/pos" and (fundo(e) or (e.get("caixa") or "").startswith("Caixa aberto")),
              "o caixa aberto ou a abertura do caixa")
    j.assentar("o caixa")
    if fundo(j.estado):
        j.esperar(lambda e: e.get("foco") == "pos-fundo", "o foco no fundo de maneio")
        j.escrever("5000")
        j.teclas("Return")
        j.esperar(lambda e: not fundo(e) and (e.get("caixa") or "").startswith("Caixa aberto"), "o caixa aberto")
    j.esperar(lambda e: e.get("foco") == "pos-codigo", "o foco no código do caixa")


def vender(j):
    j.escrever(EAN)
    antes = j.estado.get("linhas", 0)
    j.teclas("Return")
    j.esperar(lambda e: e.get("linhas", 0) > antes, "a linha do artigo lido")
    j.teclas("F12")
    j.esperar(lambda e: e.get("foco") == "pag-NU", "o pagamento com o foco no numerário")
    j.escrever("2000")
    j.teclas("Return")
    return emitido(j)


def emitido(j):
    """The sale just paid: its new document in the viewer (its number in the
    title), closed with Escape, the till ready for the next sale."""
    doc = j.esperar(lambda e: next((m.group(1) for t in e.get("titulos", []) if (m := re.fullmatch(r"Factura/Recibo (FR \S+)", t))
                                    and m.group(1) not in j.documentos), None), "o documento emitido no visualizador")
    j.documentos.add(doc)
    j.teclas("Escape")
    j.esperar(lambda e: not e.get("dialogo") and e.get("foco") == "pos-codigo" and e.get("linhas", 0) == 0,
              "o caixa pronto para a venda seguinte")
    return doc


def sair(j, pela_paleta):
    if pela_paleta:
        escolher_na_paleta(j, "Terminar", "Terminar sessão")
    else:
        j.clicar("Terminar sessão")
    j.esperar(lambda e: any(c[0] == "login" for c in e.get("campos", [])), "o formulário de entrada")


def terminar_em_ordem(j):
    j.proc.send_signal(signal.SIGTERM)
    try:
        st = j.proc.wait(60)
    except subprocess.TimeoutExpired:
        j.proc.kill()
        raise Falha("a janela não terminou 60 s depois do SIGTERM")
    if st != 0:
        raise Falha(f"depois do SIGTERM a janela terminou com o estado {st}")
    log = j.dados / "mercalo" / "doruna.db-wal"
    if log.exists() and log.stat().st_size > 0:
        raise Falha(f"o diário da base ficou com {log.stat().st_size} bytes por copiar")


def descendentes(pid):
    """The processes started by `pid`, and theirs (from every thread of each)."""
    todos, fila = [], [pid]
    while fila:
        p = fila.pop()
        try:
            tarefas = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for t in tarefas:
            try:
                filhos = [int(f) for f in Path(f"/proc/{p}/task/{t}/children").read_text().split()]
            except OSError:
                continue
            todos += filhos
            fila += filhos
    return todos


def nome_do_processo(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def processos_da_pagina(pid):
    """The web processes of the window `pid` (the page's and any printout's own)."""
    # The kernel keeps the first 15 characters of a process's name.
    return [p for p in descendentes(pid) if nome_do_processo(p) == "WebKitWebProcess"[:15]]


def processo_da_pagina(j):
    return next(iter(processos_da_pagina(j.proc.pid)), None)

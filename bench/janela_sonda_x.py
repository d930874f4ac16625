#!/usr/bin/env python3
"""The window's holds as the X server sees them, beside the page's own watcher
(bench/janela_pausas.sh): the pointer moved onto a control of the page that
changes when hovered (a menu entry) and away from it again, through the X
server's test extension, and the time until the window's pixels there change
(the GTK main loop, the page's thread, its painting and the drawing on the
display all lie on that path). A page held 300 ms shows a hover 300 ms late.

Reads the window's standard error stream on its standard input and passes it on
to its standard output untouched; the page's lines tell it what to do:
  "PAUSAS alvo <x> <y>"  the control's centre in the page (the window's content);
  "PAUSAS começa <fase>" / "PAUSAS acaba <fase>"  a stretch measured.
At the end it writes {fase: longest ms from the move to the pixels, ...} as JSON
to the file given as its argument. DISPLAY is the window's. With
MERCALO_SONDA_X_REGISTO=1 each reaction goes to its standard error stream too.
"""
import ctypes
import json
import os
import subprocess
import sys
import threading
import time

LADO = 6  # the square of pixels read around the control's centre
ESPERA_MAXIMA = 10.0  # s without a change: the stretch counts as this long
PAUSA_ENTRE = 0.05  # s between one reaction seen and the next move


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Ecra:
    """The X server: the pointer moved as a device would, and a few pixels read back."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.d = self.x11.XOpenDisplay(None)
        if not self.d:
            raise SystemExit("sonda X: sem ecrã")
        self.raiz = self.x11.XDefaultRootWindow(self.d)

    def mover(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.d, -1, x, y, 0)
        self.x11.XFlush(self.d)

    def pixeis(self, x, y):
        img = self.x11.XGetImage(self.d, self.raiz, x - LADO // 2, y - LADO // 2, LADO, LADO, 0xFFFFFFFF, 2)  # ZPixmap
        try:
            return ctypes.string_at(img.contents.data, img.contents.bytes_per_line * img.contents.height)
        finally:
            self.x11.XDestroyImage(img)


def origem_da_janela():
    """Where the window's content lies on the screen (no window manager: its own position)."""
    for _ in range(600):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Mercalo$"], capture_output=True, text=True)
        if r.stdout.split():
            geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", r.stdout.split()[-1]], capture_output=True, text=True)
            g = dict(l.split("=", 1) for l in geo.stdout.split())
            return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])
        time.sleep(0.1)
    raise SystemExit("sonda X: a janela não apareceu")


class Sonda:
    def __init__(self):
        self.alvo = None  # (x, y) on the screen
        self.origem = None  # the window's place and size on the screen
        self.fora = None
        self.abertas = {}  # phase -> longest ms so far
        self.maiores = {}
        self.trinco = threading.Lock()
        self.fim = threading.Event()

    def linha(self, texto):
        i = texto.find("PAUSAS ")
        if i < 0:
            return
        partes = texto[i:].split()
        with self.trinco:
            if partes[1] == "alvo":
                self.origem = self.origem or origem_da_janela()
                x0, y0, w, h = self.origem
                self.alvo = (x0 + int(float(partes[2])), y0 + int(float(partes[3])))
                self.fora = (x0 + w // 2, y0 + 12)  # the top bar's middle: away from the control, in the window
            elif partes[1] == "começa":
                self.abertas[partes[2]] = 0
            elif partes[1] == "acaba":
                self.maiores[partes[2]] = round(self.abertas.pop(partes[2], 0))

    def medir(self, ecra, alvo, para, mudou):
        """ms from the move to `para` until mudou(the pixels at `alvo`): hovered, or no longer."""
        t0 = time.monotonic()
        ecra.mover(*para)
        while not mudou(ecra.pixeis(*alvo)):
            if time.monotonic() - t0 > ESPERA_MAXIMA:
                break
            time.sleep(0.002)
        return 1000 * (time.monotonic() - t0)

    def correr(self):
        ecra = Ecra()
        while not self.fim.is_set():
            with self.trinco:
                alvo = self.alvo
            if not alvo:
                time.sleep(0.1)
                continue
            for para in (alvo, self.fora):
                with self.trinco:
                    fases = set(self.abertas)
                antes = ecra.pixeis(*alvo)
                ms = self.medir(ecra, alvo, para, lambda p: p != antes)
                with self.trinco:
                    outro = self.alvo != alvo
                if outro:
                    break  # the page named another control meanwhile: this one's reaction says nothing
                self.contar(fases, ms)
                if os.environ.get("MERCALO_SONDA_X_REGISTO") == "1":
                    print(f"SONDAX {time.monotonic():.3f} {sorted(fases)} {'dentro' if para == alvo else 'fora'} {ms:.0f}", file=sys.stderr)
                time.sleep(PAUSA_ENTRE)

    def contar(self, fases, ms):
        """A reaction `ms` late goes to the stretches open when it was asked for or when it came."""
        with self.trinco:
            for fase in fases | set(self.abertas):
                if fase in self.abertas:
                    self.abertas[fase] = max(self.abertas[fase], ms)
                elif fase in self.maiores:
                    self.maiores[fase] = max(self.maiores[fase], round(ms))


def principal():
    sonda = Sonda()
    fio = threading.Thread(target=sonda.correr, daemon=True)
    fio.start()
    for texto in sys.stdin:
        sys.stdout.write(texto)
        sys.stdout.flush()
        sonda.linha(texto)
    sonda.fim.set()
    fio.join(ESPERA_MAXIMA * 2 + 1)
    with open(sys.argv[1], "w") as f:
        json.dump(sonda.maiores, f)


principal()

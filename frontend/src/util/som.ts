// The short tones the screens sound (a scan's beep): each set made once into
// a small WAV file and played by an audio element, which plays away from the
// page's thread. An audio context built for a tone holds the page while the
// browser opens the sound device (a third of a second at the first one).

/** A square tone: its pitch in Hz, when it starts and how long it lasts, in seconds. */
export type Tom = { freq: number; inicio: number; duracao: number };

const TAXA = 22050;
/** A tone's loudness as it starts; it fades to nothing by its end. */
const VOLUME = 0.05;
const SILENCIO = 0.0001;

/** The tones as a 16-bit mono WAV file. */
function wavDosTons(tons: Tom[]): ArrayBuffer {
  const n = Math.ceil(Math.max(...tons.map((t) => t.inicio + t.duracao)) * TAXA);
  const wav = new DataView(new ArrayBuffer(44 + 2 * n));
  const texto = (onde: number, s: string) => [...s].forEach((c, i) => wav.setUint8(onde + i, c.charCodeAt(0)));
  texto(0, "RIFF");
  wav.setUint32(4, 36 + 2 * n, true);
  texto(8, "WAVEfmt ");
  wav.setUint32(16, 16, true);
  wav.setUint16(20, 1, true); // PCM
  wav.setUint16(22, 1, true); // one channel
  wav.setUint32(24, TAXA, true);
  wav.setUint32(28, 2 * TAXA, true);
  wav.setUint16(32, 2, true);
  wav.setUint16(34, 16, true);
  texto(36, "data");
  wav.setUint32(40, 2 * n, true);
  for (const { freq, inicio, duracao } of tons) {
    const primeira = Math.round(inicio * TAXA);
    const quantas = Math.min(Math.round(duracao * TAXA), n - primeira);
    for (let i = 0; i < quantas; i++) {
      const nivel = VOLUME * (SILENCIO / VOLUME) ** (i / quantas);
      const sinal = Math.floor((2 * freq * i) / TAXA) % 2 ? -1 : 1;
      wav.setInt16(44 + 2 * (primeira + i), Math.round(32767 * nivel * sinal), true);
    }
  }
  return wav.buffer;
}

const sons = new Map<string, string>();

/** Sounds the tones; nothing where the browser plays no audio (or refuses to, as before a first touch). */
export function soar(tons: Tom[]): void {
  if (typeof Audio === "undefined" || typeof URL.createObjectURL !== "function") return;
  const chave = JSON.stringify(tons);
  let url = sons.get(chave);
  if (!url) sons.set(chave, (url = URL.createObjectURL(new Blob([wavDosTons(tons)], { type: "audio/wav" }))));
  new Audio(url).play()?.catch(() => {});
}

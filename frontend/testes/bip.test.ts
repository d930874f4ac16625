// @vitest-environment happy-dom
// A scan's beep is played by an audio element from a sound made once, never
// by an audio context built on the page's thread (which holds the page while
// the browser opens the sound device).
import { afterEach, expect, it, vi } from "vitest";
import { bip } from "../src/util/leitor";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

it("the beep plays a sound made once for each beep, with no audio context", () => {
  const contextos = vi.fn();
  const tocados: string[] = [];
  vi.stubGlobal("AudioContext", contextos);
  vi.stubGlobal("Audio", class {
    constructor(public src: string) {}
    play() {
      tocados.push(this.src);
      return Promise.resolve();
    }
  });
  const feitos: Blob[] = [];
  vi.spyOn(URL, "createObjectURL").mockImplementation((b) => `blob:som-${feitos.push(b as Blob)}`);
  bip(true);
  bip(true);
  bip(false);
  expect(contextos).not.toHaveBeenCalled();
  expect(tocados).toEqual(["blob:som-1", "blob:som-1", "blob:som-2"]);
  expect(feitos.map((b) => b.type)).toEqual(["audio/wav", "audio/wav"]);
  // The two low tones of a code not found last longer than the high one of a code found.
  expect(feitos[1].size).toBeGreaterThan(feitos[0].size);
});

// Tab "Aparência": the company's palette, applied at once and saved for every
// workstation 600 ms after the last change; a refused save puts back the saved colours.
import { useEffect, useRef, useState } from "preact/hooks";
import { aparenciaGuardar } from "../../chamadas/configuracoes";
import { enviar } from "../../chamadas/chamada";
import { type Cores, misturar, PALETAS, resolverPaleta } from "../../estado/cores";
import { cores, setCores } from "../../estado/tema";
import { chamar } from "../../transporte/chamar";
import { Campo } from "../../ui/campos";
import { Cartao } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";

export const ATRASO_CORES_MS = 600;

function Amostra({ marca, destaque }: { marca: string; destaque: string }) {
  return (
    <span class="amostra" aria-hidden="true">
      <span style={{ background: misturar(marca, "#000000", 0.68) }} />
      <span>
        <i style={{ background: marca, width: "75%" }} />
        <i style={{ background: destaque, width: "50%" }} />
      </span>
    </span>
  );
}

export default function AbaAparencia() {
  const guardadas = useRef<Cores>(cores.value);
  const temporizador = useRef<ReturnType<typeof setTimeout>>();
  const actual = resolverPaleta(cores.value);
  const [pessoal, setPessoal] = useState(() => ({ marca: actual.marca, destaque: actual.destaque }));
  const personalizada = !PALETAS.some((p) => p.id === actual.id);
  useEffect(() => () => clearTimeout(temporizador.current), []);

  const mudar = (novas: { paleta: string; marca: string; destaque: string }) => {
    setCores(novas);
    clearTimeout(temporizador.current);
    temporizador.current = setTimeout(async () => {
      try {
        await enviar(aparenciaGuardar(novas));
        guardadas.current = novas;
        mostrarToast("Cores guardadas para todos os postos.");
        const estado = await chamar("setup.estado").catch(() => null);
        if (estado?.cores) setCores(estado.cores);
      } catch (e) {
        setCores(guardadas.current);
        toastErro(e);
      }
    }, ATRASO_CORES_MS);
  };
  const mudarPessoal = (k: "marca" | "destaque", v: string) => {
    const p = { ...pessoal, [k]: v };
    setPessoal(p);
    mudar({ paleta: "personalizada", ...p });
  };

  return (
    <Cartao>
      <h2>Cores do sistema</h2>
      <p class="nota">O jogo de cores do menu, dos botões e do ecrã de entrada, igual em todos os postos e browsers da empresa. O tema claro ou escuro continua a ser de cada um (no menu do utilizador).</p>
      <div class="escolhas">
        {PALETAS.map((p, i) => (
          <button type="button" class="escolha" aria-pressed={!personalizada && p.id === actual.id} autoFocus={i === 0}
            onClick={() => mudar({ paleta: p.id, marca: p.marca, destaque: p.destaque })}>
            <Amostra marca={p.marca} destaque={p.destaque} />
            <strong>{p.nome}</strong>
          </button>
        ))}
        <button type="button" class="escolha" aria-pressed={personalizada}
          onClick={() => mudar({ paleta: "personalizada", ...pessoal })}>
          {personalizada ? <Amostra marca={pessoal.marca} destaque={pessoal.destaque} /> : <Amostra marca="#8a9490" destaque="#c9c3b5" />}
          <strong>Personalizado</strong>
        </button>
      </div>
      {personalizada && (
        <div class="linha-campos">
          <Campo rotulo="Cor principal" id="cor-marca" dica="menu, botões e ligações">
            <input id="cor-marca" type="color" value={pessoal.marca} onInput={(e) => mudarPessoal("marca", (e.target as HTMLInputElement).value)} />
          </Campo>
          <Campo rotulo="Cor de destaque" id="cor-destaque" dica="Abrir POS, Pagar e avisos">
            <input id="cor-destaque" type="color" value={pessoal.destaque} onInput={(e) => mudarPessoal("destaque", (e.target as HTMLInputElement).value)} />
          </Campo>
        </div>
      )}
    </Cartao>
  );
}

// The column chart of the dashboard and the TV panel: an axis in kwanzas, one bar
// per value, a tip on hover or focus.
import { useEffect, useRef, useState } from "preact/hooks";
import { caminhoDaBarra, geometria, MARGENS, marcasDoEixo, margemDoEixo, rotulosDoEixo } from "./grafico_regras";
import { montante, valoresOcultos } from "./ocultar";

export type Ponto = { chave: string; rotulo: string; valor: number }; // valor in cêntimos

export function GraficoColunas({ pontos, altura = 220 }: { pontos: Ponto[]; altura?: number }) {
  const caixa = useRef<HTMLDivElement>(null);
  const [largura, setLargura] = useState(600);
  const [activo, setActivo] = useState<number | null>(null);
  useEffect(() => {
    const el = caixa.current!;
    const medir = () => setLargura(Math.max(200, el.clientWidth));
    medir();
    if (typeof ResizeObserver === "undefined") return;
    const o = new ResizeObserver(medir);
    o.observe(el);
    return () => o.disconnect();
  }, []);
  const oculto = valoresOcultos.value;
  const kz = pontos.map((p) => p.valor / 100);
  const marcas = marcasDoEixo(Math.max(0, ...kz));
  const topoEixo = marcas[marcas.length - 1] || 1;
  const rotulos = rotulosDoEixo(marcas, oculto);
  const esquerda = margemDoEixo(rotulos);
  const { slot, barra, cadaRotulo } = geometria(pontos.length, largura, esquerda);
  const alto = altura - MARGENS.topo - MARGENS.baixo;
  const y = (v: number) => MARGENS.topo + alto - (Math.max(0, v) / topoEixo) * alto;
  const dica = activo !== null ? pontos[activo] : null;
  return (
    <div class="grafico" ref={caixa}>
      <svg width={largura} height={altura} role="img" aria-label="Gráfico de colunas">
        {marcas.map((m, i) => (
          <g>
            <line x1={esquerda} x2={largura - MARGENS.direita} y1={y(m)} y2={y(m)} class="grafico-grelha" />
            <text x={esquerda - 6} y={y(m) + 4} text-anchor="end" class="grafico-eixo">{rotulos[i]}</text>
          </g>
        ))}
        {pontos.map((p, i) => {
          const x0 = esquerda + i * slot;
          const a = Math.max(0, y(0) - y(kz[i]));
          return (
            <g tabIndex={0} data-chave={p.chave} data-valor={p.valor} onMouseEnter={() => setActivo(i)} onMouseLeave={() => setActivo(null)}
              onFocus={() => setActivo(i)} onBlur={() => setActivo(null)}>
              <rect x={x0} y={MARGENS.topo} width={slot} height={alto} fill="transparent" />
              <path d={caminhoDaBarra(x0 + (slot - barra) / 2, y(0) - a, barra, a)} class="grafico-barra"
                style={{ opacity: activo !== null && activo !== i ? 0.55 : 1 }} />
              {i % cadaRotulo === 0 && (
                <text x={x0 + slot / 2} y={altura - 8} text-anchor="middle" class="grafico-eixo">{p.rotulo}</text>
              )}
            </g>
          );
        })}
      </svg>
      {dica && (
        <div class="grafico-dica" role="tooltip" style={{ left: Math.min(largura - 140, esquerda + activo! * slot) }}>
          <strong>{montante(dica.valor)}</strong> <small>{dica.chave}</small>
        </div>
      )}
    </div>
  );
}

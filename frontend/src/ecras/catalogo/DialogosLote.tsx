// The bulk changes of the selected articles and the variants dialog.
import { useState } from "preact/hooks";
import { type AccaoLote, artigosLote, artigosVariantes } from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { alterarEmLotes, LOTE_ARTIGOS } from "../../chamadas/paginas";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { mostrarToast } from "../../ui/toasts";
import { useOcupado } from "../../ui/botao";
import { dinheiro } from "../../util/formatos";
import type { Ramo } from "../../util/ramos";
import {
  ARREDONDAMENTOS, botaoVariantes, contagemVariantes, lerPercentagem, precoAjustado, textoVariantes, TIPOS_INVENTARIO,
  valoresDoEixo,
} from "./artigo";
import { refrescarArtigos } from "./refrescar";

type Artigo = { id: number; descricao: string; preco1_iva?: number };

export function DialogoLote(props: { accao: string; artigos: Artigo[]; familias: any[]; fechar: () => void; feito: () => void }) {
  const n = props.artigos.length;
  const [ocupado, correr] = useOcupado();
  const [familia, setFamilia] = useState("");
  const [tipo, setTipo] = useState("M");
  const [pct, setPct] = useState("");
  const [arred, setArred] = useState(0);
  const p = lerPercentagem(pct);

  const aplicar = (a: AccaoLote) => correr(async () => {
    // Every selected article, in batches of what the server takes at once.
    const alterados = await alterarEmLotes(props.artigos.map((x) => x.id), LOTE_ARTIGOS, (ids) => artigosLote(ids, a));
    mostrarToast(`${alterados} artigo(s) alterado(s).`);
    props.feito();
  });

  if (props.accao === "activar" || props.accao === "desactivar") {
    const activar = props.accao === "activar";
    return (
      <Dialogo titulo={`${activar ? "Activar" : "Desactivar"} ${n} artigo(s)`} fechar={props.fechar}>
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
          <Botao autoFocus ocupado={ocupado} onClick={() => aplicar({ accao: activar ? "activar" : "desactivar" })}>{activar ? "Activar" : "Desactivar"}</Botao>
        </div>
      </Dialogo>
    );
  }
  if (props.accao === "tipo_inventario")
    return (
      <Dialogo titulo={`Tipo de inventário de ${n} artigo(s)`} fechar={props.fechar}>
        <form onSubmit={(e) => { e.preventDefault(); aplicar({ accao: "tipo_inventario", tipo_inventario: tipo }); }}>
          <Campo rotulo="Tipo no SAF-T de inventários" id="lt-tipo"
            dica="Quem só revende tem tudo em «Mercadorias»; quem fabrica separa as matérias-primas, os produtos acabados…">
            <select id="lt-tipo" autoFocus value={tipo} onChange={(e) => setTipo((e.target as HTMLSelectElement).value)}>
              {TIPOS_INVENTARIO.map(([c, r]) => <option value={c}>{c} · {r}</option>)}
            </select>
          </Campo>
          <div class="linha-botoes"><Botao type="submit" ocupado={ocupado}>Aplicar</Botao></div>
        </form>
      </Dialogo>
    );
  if (props.accao === "familia")
    return (
      <Dialogo titulo={`Mudar ${n} artigo(s) de família`} fechar={props.fechar}>
        <form onSubmit={(e) => { e.preventDefault(); familia && aplicar({ accao: "familia", familia_id: Number(familia) }); }}>
          <Campo rotulo="Nova família" id="lt-familia" dica="A subfamília dos artigos fica vazia (era da família antiga).">
            <select id="lt-familia" autoFocus value={familia} onChange={(e) => setFamilia((e.target as HTMLSelectElement).value)}>
              <option value="">Escolha…</option>
              {props.familias.map((f) => <option value={f.id}>{f.descricao}</option>)}
            </select>
          </Campo>
          <div class="linha-botoes"><Botao type="submit" disabled={!familia} ocupado={ocupado}>Mudar</Botao></div>
        </form>
      </Dialogo>
    );
  const previa = props.artigos.slice(0, 5);
  return (
    <Dialogo titulo={`Ajustar o preço de ${n} artigo(s)`} fechar={props.fechar} largura={560}>
      <form onSubmit={(e) => { e.preventDefault(); p !== null && aplicar({ accao: "preco", percentagem: p, arredondar: arred }); }}>
        <div class="grelha-2">
          <Campo rotulo="Percentagem" id="lt-pct" dica="Ex.: 10 para subir 10%, -5 para baixar 5%">
            <input id="lt-pct" autoFocus inputMode="decimal" value={pct} onInput={(e) => setPct((e.target as HTMLInputElement).value)} />
          </Campo>
          <Campo rotulo="Arredondar o PVP a" id="lt-arred">
            <select id="lt-arred" value={arred} onChange={(e) => setArred(Number((e.target as HTMLSelectElement).value))}>
              {ARREDONDAMENTOS.map((d) => <option value={d}>{d === 0 ? "Sem arredondar" : `${d} Kz`}</option>)}
            </select>
          </Campo>
        </div>
        <p class="nota">Muda o PVP 1 (com IVA); o preço sem IVA acompanha. Os outros níveis de preço não mudam. Cada artigo fica na auditoria.</p>
        {p !== null && (
          <table class="tabela">
            <thead><tr><th>Artigo</th><th class="num">Agora</th><th class="num">Fica</th></tr></thead>
            <tbody>
              {previa.map((a) => (
                <tr><td>{a.descricao}</td><td class="num">{dinheiro(a.preco1_iva ?? 0)}</td><td class="num">{dinheiro(precoAjustado(a.preco1_iva ?? 0, p, arred))}</td></tr>
              ))}
            </tbody>
          </table>
        )}
        {p !== null && n > 5 && <p class="nota">… e mais {n - 5}.</p>}
        <div class="linha-botoes"><Botao type="submit" disabled={p === null} ocupado={ocupado}>Aplicar</Botao></div>
      </form>
    </Dialogo>
  );
}

export function DialogoVariantes(props: { artigo: Record<string, any>; ramo: Ramo; fechar: () => void }) {
  const eixos = props.ramo.variantes ?? [];
  const [escolhidos, setEscolhidos] = useState<Record<string, string[]>>({});
  const [outros, setOutros] = useState<Record<string, string>>({});
  const [ocupado, correr] = useOcupado();
  const valores = eixos.map((e) => ({ nome: e.id, valores: valoresDoEixo(escolhidos[e.id] ?? [], outros[e.id] ?? "") }));
  const total = contagemVariantes(valores);
  const ref = props.artigo.referencia;
  const alternar = (eixo: string, v: string) => {
    const atual = escolhidos[eixo] ?? [];
    setEscolhidos({ ...escolhidos, [eixo]: atual.includes(v) ? atual.filter((x) => x !== v) : [...atual, v] });
  };
  const criar = () => correr(async () => {
    const r = await enviar<{ criados: { referencia: string }[]; existentes: number }>(artigosVariantes(props.artigo.id, valores));
    const t = textoVariantes(r.criados ?? [], r.existentes ?? 0);
    mostrarToast(t.titulo, "ok", undefined, t.descricao || undefined);
    refrescarArtigos();
    props.fechar();
  });
  return (
    <Dialogo titulo={`Variantes de ${ref}`} fechar={props.fechar} largura={640}>
      <p class="nota">Cada combinação passa a ser um artigo (ex.: {ref}-M-AZUL, «{props.artigo.descricao} M / Azul»), com o preço, o IVA e a família deste e o seu próprio stock. As que já existem não se repetem.</p>
      {eixos.map((e, k) => (
        <fieldset class="bloco-ficha">
          <legend>{e.rotulo}</legend>
          <div class="pilulas">
            {e.sugestoes.map((s) => (
              <button type="button" class={`chip ${(escolhidos[e.id] ?? []).includes(s) ? "activo" : ""}`}
                aria-pressed={(escolhidos[e.id] ?? []).includes(s)} onClick={() => alternar(e.id, s)}>{s}</button>
            ))}
          </div>
          <input aria-label={`${e.rotulo}: outros`} placeholder="Outros, separados por vírgulas" autoFocus={k === 0}
            value={outros[e.id] ?? ""} onInput={(x) => setOutros({ ...outros, [e.id]: (x.target as HTMLInputElement).value })} />
        </fieldset>
      ))}
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
        <Botao disabled={total === 0} ocupado={ocupado} onClick={criar}>{botaoVariantes(total)}</Botao>
      </div>
    </Dialogo>
  );
}

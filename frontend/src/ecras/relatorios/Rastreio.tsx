// /relatorios/rastreio: each batch with the documents that brought it in and took it out.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as r from "../../chamadas/relatorios";
import { useConsulta } from "../../estado/consultas";
import { sessao } from "../../estado/sessao";
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { useFocoInicial } from "../../ui/dialogo";
import { Botao } from "../../ui/botao";
import { CabecalhoPagina, Cartao, Distintivo, EstadoVazio } from "../../ui/pagina";
import { SeletorArtigo, useAtrasado } from "../../ui/seletores";
import { data, dinheiro, quantidade } from "../../util/formatos";
import { somasLote } from "./regras_stock";
import "./relatorios.css";

type Movimento = { id: number; numero_doc: string; data_emissao: string; tipo: string; entidade_nome?: string; entidade_nif?: string; quantidade: number; estado: string };
type Lote = {
  id: number; lote: string; referencia: string; descricao: string; armazem: string; data_fabrico?: string | null; validade?: string | null;
  saldo: number; custo: number; movimentos: Movimento[];
};

function Movimentos({ l }: { l: Lote }) {
  if (!l.movimentos?.length) return <p class="nota">Este lote ainda não tem movimentos em documentos.</p>;
  const s = somasLote(l.movimentos);
  return (
    <table class="tabela">
      <thead><tr><th>Documento</th><th>Data</th><th>Tipo</th><th>Entidade</th><th class="num">Quantidade</th></tr></thead>
      <tbody>
        {l.movimentos.map((m) => (
          <tr key={m.id} class={m.estado === "A" ? "riscado" : ""}>
            <td>{m.numero_doc}</td><td>{data(m.data_emissao)}</td>
            <td><Distintivo tom={m.quantidade > 0 ? "ok" : "destaque"}>{m.quantidade > 0 ? "↓" : "↑"} {m.tipo}</Distintivo></td>
            <td>{[m.entidade_nome, m.entidade_nif].filter(Boolean).join(" · ")}</td>
            <td class="num">{m.quantidade < 0 ? <span class="perigo">{quantidade(m.quantidade)}</span> : quantidade(m.quantidade)}</td>
          </tr>
        ))}
      </tbody>
      <tfoot>
        <tr><td colSpan={4}>Entradas {quantidade(s.entradas)} · saídas {quantidade(s.saidas)} · custo do lote {dinheiro(l.custo)}</td><td class="num">{quantidade(s.saldo)}</td></tr>
      </tfoot>
    </table>
  );
}

export default function Rastreio() {
  const raiz = useFocoInicial<HTMLElement>();
  const [texto, setTexto] = useState("");
  const [artigo, setArtigo] = useState<{ id: number; descricao: string } | null>(null);
  const lote = useAtrasado(texto.trim(), 300);
  const [imprimir, pedirImpressao] = useImprimir();
  const activa = !!lote || !!artigo;
  const rel = useConsulta<Lote[]>(["rastreio", lote, artigo?.id ?? null], () => enviar(r.rastreio(lote || null, artigo?.id ?? null)), { activa });
  const lotes = (activa && rel.dados) || [];
  return (
    <section class="ecra relatorios" ref={raiz}>
      <CabecalhoPagina titulo="Rastreabilidade de Lotes" subtitulo="Para cada lote: o documento e o fornecedor de entrada, e todos os clientes a quem saiu"
        accoes={<Botao variante="secundario" disabled={!lotes.length} onClick={pedirImpressao}>Imprimir</Botao>} />
      <div class="filtros relatorio-filtros">
        <input type="search" autofocus aria-label="N.º do lote" placeholder="N.º do lote…" value={texto} onInput={(e) => setTexto((e.target as HTMLInputElement).value)} />
        {artigo ? <Botao variante="secundario" tamanho="sm" onClick={() => setArtigo(null)}>{artigo.descricao} ✕</Botao> : <SeletorArtigo escolher={setArtigo} />}
      </div>
      {!activa ? <EstadoVazio titulo="Indique o lote ou o artigo" texto="Pode procurar por parte do número do lote." />
        : rel.aCarregar && !rel.dados ? <p class="a-carregar">A carregar…</p>
        : !lotes.length ? <EstadoVazio titulo="Sem lotes" texto="Nenhum lote corresponde à procura." />
        : lotes.map((l) => (
          <Cartao>
            <div class="grelha-lote">
              <div><small>Lote</small><strong>{l.lote}</strong></div>
              <div><small>Artigo</small>{l.referencia} {l.descricao}</div>
              <div><small>Armazém</small>{l.armazem}</div>
              <div><small>Fabrico / Validade</small>{[l.data_fabrico && data(l.data_fabrico), l.validade && data(l.validade)].filter(Boolean).join(" · ")}</div>
              <div><small>Em stock</small><span class={l.saldo <= 0 ? "nota" : ""}>{quantidade(l.saldo)}</span></div>
            </div>
            <Movimentos l={l} />
          </Cartao>
        ))}
      {imprimir && (
        <AreaImpressao>
          <article class="pagina-relatorio">
            <h1>Rastreabilidade de lotes</h1>
            <p>{lote ? `Lote ${lote} · ` : ""}{artigo?.descricao ?? ""} · emitido por {sessao.value?.nome ?? ""}</p>
            {lotes.map((l) => (
              <section>
                <h2>Lote {l.lote} — {l.referencia} {l.descricao} ({l.armazem}) · validade {data(l.validade)} · em stock {quantidade(l.saldo)}</h2>
                <Movimentos l={l} />
              </section>
            ))}
          </article>
        </AreaImpressao>
      )}
    </section>
  );
}

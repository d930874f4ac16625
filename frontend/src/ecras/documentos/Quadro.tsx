// The board of open quotations and orders: one column per state, cards
// dragged to "converted" (opens the invoice with the card as origin) or to
// "cancelled" (opens the viewer with its cancel dialog).
import { lazy, Suspense } from "preact/compat";
import { useState } from "preact/hooks";
import { useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { navegar } from "../../shell/navegacao";
import { chamar } from "../../transporte/chamar";
import { Botao } from "../../ui/botao";
import { Segmentado } from "../../ui/campos";
import { CabecalhoPagina, Distintivo } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";
import { data, dinheiro, hoje as hojeLocal } from "../../util/formatos";
import {
  aceitaLargar, COLUNAS_QUADRO, type ColunaQuadro, colunaDoDocumento, diasAntes, efeitoDeLargar, grupoDoQuadro,
  PERIODOS_QUADRO, podeArrastar, prazoDoCartao,
} from "./quadro";

const Visualizador = lazy(() => import("./Visualizador"));

export default function Quadro({ consulta }: { consulta?: string }) {
  const grupo = grupoDoQuadro(new URLSearchParams(consulta ?? "").get("grupo"));
  const [periodo, setPeriodo] = useState<number | null>(90);
  const [arrastado, setArrastado] = useState<any>(null);
  const [aberto, setAberto] = useState<{ id: number; anular: boolean } | null>(null);
  const hoje = hojeLocal();
  const desde = periodo === null ? null : diasAntes(hoje, periodo);
  const quadro = useConsulta<any[]>(["documentos-quadro", grupo, desde], () => chamar("documentos.quadro", { grupo, desde }));
  const docs = Array.isArray(quadro.dados) ? quadro.dados : [];
  const compras = grupo === "COMPRAS";

  const largar = (destino: ColunaQuadro) => {
    const doc = arrastado;
    setArrastado(null);
    if (!doc || (destino !== "convertido" && destino !== "anulado") || !aceitaLargar(destino, doc, grupo, hoje, tem)) return;
    const efeito = efeitoDeLargar(destino, doc, grupo, hoje);
    if ("anular" in efeito) return setAberto({ id: efeito.anular, anular: true });
    if (efeito.aviso) mostrarToast(efeito.aviso, "info", 8000);
    navegar(efeito.ir);
  };

  const cartao = (d: any, coluna: ColunaQuadro) => {
    const prazo = coluna === "aberto" || coluna === "expirado" ? prazoDoCartao(d, hoje) : null;
    const movel = podeArrastar(d, hoje);
    return (
      <div role="button" tabIndex={0} class={`quadro-cartao ${movel ? "movel" : ""}`} draggable={movel} data-documento={d.numero_doc}
        onDragStart={(e) => { e.dataTransfer?.setData("text/plain", String(d.id)); setArrastado(d); }}
        onDragEnd={() => setArrastado(null)}
        onClick={() => setAberto({ id: d.id, anular: false })}
        onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && (e.preventDefault(), setAberto({ id: d.id, anular: false }))}>
        <span class="linha-entre"><strong>{d.numero_doc}</strong><strong class="num">{dinheiro(Number(d.total))}</strong></span>
        <span>{d.entidade_nome}</span>
        <small>{d.tipo_desc} · {data(d.data_emissao)}</small>
        {Number(d.importado) === 1 && <Distintivo>Histórico DORUNA</Distintivo>}
        {prazo && <Distintivo tom={prazo.tom}>{prazo.texto}</Distintivo>}
        {coluna === "convertido" && d.convertido_em && <small>→ {d.convertido_em}</small>}
      </div>
    );
  };

  return (
    <div class="pagina">
      <CabecalhoPagina titulo={compras ? "Encomendas a fornecedores" : "Propostas e encomendas de clientes"}
        accoes={<>
          <Segmentado rotulo="Grupo" valor={grupo} mudar={(g) => navegar(`/documentos/quadro?grupo=${g}`)}
            opcoes={[{ valor: "VENDAS", rotulo: "Clientes" }, { valor: "COMPRAS", rotulo: "Fornecedores" }]} />
          <Botao variante="secundario" onClick={() => navegar(`/documentos?grupo=${grupo}`)}>Lista</Botao>
          {compras ? tem("compras.fatura") && <Botao onClick={() => navegar("/documentos/novo/VNE")}>Nova encomenda</Botao>
            : tem("vendas.proforma") && <Botao onClick={() => navegar("/documentos/novo/PP")}>Nova proforma</Botao>}
        </>} />
      <div class="filtros">
        <label class="campo-linha">Fechados nos últimos
          <select value={periodo === null ? "" : String(periodo)} onChange={(e) => { const v = (e.target as HTMLSelectElement).value; setPeriodo(v ? Number(v) : null); }}>
            {PERIODOS_QUADRO.map((p) => <option value={p.dias === null ? "" : String(p.dias)}>{p.rotulo}</option>)}
          </select>
        </label>
        <p class="nota">
          Arraste um cartão em aberto ou fora do prazo para «{COLUNAS_QUADRO[grupo][2].rotulo}» para o converter em {compras ? "V/Factura" : "factura"},
          ou para «Anuladas» para o anular. Os documentos importados não se arrastam. Clique num cartão para o abrir.
        </p>
      </div>
      <div class="quadro">
        {COLUNAS_QUADRO[grupo].map((col) => {
          const daqui = docs.filter((d) => colunaDoDocumento(d, hoje) === col.id);
          const aceita = !!arrastado && aceitaLargar(col.id, arrastado, grupo, hoje, tem);
          return (
            <section class={`quadro-coluna ${arrastado && !aceita ? "esbatida" : ""} ${aceita ? "aceita" : ""}`} aria-label={col.rotulo}
              onDragOver={(e) => aceita && e.preventDefault()} onDrop={(e) => { e.preventDefault(); largar(col.id); }}>
              <header class="linha-entre">
                <span><Distintivo tom={col.tom}>{col.rotulo}</Distintivo> <small data-contagem>{daqui.length}</small></span>
                <strong class="num" data-soma>{dinheiro(daqui.reduce((a, d) => a + Number(d.total), 0))}</strong>
              </header>
              {daqui.map((d) => cartao(d, col.id))}
              {!daqui.length && <p class="nota">{aceita ? "Largue aqui" : "Sem documentos"}</p>}
            </section>
          );
        })}
      </div>
      {aberto && (
        <Suspense fallback={null}>
          <Visualizador key={aberto.id} id={aberto.id} anular={aberto.anular} fechar={() => setAberto(null)} />
        </Suspense>
      )}
    </div>
  );
}

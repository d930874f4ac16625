// "Avisos automáticos (webhooks)": the webhooks, their dialog and secret, a
// test notice, deleting, and the recent deliveries.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { apiEntregaReenviar, apiWebhookApagar, apiWebhookGuardar, apiWebhookSegredo, apiWebhookTestar, apiWebhooks } from "../../chamadas/integracoes";
import { useConsulta } from "../../estado/consultas";
import { Botao, useAccao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Confirmacao, Dialogo } from "../../ui/dialogo";
import { Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { dataHora } from "../../util/formatos";
import { copiarComAviso } from "./copiar";

const EVENTOS_NOVO = ["documento.emitido", "documento.anulado", "stock.alterado", "artigo.alterado"];
const ENTREGAS: Record<string, [string, "ok" | "destaque" | "perigo"]> = {
  ENTREGUE: ["Entregue", "ok"], PENDENTE: ["Por enviar", "destaque"], FALHADA: ["Falhada", "perigo"],
};
const quando = (t?: string | null) => (t ? dataHora(t.replace(" ", "T")) : "—");
type Webhook = { id: number; nome: string; url: string; eventos: string[]; ultimo_envio?: string | null; ultimo_estado?: number | null; pendentes: number; falhadas: number; ativo: boolean };

export default function Webhooks() {
  const w = useConsulta<any>(["api.webhooks"], () => enviar(apiWebhooks()), { intervaloMs: 15_000 });
  const [editar, setEditar] = useState<Partial<Webhook> | null>(null);
  const [segredo, setSegredo] = useState<{ id: number; nome: string; segredo: string } | null>(null);
  const [apagar, setApagar] = useState<Webhook | null>(null);
  const [ocupado, correrAccao] = useAccao();
  const lista: Webhook[] = w.dados?.webhooks ?? [];
  const eventos: { id: string; descricao: string }[] = w.dados?.eventos ?? [];
  const correr = correrAccao;
  const testar = (x: Webhook) => correr(`t${x.id}`, async () => {
    const r = await enviar<{ aceite: boolean; codigo_http?: number; erro?: string | null }>(apiWebhookTestar(x.id));
    if (r.aceite) mostrarToast(`${x.nome}: o sistema recebeu o teste (HTTP ${r.codigo_http}).`);
    else mostrarToast(`${x.nome}: ${r.erro || "sem resposta"}`, "erro", 8000);
    w.refazer();
  });
  return (
    <Cartao>
      <div class="linha-botoes" style={{ justifyContent: "space-between", marginTop: 0, alignItems: "center" }}>
        <div><h2>Avisos automáticos (webhooks)</h2><p class="nota">O Mercalo avisa a loja online ou outro sistema quando há vendas, anulações e mudanças de stock ou de preços.</p></div>
        <Botao onClick={() => setEditar({ nome: "", url: "https://", eventos: [...EVENTOS_NOVO], ativo: true })}>Novo aviso</Botao>
      </div>
      {!lista.length ? <p class="nota">{w.dados ? "Sem avisos. Crie um para a loja online saber das vendas e do stock sem ter de perguntar." : "A carregar…"}</p> : (
        <div class="tabela-larga">
          <table class="tabela compacta">
            <thead><tr><th>Nome</th><th>Eventos</th><th>Último envio</th><th class="num">Por enviar</th><th class="num">Falhados</th><th>Estado</th><th /></tr></thead>
            <tbody>
              {lista.map((x) => (
                <tr key={x.id} data-webhook={x.nome}>
                  <td title={x.url}>{x.nome}</td>
                  <td title={x.eventos.map((e) => eventos.find((v) => v.id === e)?.descricao ?? e).join("\n")}>{x.eventos.join(", ")}</td>
                  <td>{quando(x.ultimo_envio)}{x.ultimo_estado != null && <> <Distintivo tom={x.ultimo_estado >= 200 && x.ultimo_estado < 300 ? "ok" : "perigo"}>
                    {x.ultimo_estado === 0 ? "sem ligação" : x.ultimo_estado}</Distintivo></>}</td>
                  <td class="num">{x.pendentes}</td>
                  <td class={`num ${x.falhadas > 0 ? "texto-perigo" : ""}`}>{x.falhadas}</td>
                  <td>{x.ativo ? "Activo" : "Parado"}</td>
                  <td class="accoes">
                    <Botao variante="fantasma" tamanho="sm" title="Enviar já um aviso de teste" ocupado={ocupado === `t${x.id}`} onClick={() => testar(x)}>Testar</Botao>
                    <Botao variante="fantasma" tamanho="sm" title="Editar" onClick={() => setEditar(x)}>Editar</Botao>
                    <Botao variante="fantasma" tamanho="sm" title="Ver o segredo da assinatura" onClick={() => setSegredo({ id: x.id, nome: x.nome, segredo: (x as any).segredo ?? "" })}>Segredo</Botao>
                    <Botao variante="fantasma" tamanho="sm" title="Apagar" onClick={() => setApagar(x)}>Apagar</Botao>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <Entregas entregas={w.dados?.entregas ?? []} reenviar={(id) => correr(`e${id}`, async () => {
        await enviar(apiEntregaReenviar(id));
        mostrarToast("Volta a ser enviado dentro de momentos.");
        w.refazer();
      })} />
      {editar && <DialogoWebhook webhook={editar} eventos={eventos} fechar={() => setEditar(null)}
        feito={(novo) => { setEditar(null); w.refazer(); if (novo) setSegredo(novo); else mostrarToast("Aviso guardado."); }} />}
      {segredo && (
        <Dialogo titulo={`Segredo do aviso «${segredo.nome}»`} fechar={() => setSegredo(null)}>
          <p>O sistema avisado usa este segredo para confirmar que o aviso veio do Mercalo: cada pedido traz X-Mercalo-Assinatura: t=…,v1=…, o HMAC-SHA256 de «t.corpo» com este segredo.</p>
          <p class="senha-provisoria" style={{ fontSize: "1rem", overflowWrap: "anywhere" }}>{segredo.segredo}</p>
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={() => copiarComAviso(segredo.segredo, "Segredo copiado")}>Copiar</Botao>
            {lista.some((x) => x.id === segredo.id) && <Botao variante="secundario" ocupado={ocupado === "segredo"} onClick={() => correr("segredo", async () => {
              const r = await enviar<{ segredo: string }>(apiWebhookSegredo(segredo.id));
              setSegredo({ ...segredo, segredo: r.segredo });
            })}>Gerar outro</Botao>}
            <Botao onClick={() => setSegredo(null)}>Fechar</Botao>
          </div>
        </Dialogo>
      )}
      {apagar && <Confirmacao titulo="Apagar o aviso?" confirmar="Apagar" fechar={() => setApagar(null)}
        texto={`O sistema ${apagar.nome} deixa de ser avisado e as entregas por fazer perdem-se.`}
        accao={async () => {
          try {
            await enviar(apiWebhookApagar(apagar.id));
            mostrarToast(`Aviso «${apagar.nome}» apagado.`);
            w.refazer();
          } catch (e) {
            toastErro(e);
          }
        }} />}
    </Cartao>
  );
}

function Entregas({ entregas, reenviar }: { entregas: any[]; reenviar: (id: number) => void }) {
  if (!entregas.length) return null;
  return (
    <>
      <h3>Entregas recentes</h3>
      <table class="tabela compacta">
        <thead><tr><th>Evento</th><th>Aviso</th><th>Estado</th><th class="num">Tentativas</th><th>Resposta</th><th /></tr></thead>
        <tbody>
          {entregas.map((e) => {
            const [rotulo, tom] = ENTREGAS[e.estado] ?? [e.estado, "destaque"];
            return (
              <tr key={e.id}>
                <td>{e.tipo}{e.objecto_id ? ` #${e.objecto_id}` : ""}<br /><small class="nota">{quando(e.criado_em)}</small></td>
                <td>{e.webhook}</td>
                <td><Distintivo tom={tom}>{rotulo}</Distintivo>{e.estado === "PENDENTE" && e.proxima_em && <><br /><small class="nota">nova tentativa {quando(e.proxima_em)}</small></>}</td>
                <td class="num">{e.tentativas}</td>
                <td>{e.erro || (e.codigo_http ? `HTTP ${e.codigo_http}` : "—")}</td>
                <td>{e.estado !== "ENTREGUE" && <Botao variante="fantasma" tamanho="sm" title="Enviar de novo já" onClick={() => reenviar(e.id)}>Reenviar</Botao>}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </>
  );
}

function DialogoWebhook(props: { webhook: Partial<Webhook>; eventos: { id: string; descricao: string }[]; fechar: () => void;
  feito: (novo: { id: number; nome: string; segredo: string } | null) => void }) {
  const [f, setF] = useState({ nome: props.webhook.nome ?? "", url: props.webhook.url ?? "https://", eventos: props.webhook.eventos ?? [], ativo: props.webhook.ativo ?? true });
  const [ocupado, accao] = useAccao();
  const id = props.webhook.id;
  const guardar = () => accao("guardar", async () => {
    const r = await enviar<{ id?: number; segredo?: string }>(apiWebhookGuardar({ id, ...f }));
    props.feito(!id && r?.segredo ? { id: r.id ?? 0, nome: f.nome, segredo: r.segredo } : null);
  });
  return (
    <Dialogo titulo={id ? `Aviso «${props.webhook.nome}»` : "Novo aviso automático"} fechar={props.fechar} largura={640} guardar={guardar}>
      <form onSubmit={(e) => { e.preventDefault(); guardar(); }}>
        <Campo rotulo="Nome" id="wh-nome" dica="O sistema avisado (ex.: Loja online)">
          <input id="wh-nome" autoFocus value={f.nome} onInput={(e) => setF({ ...f, nome: (e.target as HTMLInputElement).value })} />
        </Campo>
        <Campo rotulo="Endereço que recebe os avisos" id="wh-url" dica="POST com JSON, assinado com o segredo (ver docs/API.md)">
          <input id="wh-url" value={f.url} onInput={(e) => setF({ ...f, url: (e.target as HTMLInputElement).value })} />
        </Campo>
        <fieldset class="grupo"><legend>Eventos</legend>
          {props.eventos.map((ev) => (
            <label class="verificar"><input type="checkbox" checked={f.eventos.includes(ev.id)}
              onChange={() => setF({ ...f, eventos: f.eventos.includes(ev.id) ? f.eventos.filter((x) => x !== ev.id) : [...f.eventos, ev.id] })} />
              <span>{ev.descricao} <small class="nota">{ev.id}</small></span></label>
          ))}
        </fieldset>
        {id && <label class="verificar"><input type="checkbox" checked={f.ativo} onChange={(e) => setF({ ...f, ativo: (e.target as HTMLInputElement).checked })} />
          <span>Activo (desmarque para parar os avisos sem apagar)</span></label>}
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
          <Botao type="submit" ocupado={!!ocupado}>{id ? "Guardar" : "Criar aviso"}</Botao>
        </div>
      </form>
    </Dialogo>
  );
}

// The service order dialog: vehicle, state, technician, mileage, failure and
// diagnosis, the parts and labour lines, saving, invoicing and the printed sheet.
import { useEffect, useRef, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { empresaObter } from "../../chamadas/configuracoes";
import * as ch from "../../chamadas/oficina";
import { invalidar, useConsulta } from "../../estado/consultas";
import { navegar } from "../../shell/navegacao";
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { Botao, useAccao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { SeletorArtigo } from "../../ui/seletores";
import { mostrarToast } from "../../ui/toasts";
import { data } from "../../util/formatos";
import { DialogoViatura, Sugestoes, useSugestoes } from "./DialogoViatura";
import { ESTADOS, numeroOuNada, rotuloEstado } from "./ordens_regras";
import { FolhaDaOrdem } from "./FolhaDaOrdem";

type Linha = { artigo_id?: number; descricao: string; quantidade: string; mecanico: string; referencia?: string; artigo_tipo?: string };
const SEM_ARTIGOS = "Associe artigos (peças ou mão de obra) às linhas para poder facturar.";

export function DialogoOrdem({ id, viatura, fechar, reabrir }: { id?: number; viatura?: number; fechar: () => void; reabrir: (id: number) => void }) {
  const { dados: o } = useConsulta<any>(["oficina", "ordem", id], () => enviar(ch.ordem(id!)), { activa: !!id });
  const { dados: viaturas } = useConsulta<any[]>(["oficina", "viaturas", ""], () => enviar(ch.viaturas()));
  const s = useSugestoes();
  const [f, setF] = useState<Record<string, string> | null>(id ? null : {
    viatura_id: viatura ? String(viatura) : "", estado: "ABERTA", tecnico: "", km_entrada: "", km_saida: "", referencia: "", avaria: "", diagnostico: "", observacoes: "",
  });
  const [linhas, setLinhas] = useState<Linha[]>([]);
  const [novaViatura, setNovaViatura] = useState(false);
  const [ocupado, correrAccao] = useAccao();
  const [aImprimir, imprimir] = useImprimir();
  const { dados: empresa } = useConsulta<any>(["empresa"], () => enviar(empresaObter()), { frescoMs: 300_000, activa: aImprimir });
  // What was last loaded or saved: Escape, × or a press outside ask before leaving anything else.
  const estado = JSON.stringify({ f, linhas });
  const guardado = useRef<string | null>(id ? null : estado);

  useEffect(() => {
    if (!o || f) return;
    const t = (v: any) => (v === null || v === undefined ? "" : String(v));
    const carregado = { viatura_id: t(o.viatura_id), estado: o.estado, tecnico: t(o.tecnico), km_entrada: t(o.km_entrada), km_saida: t(o.km_saida),
      referencia: t(o.referencia), avaria: t(o.avaria), diagnostico: t(o.diagnostico), observacoes: t(o.observacoes) };
    const linhasCarregadas: Linha[] = (o.linhas ?? []).map((l: any) => ({ artigo_id: l.artigo_id ?? undefined, descricao: l.descricao,
      quantidade: String(l.quantidade ?? 1), mecanico: l.mecanico ?? "", referencia: l.referencia, artigo_tipo: l.artigo_tipo }));
    setF(carregado);
    setLinhas(linhasCarregadas);
    guardado.current = JSON.stringify({ f: carregado, linhas: linhasCarregadas });
  }, [o]);
  const alterado = !!f && guardado.current !== null && guardado.current !== estado;

  const facturada = o?.estado === "FACTURADA";
  const v = (viaturas ?? []).find((x) => String(x.id) === f?.viatura_id);
  const campo = (k: string) => ({
    id: `os-${k}`, value: f?.[k] ?? "", disabled: facturada,
    onInput: (e: Event) => setF({ ...f!, [k]: (e.target as HTMLInputElement).value }),
  });

  /** Saves the order; the id saved, or null when refused. */
  const gravar = async (): Promise<number | null> => {
    if (!f!.viatura_id) { mostrarToast("Seleccione a viatura.", "erro"); return null; }
    const agora = estado;
    const t = (k: string) => f![k].trim() || undefined;
    const r = await enviar(ch.ordemGuardar({
      id, viatura_id: Number(f!.viatura_id), entidade_id: o?.entidade_id ?? v?.entidade_id ?? undefined,
      km_entrada: numeroOuNada(f!.km_entrada), km_saida: numeroOuNada(f!.km_saida), referencia: t("referencia"), avaria: t("avaria"),
      diagnostico: t("diagnostico"), tecnico: t("tecnico"), estado: f!.estado, observacoes: t("observacoes"),
      linhas: linhas.map((l) => ({ artigo_id: l.artigo_id, descricao: l.descricao, quantidade: numeroOuNada(l.quantidade) ?? 0, mecanico: l.mecanico.trim() || undefined })),
    }));
    guardado.current = agora;
    mostrarToast("Ordem de serviço guardada.");
    invalidar(["oficina"]);
    return r.id;
  };
  // One call at a time: a double click, Enter or Ctrl+S while it runs saves once.
  const correr = (qual: "guardar" | "facturar", depois: (novo: number) => void) => correrAccao(qual, async () => {
    const novo = await gravar();
    if (novo !== null) depois(novo);
  });
  const guardar = () => correr("guardar", (novo) => { if (!id) reabrir(novo); });
  const facturar = () => correr("facturar", (novo) => {
    if (!id) reabrir(novo);
    if (!linhas.some((l) => l.artigo_id)) return mostrarToast(SEM_ARTIGOS, "erro");
    fechar();
    navegar(`/documentos/novo/FT?ordem=${novo}`);
  });

  const titulo = id ? (o ? `${o.numero} · ${rotuloEstado(o.estado)}` : "Ordem de serviço") : "Nova ordem de serviço";
  return (
    <Dialogo titulo={titulo} fechar={fechar} alterado={alterado && !facturada} guardar={facturada ? undefined : guardar} largura={820}>
      {!f ? <p class="a-carregar">A carregar…</p> : (
        <form onSubmit={(e) => { e.preventDefault(); if (!facturada) guardar(); }}>
          {facturada && <p class="caixa-aviso">Facturada em {o.documento} · concluída em {data(o.data_conclusao)}. A OS já não pode ser alterada.</p>}
          <div class="grelha-3">
            <Campo rotulo="Viatura" id="os-viatura_id">
              <div class="linha-campo">
                <select {...campo("viatura_id")} autoFocus onChange={(e) => setF({ ...f, viatura_id: (e.target as HTMLSelectElement).value })}>
                  <option value="">—</option>
                  {(viaturas ?? []).map((x) => <option value={x.id}>{`${x.matricula || "s/ matrícula"} · ${[x.marca, x.modelo].filter(Boolean).join(" ")} — ${x.cliente ?? ""}`}</option>)}
                </select>
                {!facturada && <button type="button" class="btn btn-secundario btn-sm" title="Registar viatura" aria-label="Registar viatura" onClick={() => setNovaViatura(true)}>+</button>}
              </div>
            </Campo>
            <Campo rotulo="Estado" id="os-estado">
              <select {...campo("estado")} onChange={(e) => setF({ ...f, estado: (e.target as HTMLSelectElement).value })}>
                {ESTADOS.filter((x) => x.id !== "FACTURADA" || facturada).map((x) => <option value={x.id}>{x.rotulo}</option>)}
              </select>
            </Campo>
            <Campo rotulo="Técnico responsável" id="os-tecnico"><input {...campo("tecnico")} list="sug-tecnicos" /></Campo>
            <Campo rotulo="Km à entrada" id="os-km_entrada" dica={v?.km ? `Último registo: ${v.km} km` : undefined}><input {...campo("km_entrada")} inputMode="numeric" /></Campo>
            <Campo rotulo="Km à saída" id="os-km_saida"><input {...campo("km_saida")} inputMode="numeric" /></Campo>
            <Campo rotulo="Referência do cliente" id="os-referencia"><input {...campo("referencia")} placeholder="Requisição, apólice de seguro…" /></Campo>
          </div>
          <Campo rotulo="Avaria / pedido do cliente" id="os-avaria"><input {...campo("avaria")} /></Campo>
          <Campo rotulo="Diagnóstico" id="os-diagnostico"><textarea {...campo("diagnostico")} rows={2} /></Campo>
          <h3>Peças e trabalhos</h3>
          {!facturada && <SeletorArtigo placeholder="Adicionar peça ou mão de obra…" escolher={(a) => setLinhas([...linhas, {
            artigo_id: a.id, descricao: a.descricao, quantidade: "1", mecanico: "", referencia: a.referencia, artigo_tipo: a.tipo }])} />}
          {linhas.length === 0 ? <p class="nota">Sem linhas. Adicione as peças aplicadas e as horas de mão de obra.</p> : (
            <table class="tabela os-linhas">
              <thead><tr><th>Descrição</th><th class="num">Qtd.</th><th>Mecânico</th><th /></tr></thead>
              <tbody>
                {linhas.map((l, i) => {
                  const mudar = (m: Partial<Linha>) => setLinhas(linhas.map((x, j) => (j === i ? { ...x, ...m } : x)));
                  return (
                    <tr>
                      <td><input aria-label="Descrição" value={l.descricao} disabled={facturada} onInput={(e) => mudar({ descricao: (e.target as HTMLInputElement).value })} />
                        <small class="nota">{l.referencia ?? ""}{l.artigo_tipo === "S" ? " · serviço" : ""}</small></td>
                      <td class="num"><input aria-label="Quantidade" class="num" value={l.quantidade} disabled={facturada} onInput={(e) => mudar({ quantidade: (e.target as HTMLInputElement).value })} /></td>
                      <td><input aria-label="Mecânico" list="sug-tecnicos" value={l.mecanico} disabled={facturada} onInput={(e) => mudar({ mecanico: (e.target as HTMLInputElement).value })} /></td>
                      <td>{!facturada && <button type="button" class="btn btn-fantasma btn-sm" aria-label="Remover a linha" onClick={() => setLinhas(linhas.filter((_, j) => j !== i))}>×</button>}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
          <Campo rotulo="Observações" id="os-observacoes"><textarea {...campo("observacoes")} rows={2} /></Campo>
          <Sugestoes id="sug-tecnicos" lista={s.tecnicos} />
          <div class="linha-botoes">
            {id && <Botao variante="secundario" onClick={imprimir}>Imprimir OS</Botao>}
            <Botao variante="secundario" onClick={fechar}>Fechar</Botao>
            {!facturada && <Botao type="submit" ocupado={ocupado === "guardar"}>Guardar</Botao>}
            {!facturada && f.estado !== "CANCELADA" && <Botao variante="destaque" ocupado={ocupado === "facturar"} onClick={facturar}>Facturar</Botao>}
          </div>
        </form>
      )}
      {novaViatura && <DialogoViatura viatura={null} fechar={() => setNovaViatura(false)} guardada={(nova) => setF({ ...f!, viatura_id: String(nova) })} />}
      {aImprimir && o && <AreaImpressao><FolhaDaOrdem ordem={o} empresa={empresa} /></AreaImpressao>}
    </Dialogo>
  );
}

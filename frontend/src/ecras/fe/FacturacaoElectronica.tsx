// /facturacao-electronica: the submissions to the tax authority's service, the
// correction and re-sending of documents, the connection and the series.
import { useEffect, useRef, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as r from "../../chamadas/relatorios";
import type { Envio } from "../../chamadas/relatorios";
import { invalidar, useConsulta } from "../../estado/consultas";
import { useFocoInicial } from "../../ui/dialogo";
import { Botao, comOcupado, useOcupado } from "../../ui/botao";
import { CampoSenha, Campo } from "../../ui/campos";
import { CabecalhoPagina, Cartao, Distintivo, EstadoVazio } from "../../ui/pagina";
import { useListaLonga } from "../../ui/lista_longa";
import { mostrarToast } from "../../ui/toasts";
import { data, dinheiro } from "../../util/formatos";
import { DialogoCorrigir, DialogoPedirSerie, DialogoSeries } from "./dialogos";
import { alternarEstado, contagemDe, ESTADOS, rotuloEstado, textosDeErros } from "./regras";
import "./fe.css";

export type EstadoFe = {
  ativo: boolean; desde?: string | null; ambiente: string; utilizador: string; senha: boolean; numero_validacao: string; produto: string;
  versao: string; estabelecimento: string; chave_software: boolean; chave_contribuinte: boolean; nif?: string | null; endereco?: string;
  contagem?: { estado: string; n: number }[]; series_agt?: { tipo_codigo: string; serie: string; ativa: boolean | number; padrao: boolean | number }[];
};
type Form = EstadoFe & { senha_nova: string; chave_software_pem: string; chave_contribuinte_pem: string };

const CAMPOS_FORM = ["ativo", "ambiente", "utilizador", "senha", "numero_validacao", "estabelecimento", "chave_software", "chave_contribuinte"] as const;

function SeletorChave(props: { rotulo: string; dica: string; carregada: boolean; escolhida: boolean; escolher: (pem: string) => void }) {
  const ficheiro = useRef<HTMLInputElement>(null);
  return (
    <Campo rotulo={props.rotulo} dica={props.dica}>
      <button type="button" class="seletor-chave" onClick={() => ficheiro.current?.click()}>
        <svg aria-hidden="true" width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2">
          <circle cx="7" cy="15" r="4" /><path d="M10 12l9-9M16 6l3 3M14 8l2 2" />
        </svg>{" "}
        {props.escolhida ? "Chave escolhida (grave para aplicar)" : props.carregada ? "Carregada · substituir…" : "Escolher ficheiro PEM…"}
      </button>
      <input ref={ficheiro} type="file" accept=".pem,.key,.txt" hidden
        onChange={async (e) => { const el = e.target as HTMLInputElement; const f = el.files?.[0]; if (f) props.escolher(await f.text()); el.value = ""; }} />
    </Campo>
  );
}

export default function FacturacaoElectronica() {
  const raiz = useFocoInicial<HTMLElement>();
  const estado = useConsulta<EstadoFe>(["fe-estado"], () => enviar(r.feEstado()));
  const [filtro, setFiltro] = useState<string | null>(null);
  const envios = useConsulta<Envio[]>(["fe-envios", filtro], () => enviar(r.feEnvios(filtro)));
  const e = estado.dados;
  const [f, setF] = useState<Form | null>(null);
  const [ocupado, setOcupado] = useState<string | null>(null);
  const [processando, correrProcessar] = useOcupado();
  const [dialogo, setDialogo] = useState<null | { tipo: "corrigir"; envio: Envio } | { tipo: "pedir" } | { tipo: "series"; lista: any[] }>(null);
  const chaveForm = e ? JSON.stringify(CAMPOS_FORM.map((k) => e[k])) : "";
  useEffect(() => {
    if (e) setF({ ...e, senha_nova: "", chave_software_pem: "", chave_contribuinte_pem: "" });
  }, [chaveForm]);
  const marcar = (qual: string) => (v: boolean) => setOcupado(v ? qual : null);
  const relerTudo = () => {
    invalidar(["fe-estado"]);
    invalidar(["fe-envios"]);
  };

  const processar = () =>
    correrProcessar(async () => {
      const x = await enviar<{ enviados: number; validados: number; avisos?: string[] }>(r.feProcessar());
      if (x.avisos?.length) mostrarToast(x.avisos[0], "erro", 10_000);
      else mostrarToast(`${x.enviados} documento(s) enviado(s), ${x.validados} validado(s).`);
      relerTudo();
    });
  const gravar = (ativo: boolean) =>
    f && comOcupado(marcar("gravar"), async () => {
      await enviar(r.feGuardar({
        ativo, ambiente: f.ambiente, utilizador: f.utilizador, senha: f.senha_nova || null, numero_validacao: f.numero_validacao,
        produto: f.produto, estabelecimento: f.estabelecimento, chave_software: f.chave_software_pem || null,
        chave_contribuinte: f.chave_contribuinte_pem || null,
      }));
      mostrarToast(ativo ? "Facturação electrónica ligada." : "Configuração gravada.");
      invalidar(["fe-estado"]);
    });
  const reenviar = (x: Envio) =>
    comOcupado(marcar(`reenviar-${x.documento_id}`), async () => {
      await enviar(r.feReenviar(x.documento_id));
      mostrarToast(`${x.numero_doc} volta a ser enviado no próximo ciclo.`);
      invalidar(["fe-envios"]);
    });
  const consultar = () =>
    comOcupado(marcar("consultar"), async () => {
      const lista = await enviar<any[]>(r.feListarSeries());
      setDialogo({ tipo: "series", lista: Array.isArray(lista) ? lista : [] });
    });

  const linhas = envios.dados ?? [];
  const lista = useListaLonga(linhas, (x) => x.documento_id);
  const mudar = (k: keyof Form, v: unknown) => f && setF({ ...f, [k]: v });
  return (
    <section class="ecra fe" ref={raiz}>
      <CabecalhoPagina titulo="Facturação Electrónica" subtitulo="Comunicação das facturas e recibos à AGT em tempo real (Decreto Presidencial 71/25)"
        accoes={e?.ativo && <Botao ocupado={processando} onClick={processar}><span aria-hidden="true">⟳</span> Enviar e consultar agora</Botao>} />
      {e && (
        <div class="fe-estados">
          {ESTADOS.map((s) => {
            const n = contagemDe(e.contagem, s.id);
            return (
              <button type="button" class={`cartao fe-estado ${filtro === s.id ? "escolhido" : ""}`} aria-pressed={filtro === s.id}
                onClick={() => setFiltro(alternarEstado(filtro, s.id))}>
                <small>{s.rotulo}</small>
                <strong class={s.id === "INVALIDO" && n > 0 ? "perigo" : ""}>{n}</strong>
              </button>
            );
          })}
        </div>
      )}
      <div class="fe-grelha">
        <Cartao class="fe-lista">
          <div class="cartao-titulo">
            <h2>Documentos comunicados{filtro ? ` · ${rotuloEstado(filtro)}` : ""}</h2>
            <Botao variante="fantasma" tamanho="sm" title="Actualizar a lista" aria-label="Actualizar a lista" onClick={() => invalidar(["fe-envios"])}>⟳</Botao>
          </div>
          {linhas.length ? (
            <div class="fe-tabela">
              <table class="tabela">
                <thead><tr><th>Documento</th><th>Cliente</th><th class="num">Total</th><th>Estado na AGT</th><th /></tr></thead>
                {lista.corpo(5, lista.desenhar((x) => {
                    const tom = ESTADOS.find((s) => s.id === x.estado)?.tom ?? "neutro";
                    return (
                      <tr>
                        <td><code>{x.numero_doc}</code><br /><small class="nota">{data(x.data_emissao)}{x.corrige ? ` · corrige ${x.corrige}` : ""}</small></td>
                        <td>{x.entidade_nome}</td>
                        <td class="num">{dinheiro(x.total)}</td>
                        <td>
                          <Distintivo tom={tom}>{rotuloEstado(x.estado)}</Distintivo>
                          {x.request_id && <small class="fe-pedido"> pedido {x.request_id}</small>}
                          {textosDeErros(x.erros).map((t) => <div class={`fe-erro ${x.estado === "INVALIDO" ? "perigo" : "nota"}`}>{t}</div>)}
                        </td>
                        <td>
                          {x.estado === "INVALIDO" ? <Botao variante="secundario" tamanho="sm" onClick={() => setDialogo({ tipo: "corrigir", envio: x })}>Corrigir</Botao>
                            : x.estado === "PENDENTE" && x.tentativas > 0 ? (
                              <Botao variante="fantasma" tamanho="sm" ocupado={ocupado === `reenviar-${x.documento_id}`} onClick={() => reenviar(x)}>Reenviar</Botao>
                            ) : null}
                        </td>
                      </tr>
                    );
                  }))}
              </table>
            </div>
          ) : (
            <EstadoVazio titulo="Sem documentos" texto={e?.ativo ? "As facturas e recibos emitidos entram aqui e são enviados à AGT automaticamente." : "Ligue a facturação electrónica no painel ao lado."} />
          )}
        </Cartao>
        <div class="fe-lado">
          {f && e && (
            <Cartao>
              <div class="cartao-titulo">
                <h2>Ligação à AGT</h2>
                {e.ativo ? <Distintivo tom="ok">Ligada{e.desde ? ` desde ${data(e.desde)}` : ""}</Distintivo> : <Distintivo>Desligada</Distintivo>}
              </div>
              <form onSubmit={(ev) => (ev.preventDefault(), gravar(e.ativo))}>
                <Campo rotulo="Ambiente" id="fe-ambiente">
                  <select id="fe-ambiente" autofocus value={f.ambiente} onChange={(ev) => mudar("ambiente", (ev.target as HTMLSelectElement).value)}>
                    <option value="HML">Homologação (testes)</option>
                    <option value="PROD">Produção</option>
                  </select>
                </Campo>
                <div class="grelha-2">
                  <Campo rotulo="Utilizador (AGT)" id="fe-utilizador">
                    <input id="fe-utilizador" value={f.utilizador} onInput={(ev) => mudar("utilizador", (ev.target as HTMLInputElement).value)} />
                  </Campo>
                  <Campo rotulo="Senha" id="fe-senha">
                    <CampoSenha id="fe-senha" valor={f.senha_nova} mudar={(v) => mudar("senha_nova", v)} placeholder={e.senha ? "•••••• (manter)" : undefined} />
                  </Campo>
                  <Campo rotulo="N.º de validação do software" id="fe-validacao">
                    <input id="fe-validacao" value={f.numero_validacao} placeholder="Ex.: C_134" onInput={(ev) => mudar("numero_validacao", (ev.target as HTMLInputElement).value)} />
                  </Campo>
                  <Campo rotulo="Estabelecimento" id="fe-estabelecimento">
                    <input id="fe-estabelecimento" value={f.estabelecimento} onInput={(ev) => mudar("estabelecimento", (ev.target as HTMLInputElement).value)} />
                  </Campo>
                </div>
                <SeletorChave rotulo="Chave do produtor do software" dica="Assina o softwareInfo (registada no Portal do Parceiro)"
                  carregada={e.chave_software} escolhida={!!f.chave_software_pem} escolher={(pem) => mudar("chave_software_pem", pem)} />
                <SeletorChave rotulo="Chave do contribuinte" dica="Emitida pela AGT no Portal do Contribuinte; assina os documentos"
                  carregada={e.chave_contribuinte} escolhida={!!f.chave_contribuinte_pem} escolher={(pem) => mudar("chave_contribuinte_pem", pem)} />
                <p class="nota">NIF emissor {e.nif || "—"} · {e.produto} {e.versao} · {e.endereco}</p>
                <div class="linha-botoes">
                  <Botao type="submit" variante="secundario" ocupado={ocupado === "gravar"}>Gravar</Botao>
                  {e.ativo ? <Botao variante="fantasma" disabled={ocupado === "gravar"} onClick={() => gravar(false)}>Desligar</Botao>
                    : <Botao disabled={ocupado === "gravar"} onClick={() => gravar(true)}>Ligar facturação electrónica</Botao>}
                </div>
              </form>
            </Cartao>
          )}
          {e && (
            <Cartao>
              <div class="cartao-titulo">
                <h2><span aria-hidden="true">▤</span> Séries da AGT</h2>
                <span>
                  <Botao variante="fantasma" tamanho="sm" disabled={!e.chave_contribuinte} ocupado={ocupado === "consultar"} onClick={consultar}>Consultar</Botao>
                  <Botao variante="secundario" tamanho="sm" disabled={!e.chave_contribuinte} onClick={() => setDialogo({ tipo: "pedir" })}><span aria-hidden="true">+</span> Pedir série</Botao>
                </span>
              </div>
              {e.series_agt?.length ? (
                e.series_agt.map((s) => (
                  <div class="fe-serie">
                    <strong>{s.tipo_codigo}</strong> <code>{s.serie}</code>{" "}
                    {s.padrao ? <Distintivo tom="marca">Em uso</Distintivo> : !s.ativa ? <Distintivo>Bloqueada</Distintivo> : null}
                  </div>
                ))
              ) : (
                <p class="nota">Com a facturação electrónica ligada, cada tipo de documento comunicado só se emite numa série pedida à AGT.</p>
              )}
            </Cartao>
          )}
        </div>
      </div>
      {dialogo?.tipo === "corrigir" && <DialogoCorrigir envio={dialogo.envio} fechar={() => setDialogo(null)} />}
      {dialogo?.tipo === "pedir" && <DialogoPedirSerie fechar={() => setDialogo(null)} />}
      {dialogo?.tipo === "series" && <DialogoSeries lista={dialogo.lista} fechar={() => setDialogo(null)} />}
    </section>
  );
}

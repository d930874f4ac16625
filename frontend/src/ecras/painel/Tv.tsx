// The TV panel: live sales on a television in full screen, with the month's goals per store.
import { useEffect, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as ch from "../../chamadas/painel";
import { tem } from "../../estado/sessao";
import { Campo } from "../../ui/campos";
import { DialogoFormulario } from "../../ui/dialogo";
import { GraficoColunas } from "../../ui/Grafico";
import { montante } from "../../ui/ocultar";
import { Logo } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { numero } from "../../util/formatos";
import { corDaPercentagem, estadoDaMeta, metasEmCentimos, projeccaoDaMeta, variacaoSemanal, variasLojas } from "./tv_regras";

const MEDALHAS = ["#d4a73f", "#c0c7d1", "#c9875a"];
const p2 = (n: number) => String(n).padStart(2, "0");
const horaDe = (d: Date) => `${p2(d.getHours())}:${p2(d.getMinutes())}:${p2(d.getSeconds())}`;

/** Keeps the screen awake while the panel is shown; a browser without the API is left alone. */
function useEcraAcordado() {
  useEffect(() => {
    let trinco: any = null;
    const pedir = async () => {
      try {
        trinco = await (navigator as any).wakeLock?.request("screen");
      } catch {
        /* refused or not offered */
      }
    };
    const visivel = () => document.visibilityState === "visible" && pedir();
    pedir();
    document.addEventListener("visibilitychange", visivel);
    return () => {
      document.removeEventListener("visibilitychange", visivel);
      trinco?.release?.().catch?.(() => {});
    };
  }, []);
}

function Anel({ p, e }: { p: number; e: number }) {
  const r = 43, c = 2 * Math.PI * r;
  const parte = Math.max(0, Math.min(100, p));
  const ang = (e / 100) * 2 * Math.PI - Math.PI / 2;
  return (
    <svg width="96" height="96" viewBox="0 0 96 96" class={`tv-anel cor-${corDaPercentagem(p, e)}`} role="img" aria-label={`${Math.round(p)} % da meta`}>
      <circle cx="48" cy="48" r={r} class="tv-anel-fundo" stroke-width="10" fill="none" />
      <circle cx="48" cy="48" r={r} class="tv-anel-cheio" stroke-width="10" fill="none" stroke-dasharray={`${(parte / 100) * c} ${c}`} transform="rotate(-90 48 48)" />
      <line x1={48 + 33 * Math.cos(ang)} y1={48 + 33 * Math.sin(ang)} x2={48 + 53 * Math.cos(ang)} y2={48 + 53 * Math.sin(ang)} class="tv-anel-marca" />
      <text x="48" y="54" text-anchor="middle" class="tv-anel-texto">{Math.round(p)}%</text>
    </svg>
  );
}

function DialogoMetas({ fechar, guardado }: { fechar: () => void; guardado: () => void }) {
  const [lojas, setLojas] = useState<{ id: number; nome: string; meta: number }[] | null>(null);
  const [campos, setCampos] = useState<Record<string, string>>({});
  const [erro, setErro] = useState<string | null>(null);
  useEffect(() => {
    enviar(ch.tvMetas()).then((r) => {
      setLojas(r.lojas);
      setCampos(Object.fromEntries(r.lojas.map((l: any) => [String(l.id), l.meta > 0 ? String(l.meta / 100).replace(".", ",") : ""])));
    }, toastErro);
  }, []);
  return (
    <DialogoFormulario titulo="Metas do mês por loja" fechar={fechar} gravar={async () => {
      const metas = metasEmCentimos(campos);
      if (!metas) return setErro("Escreva as metas em kwanzas (0 ou vazio tira a meta).");
      setErro(null);
      const r = await enviar(ch.tvMetasGuardar(metas));
      mostrarToast(r?.mensagem ?? "Metas guardadas.");
      guardado();
      fechar();
    }}>
      <p class="nota">Em kwanzas, com IVA. A meta da empresa é a soma das lojas. Vazio ou 0 tira a meta.</p>
      {lojas?.map((l, i) => (
        <Campo rotulo={l.nome} id={`meta-${l.id}`}>
          <input id={`meta-${l.id}`} inputMode="decimal" placeholder="0" autoFocus={i === 0} value={campos[String(l.id)] ?? ""}
            onInput={(e) => setCampos({ ...campos, [String(l.id)]: (e.target as HTMLInputElement).value })} />
        </Campo>
      ))}
      {erro && <p class="campo-msg erro" role="alert">{erro}</p>}
    </DialogoFormulario>
  );
}

export default function Tv() {
  const [d, setD] = useState<any>(null);
  const [falhou, setFalhou] = useState(false);
  const [agora, setAgora] = useState(new Date());
  const [metas, setMetas] = useState(false);
  const [cheio, setCheio] = useState(false);
  useEcraAcordado();
  const ler = () =>
    enviar(ch.tvPainel()).then(
      (r) => { setD(r); setFalhou(false); },
      () => setFalhou(true),
    );
  useEffect(() => {
    ler();
    const t = setInterval(ler, 30_000);
    const s = setInterval(() => setAgora(new Date()), 1000);
    const ecra = () => setCheio(!!document.fullscreenElement);
    document.addEventListener("fullscreenchange", ecra);
    return () => { clearInterval(t); clearInterval(s); document.removeEventListener("fullscreenchange", ecra); };
  }, []);
  const alternarEcra = () => (document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen?.())?.catch?.(() => {});
  const e = d ? (d.dia / d.dias_mes) * 100 : 0;
  const meta = d?.mes?.meta ?? 0;
  const pct = d?.mes?.percentagem ?? (meta > 0 ? (d.mes.total / meta) * 100 : 0);
  const semana = d ? variacaoSemanal(d.hoje.total, d.hoje.semana_passada_ate_agora ?? 0) : null;
  const proj = d ? projeccaoDaMeta(d.mes.projeccao ?? 0, meta) : null;
  const horas = (d?.horas ?? []).filter((h: any) => (h.hora >= 7 && h.hora <= 21) || h.hoje !== 0)
    .map((h: any) => ({ chave: `${p2(h.hora)}:00`, rotulo: `${h.hora}h`, valor: h.hoje }));
  const varias = variasLojas(d);
  return (
    <div class="tv">
      <header class="tv-cab">
        <Logo tamanho={40} />
        <div><strong>Mercalo</strong><small>Painel de vendas</small></div>
        <span class="tv-empresa">{d?.empresa}</span>
        <span class={`tv-estado ${falhou ? "sem" : "vivo"}`}>{falhou ? "SEM LIGAÇÃO" : "AO VIVO"}</span>
        <span class="tv-relogio num">{horaDe(agora)}</span>
        {tem("sistema.configuracoes") && <button type="button" class="btn btn-secundario btn-sm" title="Metas do mês por loja" onClick={() => setMetas(true)}>Metas</button>}
        <button type="button" class="btn btn-secundario btn-sm" onClick={alternarEcra}>{cheio ? "Sair do ecrã inteiro" : "Ecrã inteiro"}</button>
        <a class="btn btn-fantasma btn-sm" href="#/" title="Sair do modo TV" aria-label="Sair do modo TV">×</a>
      </header>
      {!d ? <p class="tv-aviso">{falhou ? "Não foi possível ler as vendas. A tentar outra vez…" : "A abrir…"}</p> : (
        <>
          <div class="tv-numeros">
            <section class="tv-cartao" aria-label="Vendas de hoje">
              <small>Vendas de hoje</small>
              <strong class="num">{montante(d.hoje.total)}</strong>
              <span>{d.hoje.documentos} {d.hoje.documentos === 1 ? "venda" : "vendas"}</span>
              {semana && <span class={semana.startsWith("▲") ? "cor-verde" : "cor-vermelho"}>{semana}</span>}
            </section>
            <section class="tv-cartao" aria-label="Vendas do mês">
              <small>Vendas do mês</small>
              <strong class="num">{montante(d.mes.total)}</strong>
              <div class="tv-progresso"><div style={{ width: `${Math.min(100, e)}%` }} /></div>
              <span>dia {d.dia} de {d.dias_mes}</span>
            </section>
            <section class="tv-cartao" aria-label="Meta do mês">
              <small>Meta do mês</small>
              {meta > 0 ? (
                <div class="tv-meta">
                  <Anel p={pct} e={e} />
                  <div>
                    <strong class="num">{montante(meta)}</strong>
                    <span>Falta {montante(Math.max(meta - d.mes.total, 0))}</span>
                    <span class={`cor-${corDaPercentagem(pct, e)}`}>{estadoDaMeta(pct, e)}</span>
                  </div>
                </div>
              ) : <span>{tem("sistema.configuracoes") ? "Defina as metas do mês em «Metas»." : "Sem metas definidas para este mês."}</span>}
            </section>
            <section class="tv-cartao" aria-label="Projecção do mês">
              <small>Projecção do mês</small>
              <strong class="num">{montante(d.mes.projeccao ?? 0)}</strong>
              <span class={proj!.atinge === null ? "" : proj!.atinge ? "cor-verde" : "cor-ambar"}>{proj!.texto}</span>
            </section>
          </div>
          <div class={`tv-meio ${varias ? "varias" : ""}`}>
            <section class="tv-cartao" aria-label="Hoje, hora a hora">
              <small>Hoje, hora a hora</small>
              <GraficoColunas pontos={horas} altura={330} />
            </section>
            {varias && (
              <section class="tv-cartao" aria-label="Ranking das lojas">
                <small>Ranking das lojas · % da meta</small>
                <ol class="tv-lojas">
                  {d.lojas.map((l: any, i: number) => (
                    <li>
                      <span class="tv-rank" style={{ background: MEDALHAS[i] ?? "transparent" }}>{i + 1}</span>
                      <strong>{l.nome}</strong>
                      <span class="num">{montante(l.mes)}</span>
                      <span class={`cor-${corDaPercentagem(l.percentagem, e)}`}>{l.percentagem === null || l.percentagem === undefined ? "—" : `${Math.round(l.percentagem)} %`}</span>
                      <div class="tv-progresso"><div style={{ width: `${Math.min(100, l.percentagem ?? 0)}%` }} /></div>
                      <small>hoje {montante(l.hoje)}</small>
                    </li>
                  ))}
                </ol>
              </section>
            )}
          </div>
          <div class="tv-baixo">
            <section class="tv-cartao" aria-label="Últimas vendas">
              <small>Últimas vendas</small>
              {d.ultimas.length === 0 ? <p>Ainda não há vendas.</p> : (
                <ul class="tv-linhas">
                  {d.ultimas.map((u: any) => (
                    <li>
                      <span class="num">{String(u.quando ?? "").slice(11, 16) || u.quando}</span>
                      {varias && <span>{u.loja}</span>}
                      <span>{u.artigo || u.numero}{u.artigos > 1 ? ` +${u.artigos - 1}` : ""}</span>
                      <strong class={`num ${u.total < 0 ? "cor-vermelho" : ""}`}>{montante(u.total)}</strong>
                    </li>
                  ))}
                </ul>
              )}
            </section>
            <section class="tv-cartao" aria-label="Mais vendidos hoje">
              <small>Mais vendidos hoje</small>
              {d.top.length === 0 ? <p>Ainda não há vendas hoje.</p> : (
                <ol class="tv-linhas">
                  {d.top.map((t: any, i: number) => (
                    <li><span>{i + 1}</span><span>{t.descricao}</span><span class="num">{numero(t.quantidade, 3)} un.</span><strong class="num">{montante(t.total)}</strong></li>
                  ))}
                </ol>
              )}
            </section>
          </div>
        </>
      )}
      {metas && <DialogoMetas fechar={() => setMetas(false)} guardado={ler} />}
    </div>
  );
}

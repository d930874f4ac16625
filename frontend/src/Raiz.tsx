// The application root: the start-up sequence between pairing, first-run
// wizard, sign-in, forced password change, account mismatch and the application.
import { signal } from "@preact/signals";
import { lazy, Suspense } from "preact/compat";
import { useEffect, useState } from "preact/hooks";
import { limparConsultas, useConsulta } from "./estado/consultas";
import { type Sessao, sessao, sessaoDoServidor, setSessao } from "./estado/sessao";
import { setCores } from "./estado/tema";
import { Bloqueio } from "./ecras/Bloqueio";
import { Entrada } from "./ecras/Entrada";
import { Emparelhar } from "./ecras/Emparelhar";
import { Moldura } from "./ecras/Moldura";
import { MudarSenha, terminarSessao } from "./ecras/MudarSenha";
import { ajudaAberta } from "./shell/navegacao";
import { ecraPreguicoso, Montado } from "./shell/pronta";
import { chamar, comoJanela, EVENTO_DESLIGADO, lerRegisto } from "./transporte/chamar";
import { Botao } from "./ui/botao";
import { Toasts } from "./ui/toasts";

// The first screen shown says it is mounted (shell/pronta); the application's routed screens say it themselves.
const Assistente = ecraPreguicoso(() => import("./ecras/Assistente"));
const Aplicacao = lazy(() => import("./shell/Aplicacao"));
const Ajuda = ecraPreguicoso(() => import("./ecras/Ajuda"));

type EstadoSetup = { inicializado: boolean; empresa: string | null; cores: unknown };

async function arrancar(): Promise<EstadoSetup> {
  const [estado, s] = await Promise.all([chamar<EstadoSetup>("setup.estado"), chamar<Sessao | null>("auth.sessao")]);
  setCores((estado?.cores as any) ?? null);
  setSessao(s);
  return estado;
}

// A newer session of this device, seen by the session watch.
const outraSessao = signal<Sessao | null>(null);

function vigiarSessao(): () => void {
  const ver = async () => {
    if (!sessao.value) return;
    try {
      const s = await sessaoDoServidor();
      if (s === undefined) return;
      if (!s) setSessao(null);
      else if (sessao.value && s.id !== sessao.value.id) outraSessao.value = s;
      else setSessao(s);
    } catch {
      /* ignored */
    }
  };
  const t = setInterval(ver, 60_000);
  const visivel = () => document.visibilityState === "visible" && ver();
  document.addEventListener("visibilitychange", visivel);
  return () => {
    clearInterval(t);
    document.removeEventListener("visibilitychange", visivel);
  };
}

function Incompatibilidade({ empresa }: { empresa?: string | null }) {
  const antiga = sessao.value?.nome;
  const nova = outraSessao.value!;
  return (
    <Moldura empresa={empresa} linha="Incompatibilidade de conta" titulo="Mercalo">
      <p class="moldura-texto">
        Esta janela estava com a conta de <b>{antiga}</b>, mas entretanto entrou <b>{nova.nome}</b> neste aparelho (noutra
        janela ou aba). O que fizer aqui fica em nome de <b>{nova.nome}</b>.
      </p>
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={async () => { outraSessao.value = null; await terminarSessao(); }}>
          Sair e trocar de conta
        </Botao>
        <Botao onClick={() => { setSessao(nova); outraSessao.value = null; }}>Continuar como {nova.nome}</Botao>
      </div>
    </Moldura>
  );
}

const carregando = <p class="a-carregar">A carregar…</p>;

export function Raiz() {
  const [emparelhado, setEmparelhado] = useState(() => comoJanela() || !!lerRegisto());
  useEffect(() => {
    const desligado = () => {
      if (comoJanela() || lerRegisto()) return;
      setSessao(null);
      limparConsultas();
      setEmparelhado(false);
    };
    window.addEventListener(EVENTO_DESLIGADO, desligado);
    return () => window.removeEventListener(EVENTO_DESLIGADO, desligado);
  }, []);
  const temSessao = !!sessao.value;
  useEffect(() => (temSessao ? vigiarSessao() : undefined), [temSessao]);

  let conteudo;
  if (ajudaAberta.value !== null)
    conteudo = <Suspense fallback={carregando}><Ajuda seccao={ajudaAberta.value} voltar={() => (ajudaAberta.value = null)} /></Suspense>;
  else if (!emparelhado) conteudo = <><Emparelhar ligado={() => { limparConsultas(); setEmparelhado(true); }} /><Montado /></>;
  else conteudo = <Arranque />;
  return (
    <>
      {conteudo}
      <Toasts />
    </>
  );
}

function Arranque() {
  const setup = useConsulta(["setup"], arrancar);
  if (setup.erro && !setup.dados)
    return (
      <div class="falha-inicio">
        <h1>Não foi possível iniciar</h1>
        <p>{setup.erro.message}</p>
        <Montado />
      </div>
    );
  if (!setup.dados) return carregando;
  const empresa = setup.dados.empresa;
  if (!setup.dados.inicializado)
    return <Suspense fallback={carregando}><Assistente concluido={() => setup.refazer()} /></Suspense>;
  const s = sessao.value;
  if (!s) return <><Entrada empresa={empresa} /><Montado /></>;
  if (s.mudar_senha) return <><MudarSenha empresa={empresa} /><Montado /></>;
  if (outraSessao.value) return <><Incompatibilidade empresa={empresa} /><Montado /></>;
  return (
    <>
      <Suspense fallback={carregando}><Aplicacao /></Suspense>
      {s.bloqueada && <Bloqueio />}
    </>
  );
}

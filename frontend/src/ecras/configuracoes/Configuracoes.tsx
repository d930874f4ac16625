// The settings screen: the tab row (each tab by its permission) and the open tab.
import { lazy, Suspense } from "preact/compat";
import { useEffect, useRef } from "preact/hooks";
import { tem } from "../../estado/sessao";
import { navegar } from "../../shell/navegacao";
import { BarraAbas } from "../../ui/abas";
import { focarPrimeiroCampo } from "../../ui/dialogo";
import { CabecalhoPagina, EstadoVazio } from "../../ui/pagina";
import { abaAberta, abasVisiveis } from "./abas";

const TABS: Record<string, any> = {
  empresa: lazy(() => import("./Empresa")),
  aparencia: lazy(() => import("./Aparencia")),
  postos: lazy(() => import("./Postos")),
  rede: lazy(() => import("./Rede")),
  email: lazy(() => import("./Email")),
  tabelas: lazy(() => import("./Tabelas")),
  sistema: lazy(() => import("./Sistema")),
  agt: lazy(() => import("./Certificacao")),
};

export default function Configuracoes({ consulta }: { consulta: string }) {
  const pedida = new URLSearchParams(consulta).get("aba");
  useEffect(() => {
    if (pedida === "utilizadores") navegar("/utilizadores", true);
  }, [pedida]);
  const visiveis = abasVisiveis(tem);
  const aba = abaAberta(pedida, visiveis);
  const Tab = TABS[aba];
  const painel = useRef<HTMLDivElement>(null);
  useEffect(() => focarPrimeiroCampo(painel.current!), [aba]);
  return (
    <section class="ecra configuracoes">
      <CabecalhoPagina titulo="Configurações" subtitulo="Empresa, postos, rede, email, tabelas auxiliares, cópias de segurança e certificação" />
      <BarraAbas rotulo="Configurações" abas={visiveis} aberta={aba} escolher={(id) => navegar(`/configuracoes?aba=${id}`, true)} />
      <div role="tabpanel" ref={painel} aria-label={visiveis.find((a) => a.id === aba)?.titulo ?? "Postos e impressão"}>
        <Suspense fallback={<p class="a-carregar">A carregar…</p>}>
          {Tab ? <Tab key={aba} /> : <EstadoVazio titulo="Este separador ainda não está disponível nesta versão." />}
        </Suspense>
      </div>
    </section>
  );
}

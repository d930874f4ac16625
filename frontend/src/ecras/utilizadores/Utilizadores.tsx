// /utilizadores: accounts, access profiles, the access log, the audit log and
// the security policy, each tab shown to a session with its permission.
import { lazy, Suspense } from "preact/compat";
import { useEffect, useRef } from "preact/hooks";
import { tem } from "../../estado/sessao";
import { navegar } from "../../shell/navegacao";
import { BarraAbas } from "../../ui/abas";
import { focarPrimeiroCampo } from "../../ui/dialogo";
import { CabecalhoPagina } from "../../ui/pagina";
import { abaAberta, abasVisiveis } from "./utilizador";

const TABS: Record<string, any> = {
  utilizadores: lazy(() => import("./AbaUtilizadores")),
  perfis: lazy(() => import("./AbaPerfis")),
  acessos: lazy(() => import("./AbaAcessos")),
  auditoria: lazy(() => import("./AbaAuditoria")),
  seguranca: lazy(() => import("./AbaSeguranca")),
};

export default function Utilizadores({ consulta }: { consulta: string }) {
  const q = new URLSearchParams(consulta);
  const visiveis = abasVisiveis(tem);
  const aba = abaAberta(q.get("vista"), visiveis);
  const Tab = TABS[aba];
  const painel = useRef<HTMLDivElement>(null);
  useEffect(() => focarPrimeiroCampo(painel.current!), [aba]);
  return (
    <section class="ecra utilizadores">
      <CabecalhoPagina titulo="Utilizadores e Permissões" subtitulo="Contas, perfis de acesso, segurança da autenticação e registo de acessos" />
      <BarraAbas rotulo="Utilizadores e Permissões" abas={visiveis} aberta={aba} escolher={(id) => navegar(`/utilizadores?vista=${id}`, true)} />
      <div role="tabpanel" ref={painel} aria-label={visiveis.find((a) => a.id === aba)?.titulo ?? "Utilizadores"}>
        <Suspense fallback={<p class="a-carregar">A carregar…</p>}>
          <Tab key={aba} consulta={q} />
        </Suspense>
      </div>
    </section>
  );
}

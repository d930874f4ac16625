// The application's layout: side menu, header, command palette, user menu,
// idle lock and the routes. Each screen's code is loaded when its route opens.
import { lazy, Suspense } from "preact/compat";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { useTabelas } from "../estado/tabelas";
import { obterPolitica } from "../estado/politica";
import { bloquearAgora, pode, sessao } from "../estado/sessao";
import { densidade, setDensidade, setTema, setToque, tema, temaEfectivo, toque } from "../estado/tema";
import { Avatar } from "../ecras/Bloqueio";
import { terminarSessao } from "../ecras/MudarSenha";
import { alturaNaVariavel } from "../ui/altura_css";
import { Segmentado } from "../ui/campos";
import { dicaTecla } from "../ui/dialogo";
import { prenderTab, tabulaveis } from "../ui/foco";
import { Logo } from "../ui/pagina";
import { armarInactividade } from "./inactividade";
import {
  alternarFavorito, entradaDoLocal, lerFavoritos, lerRecentes, MODOS, modoEfectivo, registarVisita, rotaVisivel,
  seccoesVisiveis, todasAsEntradas,
} from "./menu";
import { local, navegar } from "./navegacao";
import { ecraPreguicoso } from "./pronta";
import { outroEcra } from "./rolagem";
import { resolverRota } from "./rotas";

const EmConstrucao = ecraPreguicoso(() => import("../ecras/EmConstrucao"));
const Paleta = lazy(() => import("./Paleta"));
const Conta = lazy(() => import("../ecras/Conta"));
// Screens built so far, by route pattern; the others show EmConstrucao. Each says when it is
// mounted, for the window's notice over a page that comes back (pronta.tsx).
const ECRAS: Record<string, any> = {
  "/pos": ecraPreguicoso(() => import("../ecras/pos/Pos")),
  "/documentos": ecraPreguicoso(() => import("../ecras/documentos/Documentos")),
  "/documentos/quadro": ecraPreguicoso(() => import("../ecras/documentos/Quadro")),
  "/caixa": ecraPreguicoso(() => import("../ecras/caixa/Caixa")),
  "/etiquetas": ecraPreguicoso(() => import("../ecras/etiquetas/Etiquetas")),
  "/configuracoes": ecraPreguicoso(() => import("../ecras/configuracoes/Configuracoes")),
  "/artigos": ecraPreguicoso(() => import("../ecras/catalogo/Artigos")),
  "/stock": ecraPreguicoso(() => import("../ecras/catalogo/Stock")),
  "/lotes": ecraPreguicoso(() => import("../ecras/catalogo/Lotes")),
  "/inventario": ecraPreguicoso(() => import("../ecras/catalogo/Inventario")),
  "/stock/recalculo": ecraPreguicoso(() => import("../ecras/catalogo/Recalculo")),
  "/moedas": ecraPreguicoso(() => import("../ecras/catalogo/Moedas")),
  "/promocoes": ecraPreguicoso(() => import("../ecras/catalogo/Promocoes")),
  "/fidelizacao": ecraPreguicoso(() => import("../ecras/catalogo/Fidelizacao")),
  "/compras/sugestao": ecraPreguicoso(() => import("../ecras/compras/Sugestao")),
  "/": ecraPreguicoso(() => import("../ecras/painel/Painel")),
  "/tv": ecraPreguicoso(() => import("../ecras/painel/Tv")),
  "/escola": ecraPreguicoso(() => import("../ecras/escola/Escola")),
  "/oficina/viaturas": ecraPreguicoso(() => import("../ecras/oficina/Viaturas")),
  "/oficina/ordens": ecraPreguicoso(() => import("../ecras/oficina/Ordens")),
  "/documentos/novo/:tipo": ecraPreguicoso(() => import("../ecras/documentos/NovoDocumento")),
  "/recibos/novo": ecraPreguicoso(() => import("../ecras/documentos/Recibo")),
  "/pagamentos/novo": ecraPreguicoso(() => import("../ecras/documentos/Recibo").then((m) => ({ default: m.PagamentoFornecedor }))),
  "/adiantamentos/novo": ecraPreguicoso(() => import("../ecras/documentos/Adiantamento")),
  "/recibos/estorno": ecraPreguicoso(() => import("../ecras/documentos/Estorno")),
  "/pagamentos/estorno": ecraPreguicoso(() => import("../ecras/documentos/Estorno").then((m) => ({ default: m.EstornoPagamento }))),
  "/series": ecraPreguicoso(() => import("../ecras/documentos/Series")),
  "/parametrizacao": ecraPreguicoso(() => import("../ecras/documentos/Parametrizacao")),
  "/avencas": ecraPreguicoso(() => import("../ecras/avencas/Avencas")),
  "/clientes": ecraPreguicoso(() => import("../ecras/entidades/Entidades")),
  "/fornecedores": ecraPreguicoso(() => import("../ecras/entidades/Entidades")),
  "/tesouraria": ecraPreguicoso(() => import("../ecras/tesouraria/Tesouraria")),
  "/tesouraria/configuracao": ecraPreguicoso(() => import("../ecras/tesouraria/Configuracao")),
  "/contas/:tipo": ecraPreguicoso(() => import("../ecras/contas/Contas")),
  "/avisos": ecraPreguicoso(() => import("../ecras/contas/Avisos")),
  "/relatorios": ecraPreguicoso(() => import("../ecras/relatorios/Relatorios")),
  "/relatorios/stock": ecraPreguicoso(() => import("../ecras/relatorios/Stock")),
  "/relatorios/rastreio": ecraPreguicoso(() => import("../ecras/relatorios/Rastreio")),
  "/relatorios/fornecedores": ecraPreguicoso(() => import("../ecras/relatorios/Fornecedores")),
  "/contabilidade": ecraPreguicoso(() => import("../ecras/contabilidade/Contabilidade")),
  "/facturacao-electronica": ecraPreguicoso(() => import("../ecras/fe/FacturacaoElectronica")),
  "/rh/funcionarios": ecraPreguicoso(() => import("../ecras/rh/Funcionarios")),
  "/rh/salarios": ecraPreguicoso(() => import("../ecras/rh/Salarios")),
  "/rh/ferias": ecraPreguicoso(() => import("../ecras/rh/Ferias")),
  "/rh/configuracao": ecraPreguicoso(() => import("../ecras/rh/Configuracao")),
  "/rh/honorarios": ecraPreguicoso(() => import("../ecras/rh/Honorarios")),
  "/rh/comissoes": ecraPreguicoso(() => import("../ecras/rh/Comissoes")),
  "/sobre": ecraPreguicoso(() => import("../ecras/sobre/Sobre")),
  "/utilizadores": ecraPreguicoso(() => import("../ecras/utilizadores/Utilizadores")),
  "/integracoes": ecraPreguicoso(() => import("../ecras/integracoes/Integracoes")),
  "/importar": ecraPreguicoso(() => import("../ecras/importar/Importar")),
};

const NOVOS = ["/documentos/novo/FT", "/documentos/novo/FR", "/documentos/novo/PP", "/documentos/novo/OR", "/recibos/novo",
  "/documentos/novo/FC", "/pagamentos/novo", "/documentos/novo/ES"];

export default function Aplicacao() {
  const s = sessao.value!;
  const login = s.login ?? "";
  const tabelas = useTabelas();
  const modo = modoEfectivo(tabelas.dados?.modo);
  const seccoes = useMemo(() => seccoesVisiveis(s, modo), [s, modo]);
  const [favoritos, setFavoritos] = useState<string[]>([]);
  const [recentes, setRecentes] = useState<string[]>([]);
  const [aberta, setAberta] = useState(() => localStorage.getItem("mercalo.menu.aberto") || "vendas");
  const [recolhido, setRecolhido] = useState(() => localStorage.getItem("mercalo.menu.recolhido") === "1");
  const [gaveta, setGaveta] = useState(false);
  const [paleta, setPaleta] = useState(false);
  const [menuConta, setMenuConta] = useState(false);
  const [menuNovo, setMenuNovo] = useState(false);
  const [dialogo, setDialogo] = useState<string | null>(null);
  // Fly-out list of a section beside the collapsed rail.
  const [voo, setVoo] = useState<{ id: string; topo: number } | null>(null);
  const fecharVoo = useRef<ReturnType<typeof setTimeout>>();
  const principal = useRef<HTMLElement>(null);
  const cabecalho = useRef<HTMLElement>(null);
  const menu = useRef<HTMLElement>(null);
  const botaoGaveta = useRef<HTMLButtonElement>(null);

  // The bar's height, for the column titles of a table that scrolls with the page: they stick below it, not under it.
  useEffect(() => alturaNaVariavel(cabecalho.current, "--altura-cabecalho"), []);

  useEffect(() => {
    setFavoritos(lerFavoritos(login));
    setRecentes(lerRecentes(login));
  }, [login]);

  // Idle lock, armed with the policy's minutes while the session is open.
  useEffect(() => {
    if (s.bloqueada || s.mudar_senha) return;
    let desarmar = () => {};
    let vivo = true;
    obterPolitica()
      .then((p) => vivo && (desarmar = armarInactividade(p.inatividade_min ?? 0, bloquearAgora)))
      .catch(() => {});
    return () => {
      vivo = false;
      desarmar();
    };
  }, [s.id, s.bloqueada, s.mudar_senha]);

  // Ctrl+K / Cmd+K opens and closes the palette, unless the session is locked.
  useEffect(() => {
    const tecla = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === "k" && !sessao.value?.bloqueada) {
        e.preventDefault();
        setPaleta((p) => !p);
      }
    };
    window.addEventListener("keydown", tecla);
    return () => window.removeEventListener("keydown", tecla);
  }, []);

  // Below 1100 px the menu is a drawer over the page: open, it takes the focus and keeps Tab and
  // Shift+Tab inside; Escape closes it and gives the focus back to ☰. A layer above it (the palette,
  // a dialog) keeps its own keys.
  const fecharGaveta = () => {
    setGaveta(false);
    botaoGaveta.current?.focus();
  };
  useEffect(() => {
    if (!gaveta) return;
    const nav = menu.current!;
    (nav.querySelector<HTMLElement>(".menu-item.actual") ?? tabulaveis(nav)[0])?.focus();
    const tecla = (e: KeyboardEvent) => {
      if ((document.activeElement as HTMLElement | null)?.closest?.("[aria-modal='true']")) return;
      if (prenderTab(e, nav)) e.stopPropagation();
      else if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        fecharGaveta();
      }
    };
    window.addEventListener("keydown", tecla, true);
    return () => window.removeEventListener("keydown", tecla, true);
  }, [gaveta]);

  const { caminho, consulta } = local.value;
  const resolvida = resolverRota(caminho, s);
  // Another screen opens at its top (or, gone back to, where it was left); a new query keeps the screen where it is.
  useLayoutEffect(outroEcra, [caminho]);
  useEffect(() => {
    if ("redirecionar" in resolvida) navegar(resolvida.redirecionar, true);
  }, [caminho, "redirecionar" in resolvida]);

  const actual = entradaDoLocal(caminho, consulta);
  const rotaActual = consulta ? `${caminho}?${consulta}` : caminho;
  const eEntrada = todasAsEntradas().some((e) => e.rota === rotaActual) || rotaActual === "/";
  // A screen opened with the focus nowhere (the palette that took it has gone) starts
  // the keyboard at the screen's content, not at the top of the menu.
  useEffect(() => {
    const activo = document.activeElement;
    if (!activo || activo === document.body) principal.current?.focus({ preventScroll: true });
  }, [rotaActual]);
  useEffect(() => {
    if (!actual) return;
    if (actual.seccao) {
      setAberta(actual.seccao.id);
      localStorage.setItem("mercalo.menu.aberto", actual.seccao.id);
    }
    if (eEntrada) setRecentes(registarVisita(login, rotaActual));
    // An entry taken in the drawer hands the keyboard to the screen it opened.
    if (gaveta && menu.current?.contains(document.activeElement)) principal.current?.focus({ preventScroll: true });
    setGaveta(false);
  }, [rotaActual]);

  const favVisiveis = favoritos.filter((r) => rotaVisivel(s, r));
  const rotulo = (rota: string) =>
    rota === "/" ? "Painel" : todasAsEntradas().find((e) => e.rota === rota)?.rotulo ?? rota;
  const estrela = (rota: string) => {
    const fav = favoritos.includes(rota);
    return (
      <button type="button" class={`estrela ${fav ? "sim" : ""}`} title={fav ? "Remover dos favoritos" : "Adicionar aos favoritos"}
        aria-label={fav ? "Remover dos favoritos" : "Adicionar aos favoritos"}
        onClick={(e) => { e.preventDefault(); e.stopPropagation(); setFavoritos(alternarFavorito(login, rota)); }}>
        {fav ? "★" : "☆"}
      </button>
    );
  };
  const ligacao = (rota: string, texto: string) => (
    <a href={`#${rota}`} class={`menu-item ${rota === rotaActual ? "actual" : ""}`}>
      <span>{texto}</span>
      {estrela(rota)}
    </a>
  );

  if ("redirecionar" in resolvida) return null;
  const Proprio = ECRAS[resolvida.rota.padrao];
  const ecra = (
    <Suspense fallback={<p class="a-carregar">A carregar…</p>}>
      {/* Another path is another screen; a new query reaches the screen open, which follows it. */}
      {Proprio ? <Proprio key={caminho} consulta={consulta} params={resolvida.params} />
        : <EmConstrucao titulo={actual?.entrada.rotulo ?? "Mercalo"} rota={rotaActual} params={resolvida.params} />}
    </Suspense>
  );
  const palette = paleta && (
    <Suspense fallback={null}>
      <Paleta fechar={() => setPaleta(false)} favoritos={favVisiveis} recentes={recentes} accao={(a) => accao(a)} />
    </Suspense>
  );
  function accao(a: string) {
    setMenuConta(false);
    if (a === "bloquear") bloquearAgora();
    else if (a === "sair") terminarSessao();
    else setDialogo(a);
  }
  if (resolvida.rota.semLayout && Proprio)
    return (
      <div class="ecra-cheio">
        {ecra}
        {palette}
      </div>
    );
  if (resolvida.rota.semLayout)
    return (
      <div class="ecra-cheio">
        <div class="linha-botoes">
          <a class="btn btn-secundario btn-sm" href="#/artigos">Menu</a>
          <button type="button" class="btn btn-secundario btn-sm" onClick={bloquearAgora}>Bloquear sessão</button>
          <button type="button" class="btn btn-fantasma btn-sm" onClick={terminarSessao}>Terminar sessão</button>
        </div>
        {ecra}
        {palette}
      </div>
    );

  const subtitulo = MODOS.find((m) => m.id === modo)!.subtitulo;
  const novos = NOVOS.map((r) => todasAsEntradas().find((e) => e.rota === r)!).filter((e) => rotaVisivel(s, e.rota));

  return (
    <div class={`layout ${recolhido ? "recolhido" : ""} ${gaveta ? "gaveta-aberta" : ""}`}>
      <nav class="menu" aria-label="Menu" ref={menu}>
        <div class="menu-topo">
          <button type="button" class="menu-logo" onClick={() => recolhido && (setRecolhido(false), localStorage.setItem("mercalo.menu.recolhido", "0"))}>
            <Logo tamanho={34} />
          </button>
          <div class="menu-nome"><strong>Mercalo</strong><small>{subtitulo}</small></div>
          <button type="button" class="menu-recolher" title="Recolher o menu (mais espaço para as tabelas)"
            onClick={() => { setRecolhido(true); localStorage.setItem("mercalo.menu.recolhido", "1"); }}>«</button>
        </div>
        <a href="#/pos" class="btn btn-destaque btn-md menu-pos">Abrir POS</a>
        {pode("GESTOR") && ligacao("/", "Painel")}
        {favVisiveis.length > 0 && (
          <div class="menu-grupo">
            <h3>Favoritos</h3>
            {favVisiveis.map((r) => ligacao(r, rotulo(r)))}
          </div>
        )}
        <h3 class="menu-titulo">Menu</h3>
        {seccoes.map((sec) => {
          const temActual = actual?.seccao?.id === sec.id;
          const estaAberta = aberta === sec.id;
          return (
            <div class={`menu-seccao ${estaAberta ? "aberta" : ""}`}>
              <button type="button" class="menu-seccao-cab" aria-expanded={estaAberta} title={sec.titulo}
                onMouseEnter={(e) => {
                  if (!recolhido) return;
                  clearTimeout(fecharVoo.current);
                  const alto = 44 + 33 * sec.entradas.length;
                  const topo = (e.currentTarget as HTMLElement).getBoundingClientRect().top;
                  setVoo({ id: sec.id, topo: Math.max(8, Math.min(topo, window.innerHeight - 8 - alto)) });
                }}
                onMouseLeave={() => { fecharVoo.current = setTimeout(() => setVoo(null), 180); }}
                onClick={() => { const n = estaAberta ? "" : sec.id; setAberta(n); localStorage.setItem("mercalo.menu.aberto", n); }}>
                <span class={`icone icone-${sec.icone}`} aria-hidden="true" />
                <span class="menu-seccao-titulo">{sec.titulo}</span>
                {!estaAberta && temActual && <span class="ponto" aria-hidden="true" />}
              </button>
              {estaAberta && <div class="menu-entradas">{sec.entradas.map((e) => ligacao(e.rota, e.rotulo))}</div>}
            </div>
          );
        })}
        {recolhido && voo && (
          <div class="voo" style={{ top: voo.topo }} onMouseEnter={() => clearTimeout(fecharVoo.current)}
            onMouseLeave={() => setVoo(null)} onClick={() => setVoo(null)}>
            <h4>{seccoes.find((x) => x.id === voo.id)?.titulo}</h4>
            {seccoes.find((x) => x.id === voo.id)?.entradas.map((e) => <a href={`#${e.rota}`}>{e.rotulo}</a>)}
          </div>
        )}
        {recolhido && (
          <button type="button" class="menu-expandir" onClick={() => { setRecolhido(false); localStorage.setItem("mercalo.menu.recolhido", "0"); }}>
            Expandir o menu
          </button>
        )}
      </nav>
      <div class="gaveta-fundo" onClick={fecharGaveta} />
      <div class="principal">
        <header class="cabecalho" ref={cabecalho}>
          <button type="button" class="botao-gaveta" aria-label="Menu" aria-expanded={gaveta} ref={botaoGaveta} onClick={() => setGaveta(true)}>☰</button>
          <div class="local">
            {actual?.seccao ? <>{actual.seccao.titulo} <span>›</span> <strong>{actual.entrada.rotulo}</strong></> : <strong>{actual?.entrada.rotulo ?? "Mercalo"}</strong>}
            {eEntrada && (
              <button type="button" class={`estrela ${favoritos.includes(rotaActual) ? "sim" : ""}`}
                title={favoritos.includes(rotaActual) ? "Remover dos favoritos" : "Adicionar aos favoritos (fica no topo do menu)"}
                onClick={() => setFavoritos(alternarFavorito(login, rotaActual))}>
                {favoritos.includes(rotaActual) ? "★" : "☆"}
              </button>
            )}
          </div>
          <button type="button" class="pesquisa" onClick={() => setPaleta(true)}>
            <span>Pesquisar ou ir para…</span><kbd>{dicaTecla("K")}</kbd>
          </button>
          {novos.length > 0 && (
            <div class="suspenso">
              <button type="button" class="btn btn-primario btn-sm" title="Novo documento" onClick={() => setMenuNovo(!menuNovo)}>Novo</button>
              {menuNovo && (
                <div class="suspenso-lista" onClick={() => setMenuNovo(false)}>
                  {novos.map((e) => (
                    <a href={`#${e.rota}`}><small>{e.seccao.titulo}</small>{e.rotulo}</a>
                  ))}
                </div>
              )}
            </div>
          )}
          <button type="button" class="botao-icone" title={temaEfectivo.value === "escuro" ? "Tema claro" : "Tema escuro"}
            onClick={() => setTema(temaEfectivo.value === "escuro" ? "claro" : "escuro")}>
            {temaEfectivo.value === "escuro" ? "☀" : "☾"}
          </button>
          <div class="suspenso">
            <button type="button" class="botao-conta" title="Conta e aparência" onClick={() => setMenuConta(!menuConta)}>
              <Avatar nome={s.nome} foto={s.foto} tamanho={32} />
            </button>
            {menuConta && (
              <div class="suspenso-lista conta">
                <div class="conta-cab">
                  <Avatar nome={s.nome} foto={s.foto} tamanho={40} />
                  <div><strong>{s.nome}</strong><small>{s.perfil_descricao || s.perfil} · {s.login}</small></div>
                </div>
                <button type="button" onClick={() => accao("perfil")}>O meu perfil</button>
                <button type="button" onClick={() => accao("senha")}>Alterar senha</button>
                <button type="button" onClick={() => accao("dois-passos")}>Verificação em dois passos</button>
                <button type="button" onClick={() => accao("sessoes")}>Aparelhos com sessão</button>
                <button type="button" onClick={() => accao("bloquear")}>Bloquear sessão</button>
                <a href="#/sobre?vista=manual" onClick={() => setMenuConta(false)}>Manual e atalhos</a>
                <div class="conta-opcao"><span>Tema</span>
                  <Segmentado valor={tema.value} mudar={setTema} opcoes={[{ valor: "claro", rotulo: "Claro" }, { valor: "escuro", rotulo: "Escuro" }, { valor: "sistema", rotulo: "Sistema" }]} />
                </div>
                <div class="conta-opcao"><span>Tabelas</span>
                  <Segmentado valor={densidade.value} mudar={setDensidade} opcoes={[{ valor: "confortavel", rotulo: "Confortável" }, { valor: "compacta", rotulo: "Compacta" }]} />
                </div>
                <div class="conta-opcao"><span>Ecrã táctil</span>
                  <Segmentado valor={toque.value} mudar={setToque} opcoes={[{ valor: "auto", rotulo: "Automático" }, { valor: "sim", rotulo: "Ligado" }, { valor: "nao", rotulo: "Desligado" }]} />
                </div>
                <button type="button" class="perigo" onClick={() => accao("sair")}>Terminar sessão</button>
              </div>
            )}
          </div>
        </header>
        <main class="conteudo" ref={principal} tabIndex={-1}>{ecra}</main>
      </div>
      {palette}
      {dialogo && (
        <Suspense fallback={null}>
          <Conta qual={dialogo} fechar={() => setDialogo(null)} />
        </Suspense>
      )}
    </div>
  );
}

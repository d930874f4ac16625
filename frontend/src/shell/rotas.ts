// The route table: which screen a fragment route opens and its guard.
import { type Sessao, podeSessao } from "../estado/sessao";

export type Rota = { padrao: string; ecra: string; guarda?: "GESTOR"; semLayout?: boolean; props?: Record<string, string> };

export const ROTAS: Rota[] = [
  { padrao: "/pos", ecra: "pos", semLayout: true },
  { padrao: "/tv", ecra: "tv", guarda: "GESTOR", semLayout: true },
  { padrao: "/", ecra: "painel", guarda: "GESTOR" },
  ...[
    "/artigos", "/stock", "/lotes", "/inventario", "/stock/recalculo", "/moedas", "/promocoes", "/fidelizacao",
    "/compras/sugestao", "/tesouraria", "/tesouraria/configuracao", "/contas/:tipo", "/avisos", "/relatorios",
    "/relatorios/stock", "/relatorios/rastreio", "/relatorios/fornecedores", "/contabilidade", "/documentos",
    "/documentos/quadro", "/documentos/novo/:tipo", "/recibos/novo", "/pagamentos/novo", "/adiantamentos/novo",
    "/recibos/estorno", "/pagamentos/estorno", "/series", "/parametrizacao", "/avencas", "/caixa", "/etiquetas",
    "/facturacao-electronica", "/configuracoes", "/integracoes", "/importar", "/sobre", "/utilizadores",
    "/rh/funcionarios", "/rh/salarios", "/rh/ferias", "/rh/configuracao", "/rh/honorarios", "/rh/comissoes",
    "/escola", "/oficina/viaturas", "/oficina/ordens",
  ].map((padrao) => ({ padrao, ecra: "ecra" })),
  { padrao: "/clientes", ecra: "ecra", props: { tipo: "C" } },
  { padrao: "/fornecedores", ecra: "ecra", props: { tipo: "F" } },
];

export function casar(padrao: string, caminho: string): Record<string, string> | null {
  const a = padrao.split("/").filter(Boolean);
  const b = caminho.split("/").filter(Boolean);
  if (a.length !== b.length) return null;
  const p: Record<string, string> = {};
  for (let i = 0; i < a.length; i++) {
    if (a[i].startsWith(":")) p[a[i].slice(1)] = decodeURIComponent(b[i]);
    else if (a[i] !== b[i]) return null;
  }
  return p;
}

export type Resolvida = { rota: Rota; params: Record<string, string> } | { redirecionar: string };

/** The route of a path for a session: a screen, or where the guard sends it. */
export function resolverRota(caminho: string, s: Sessao | null): Resolvida {
  for (const rota of ROTAS) {
    const params = casar(rota.padrao, caminho);
    if (!params) continue;
    if (rota.guarda && !podeSessao(s, rota.guarda)) return { redirecionar: "/pos" };
    return { rota, params: { ...params, ...rota.props } };
  }
  return { redirecionar: "/" };
}

/** The path and query of the address's fragment ("#/pos?x=1"). */
export function localDoFragmento(hash: string): { caminho: string; consulta: string } {
  const t = hash.replace(/^#/, "") || "/";
  const [caminho, consulta = ""] = t.split("?");
  return { caminho: caminho.startsWith("/") ? caminho : "/", consulta };
}

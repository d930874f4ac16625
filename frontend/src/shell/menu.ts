// The menu: sections, entries with their permissions, business modes, the
// matching of a location to an entry, favourites and recents.
import { type Sessao, podeSessao, temSessao } from "../estado/sessao";
import { gravarLocal, lerLista } from "../util/armazenamento";

export type Entrada = { rotulo: string; rota: string; permissao?: string };
export type Seccao = { id: string; titulo: string; icone: string; modos?: string[]; entradas: Entrada[] };

const e = (rotulo: string, rota: string, permissao?: string): Entrada => ({ rotulo, rota, permissao });

export const MODOS = [
  { id: "loja", nome: "Lojas e comércio", subtitulo: "Gestão Comercial",
    descricao: "Lojas, supermercados, farmácias, livrarias, restauração, serviços e oficinas.", disponivel: true },
  { id: "escola", nome: "Escola e colégio", subtitulo: "Gestão Escolar",
    descricao: "Propinas mensais, matrículas, pagamentos e devedores.", disponivel: true },
  { id: "hospital", nome: "Hospital e clínica", subtitulo: "Gestão Hospitalar",
    descricao: "Consultas, exames, internamentos e farmácia hospitalar.", disponivel: false },
] as const;

/** An unknown or unavailable mode counts as "loja". */
export function modoEfectivo(modo: unknown): string {
  const m = MODOS.find((x) => x.id === modo);
  return m && m.disponivel ? m.id : "loja";
}

const compras = (rotulo: string, tipo: string) => e(rotulo, `/documentos/novo/${tipo}`, "compras.fatura");

export const SECCOES: Seccao[] = [
  { id: "escola", titulo: "Escola", icone: "escola", modos: ["escola"], entradas: [
    e("Propinas e alunos", "/escola", "escola"),
    e("Devedores por turma", "/escola?vista=devedores", "escola"),
    e("Turmas e ano lectivo", "/escola?vista=turmas", "escola"),
  ] },
  { id: "stock", titulo: "Gestão de Stock", icone: "caixa", entradas: [
    e("Lista de Artigos", "/artigos"),
    e("Documento de Stock", "/documentos/novo/ES", "stock.entrada"),
    e("Saída de Stock", "/documentos/novo/SS", "stock.saida"),
    e("Inventário", "/inventario", "stock.inventario"),
    e("Transferência de Stock", "/documentos/novo/TS", "stock.transferencia"),
    e("Consumo Interno", "/documentos/novo/CI", "stock.saida"),
    e("Mapa e Movimentos de Stock", "/stock"),
    e("Documentos de Stock", "/documentos?grupo=STOCK"),
    e("Lotes de Artigo", "/lotes"),
    e("Relatórios de Stock", "/relatorios/stock", "relatorios.ver"),
    e("Lista de Preços", "/relatorios/stock?situacao=precos", "relatorios.ver"),
    e("Previsão de Venda", "/relatorios/stock?situacao=previsao", "relatorios.ver"),
    e("Rastreabilidade de Lotes", "/relatorios/rastreio", "relatorios.ver"),
    e("Etiquetas e Códigos de Barras", "/etiquetas"),
    e("Promoções e Cupões", "/promocoes"),
    e("Recálculo de Stock", "/stock/recalculo", "stock.inventario"),
  ] },
  { id: "vendas", titulo: "Vendas", icone: "carrinho", entradas: [
    e("Facturas", "/documentos/novo/FT", "vendas.fatura"),
    e("Factura/Recibo", "/documentos/novo/FR", "vendas.fatura_recibo"),
    e("Factura Proforma", "/documentos/novo/PP", "vendas.proforma"),
    e("Nota de Crédito", "/documentos/novo/NC", "vendas.nota_credito"),
    e("Nota de Débito", "/documentos/novo/ND", "vendas.nota_debito"),
    e("Nota de Encomenda", "/documentos/novo/NE", "vendas.proforma"),
    e("Orçamento", "/documentos/novo/OR", "vendas.proforma"),
    e("Guia de Transporte", "/documentos/novo/GT", "vendas.fatura"),
    e("Avenças (facturação periódica)", "/avencas", "vendas.fatura"),
    e("Recibo de Cliente", "/recibos/novo", "tesouraria.recibo"),
    e("Adiantamento de Cliente", "/adiantamentos/novo", "tesouraria.recibo"),
    e("Estorno de Recibo", "/recibos/estorno", "tesouraria.recibo"),
    e("Quadro de Propostas e Encomendas", "/documentos/quadro?grupo=VENDAS"),
    e("Documentos Emitidos", "/documentos?grupo=VENDAS"),
  ] },
  { id: "compras", titulo: "Compras", icone: "saco", entradas: [
    compras("V/Factura", "FC"),
    compras("V/Factura Recibo", "VFR"),
    compras("V/Nota de Crédito", "VNC"),
    compras("V/Nota de Débito", "VND"),
    compras("Encomenda a Fornecedor", "VNE"),
    e("Sugestão de Encomendas", "/compras/sugestao", "compras.fatura"),
    compras("V/Orçamento", "VOR"),
    compras("V/Guia de Transporte", "VGT"),
    compras("Factura/Recibo (Autofacturação)", "AF"),
    e("Pagamento a Fornecedor", "/pagamentos/novo", "tesouraria.pagamento"),
    e("Estorno de Pagamento", "/pagamentos/estorno", "tesouraria.pagamento"),
    e("Mapa de Fornecedor", "/relatorios/fornecedores", "relatorios.ver"),
    e("Moedas e Câmbios", "/moedas", "compras.fatura"),
    e("Quadro de Encomendas", "/documentos/quadro?grupo=COMPRAS"),
    e("Documentos Emitidos", "/documentos?grupo=COMPRAS"),
  ] },
  { id: "tesouraria", titulo: "Tesouraria", icone: "moeda", entradas: [
    e("Fluxo de Caixa", "/tesouraria", "tesouraria.fluxo"),
    e("Contas a Receber", "/contas/receber"),
    e("Contas a Pagar", "/contas/pagar", "tesouraria.pagamento"),
    e("Aviso de Vencimento", "/avisos"),
    e("Caixa e Fechos (POS)", "/caixa"),
  ] },
  { id: "financas", titulo: "Gestão de Finanças", icone: "grafico", entradas: [
    e("Contas e Centros de Custo", "/tesouraria/configuracao", "tesouraria.fluxo"),
    e("Relatórios e Mapas de Imposto", "/relatorios", "relatorios.ver"),
    e("Relatório Síntese (mês a mês)", "/relatorios?agrupar=sintese", "relatorios.ver"),
    e("Exportar SAF-T (AO)", "/relatorios?saft=1", "sistema.saft"),
    e("SAF-T de Aquisição (compras)", "/relatorios?saft=compras", "sistema.saft"),
    e("SAF-T de Facturação ao Estado", "/relatorios?saft=estado", "sistema.saft"),
    e("SAF-T de Inventários", "/relatorios?saft=inventario", "sistema.saft"),
    e("Exportação para a Contabilidade", "/contabilidade", "relatorios.ver"),
  ] },
  { id: "rh", titulo: "Recursos Humanos", icone: "pessoas", entradas: [
    e("Funcionários", "/rh/funcionarios", "rh.funcionarios"),
    e("Alterações do Mês", "/rh/salarios?vista=alteracoes", "rh.processamento"),
    e("Processamento Salarial", "/rh/salarios?vista=processar", "rh.processamento"),
    e("Recibos, Mapas IRT / INSS", "/rh/salarios?vista=processamentos", "rh.processamento"),
    e("Férias e Faltas", "/rh/ferias", "rh.funcionarios"),
    e("Honorários (Conta Própria)", "/rh/honorarios?vista=honorarios", "rh.processamento"),
    e("Comissões de Vendedores", "/rh/comissoes", "relatorios.ver"),
    e("Prestações Sociais", "/rh/honorarios?vista=prestacoes", "rh.funcionarios"),
    e("Configuração Salarial", "/rh/configuracao", "rh.processamento"),
  ] },
  { id: "oficina", titulo: "Oficina", icone: "chave", modos: ["loja"], entradas: [
    e("Ordens de Serviço", "/oficina/ordens", "oficina"),
    e("Viaturas", "/oficina/viaturas", "oficina"),
  ] },
  { id: "cadastros", titulo: "Cadastros", icone: "ficha", entradas: [
    e("Clientes", "/clientes", "clientes"),
    e("Fidelização de Clientes", "/fidelizacao", "relatorios.ver"),
    e("Fornecedores", "/fornecedores", "fornecedores"),
    e("Artigos", "/artigos"),
  ] },
  { id: "sistema", titulo: "Sistema", icone: "engrenagem", entradas: [
    e("Configurações", "/configuracoes"),
    e("Séries de Documentos", "/series", "sistema.series"),
    e("Utilizadores e Permissões", "/utilizadores", "sistema.utilizadores"),
    e("Registo de Acessos e Auditoria", "/utilizadores?vista=acessos", "sistema.auditoria"),
    e("Facturação Electrónica (AGT)", "/facturacao-electronica", "sistema.fe"),
    e("API e Integrações", "/integracoes", "sistema.api"),
    e("Documentos (Parametrização)", "/parametrizacao?vista=documentos", "sistema.parametrizacao"),
    e("Opções de Venda", "/parametrizacao?vista=venda", "sistema.parametrizacao"),
    e("Definição de Faturas e Recibos", "/parametrizacao?vista=impresso", "sistema.parametrizacao"),
    e("Importar dados do DORUNA", "/importar", "sistema.importar"),
    e("Manual e Atalhos", "/sobre?vista=manual"),
    e("Sobre o Mercalo", "/sobre"),
  ] },
];

export const PAINEL: Entrada = { rotulo: "Painel", rota: "/" };

const visivel = (s: Sessao | null, en: Entrada): boolean => !en.permissao || temSessao(s, en.permissao);

/** The sections and entries this session sees in this business mode. */
export function seccoesVisiveis(s: Sessao | null, modo: unknown): Seccao[] {
  const m = modoEfectivo(modo);
  return SECCOES.filter((sec) => !sec.modos || sec.modos.includes(m))
    .map((sec) => ({ ...sec, entradas: sec.entradas.filter((en) => visivel(s, en)) }))
    .filter((sec) => sec.entradas.length > 0);
}

/** Every entry once (the first occurrence of a route wins), with its section. */
export function todasAsEntradas(): (Entrada & { seccao: Seccao })[] {
  const vistas = new Set<string>();
  const r: (Entrada & { seccao: Seccao })[] = [];
  for (const sec of SECCOES)
    for (const en of sec.entradas)
      if (!vistas.has(en.rota)) {
        vistas.add(en.rota);
        r.push({ ...en, seccao: sec });
      }
  return r;
}

const ROTAS_NOVAS = /^\/(documentos\/novo\/|recibos\/novo$|pagamentos\/novo$|adiantamentos\/novo$)/;
const SECCAO_DO_GRUPO: Record<string, string> = { VENDAS: "vendas", COMPRAS: "compras", STOCK: "stock" };

/** The "Novo documento" menu of the document list: the entries that create a document, by section. */
export function menuNovoDocumento(s: Sessao | null, grupo: string): { titulo: string; entradas: Entrada[] }[] {
  const ids = SECCAO_DO_GRUPO[grupo] ? [SECCAO_DO_GRUPO[grupo]] : ["vendas", "compras", "stock"];
  return ids
    .map((id) => SECCOES.find((sec) => sec.id === id)!)
    .map((sec) => ({ titulo: sec.titulo, entradas: sec.entradas.filter((en) => ROTAS_NOVAS.test(en.rota) && visivel(s, en)) }))
    .filter((sec) => sec.entradas.length > 0);
}

/** Whether a favourite or recent route is shown to this session. */
export function rotaVisivel(s: Sessao | null, rota: string): boolean {
  if (rota === "/") return podeSessao(s, "GESTOR");
  const en = todasAsEntradas().find((x) => x.rota === rota);
  return !!en && visivel(s, en);
}

const parametros = (q: string): [string, string][] => Array.from(new URLSearchParams(q).entries());

/** The entry matching a location, with its section (none for "/"). */
export function entradaDoLocal(caminho: string, consulta: string): { entrada: Entrada; seccao?: Seccao } | null {
  if (caminho === "/") return { entrada: PAINEL };
  const local = new URLSearchParams(consulta);
  const nLocal = Array.from(local.keys()).length;
  const candidatas = todasAsEntradas().filter((x) => x.rota.split("?")[0] === caminho);
  const iguais = (x: Entrada) => parametros(x.rota.split("?")[1] ?? "").every(([k, v]) => local.get(k) === v);
  const exacta = candidatas.find((x) => iguais(x) && parametros(x.rota.split("?")[1] ?? "").length === nLocal);
  const comConsulta = (x: Entrada) => x.rota.includes("?") && iguais(x);
  const escolhida = exacta ?? candidatas.find(comConsulta) ?? candidatas.find((x) => !x.rota.includes("?"));
  if (escolhida) return { entrada: escolhida, seccao: escolhida.seccao };
  if (caminho === "/documentos") return { entrada: { rotulo: "Documentos Emitidos", rota: "/documentos" } };
  return null;
}

// ---- favourites and recents -------------------------------------------------

export function lerFavoritos(login: string): string[] {
  return lerLista(`mercalo.favoritos.${login}`);
}
export function alternarFavorito(login: string, rota: string): string[] {
  const atual = lerFavoritos(login);
  const nova = atual.includes(rota) ? atual.filter((r) => r !== rota) : [...atual, rota];
  gravarLocal(`mercalo.favoritos.${login}`, JSON.stringify(nova));
  return nova;
}
export function lerRecentes(login: string): string[] {
  return lerLista(`mercalo.recentes.${login}`);
}
export function registarVisita(login: string, rota: string): string[] {
  const atual = lerRecentes(login);
  if (atual[0] === rota) return atual;
  const nova = [rota, ...atual.filter((r) => r !== rota)].slice(0, 8);
  gravarLocal(`mercalo.recentes.${login}`, JSON.stringify(nova));
  return nova;
}

// ---- fuzzy match of the command palette ------------------------------------

export const normalizar = (t: string): string =>
  t
    .toLowerCase()
    .replace(/ct/g, "t")
    .replace(/[cp]ç/g, "ç")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "");

export function pontuar(texto: string, consulta: string): number {
  const t = normalizar(texto);
  const palavras = normalizar(consulta).split(/\s+/).filter(Boolean);
  let total = 0;
  for (const p of palavras) {
    const i = t.indexOf(p);
    if (i < 0) return 0;
    total += i === 0 ? 4 : /[\s/(-]/.test(t[i - 1]) ? 2 : 1;
  }
  return total;
}

// The permission catalogue of the grid (seven groups, fifty permissions) and
// what a group's box shows and does.

export type Grupo = { titulo: string; permissoes: [string, string][] };

export const GRUPOS: Grupo[] = [
  { titulo: "Stock", permissoes: [["artigos.criar", "Adicionar artigo"], ["artigos.editar", "Editar artigo"], ["stock.entrada", "Entrada de stock"],
    ["stock.saida", "Saída de stock"], ["stock.transferencia", "Transferência"], ["stock.inventario", "Inventário"]] },
  { titulo: "Vendas", permissoes: [["vendas.fatura", "Factura"], ["vendas.fatura_recibo", "Factura/Recibo"], ["vendas.proforma", "Proforma / Orçamento"],
    ["vendas.nota_credito", "Nota de crédito"], ["vendas.nota_debito", "Nota de débito"], ["vendas.limite_credito", "Vender acima do limite de crédito"],
    ["vendas.documento_manual", "Recuperar documentos manuais"], ["clientes", "Clientes"], ["documentos.anular", "Anular documentos"]] },
  { titulo: "Compras e tesouraria", permissoes: [["compras.fatura", "Facturas de compra"], ["fornecedores", "Fornecedores"],
    ["tesouraria.recibo", "Recibo de cliente"], ["tesouraria.pagamento", "Pagamento a fornecedor"], ["tesouraria.fluxo", "Fluxo de caixa e contas"],
    ["tesouraria.regularizar", "Regularizar conta corrente"], ["caixa.movimentos", "Inserir/retirar dinheiro do caixa"],
    ["caixa.ver_totais", "Ver o valor esperado do caixa antes de fechar (fecho cego)"]] },
  { titulo: "POS (retalho)", permissoes: [["pos.alterar_preco", "Alterar preço"], ["pos.desconto", "Desconto"], ["pos.quantidade", "Alterar quantidade"],
    ["pos.eliminar_linha", "Eliminar linha"], ["pos.suspenso", "Documentos suspensos"], ["pos.fecho_caixa", "Fecho de caixa"],
    ["pos.relatorio", "Documentos emitidos"], ["pos.config_posto", "Configurar posto e impressora"]] },
  { titulo: "Recursos humanos e oficina", permissoes: [["rh.funcionarios", "Fichas de funcionários e férias"],
    ["rh.processamento", "Processamento salarial e mapas"], ["rh.configuracao", "Configuração salarial (IRT, INSS, rubricas)"],
    ["oficina", "Oficina (viaturas e ordens de serviço)"], ["escola", "Escola (turmas, matrículas, propinas e devedores)"]] },
  { titulo: "Relatórios e fiscal", permissoes: [["relatorios.ver", "Relatórios"], ["sistema.saft", "Exportar SAF-T"], ["sistema.series", "Séries de documentos"],
    ["sistema.fe", "Facturação Electrónica (AGT)"], ["sistema.certificacao", "Certificação AGT"]] },
  { titulo: "Administração", permissoes: [["sistema.utilizadores", "Utilizadores, perfis e segurança"], ["sistema.auditoria", "Registo de acessos e auditoria"],
    ["sistema.configuracoes", "Empresa e rede"], ["sistema.tabelas", "Tabelas (famílias, unidades, armazéns, IVA)"],
    ["sistema.parametrizacao", "Parametrização de documentos"], ["sistema.backup", "Cópia de segurança"], ["sistema.atualizacoes", "Actualizações"],
    ["sistema.importar", "Importar dados do DORUNA"], ["sistema.api", "API e integrações (chaves de acesso)"]] },
];

export const TODAS: string[] = GRUPOS.flatMap((g) => g.permissoes.map(([p]) => p));

/** A group's box: ticked with all its permissions in the list, half-ticked with some. */
export function estadoGrupo(g: Grupo, lista: string[]): "todas" | "algumas" | "nenhuma" {
  const n = g.permissoes.filter(([p]) => lista.includes(p)).length;
  return n === g.permissoes.length ? "todas" : n ? "algumas" : "nenhuma";
}

/** Clicking a group's box: adds all its permissions unless all are in, else removes them all. */
export function alternarGrupo(g: Grupo, lista: string[]): string[] {
  const doGrupo = g.permissoes.map(([p]) => p);
  const fora = lista.filter((p) => !doGrupo.includes(p));
  return estadoGrupo(g, lista) === "todas" ? fora : [...fora, ...doGrupo];
}

export const alternar = (p: string, lista: string[]): string[] => (lista.includes(p) ? lista.filter((x) => x !== p) : [...lista, p]);

export const NIVEIS: Record<number, string> = { 1: "Começa no POS", 2: "Painel de gestão", 3: "Acesso total" };

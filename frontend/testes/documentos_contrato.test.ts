// Every call the document forms build, each type's issue among them, kept in
// tests/dados/contrato/documentos.json; the back-end's tests send each one to
// the real dispatcher. MERCALO_ESCREVER_CONTRATO=1 rewrites the file.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { expect, it } from "vitest";
import * as doc from "../src/chamadas/documentos";
import type { Chamada } from "../src/chamadas/chamada";
import * as av from "../src/chamadas/avencas";
import { linhaDeServico, pedidoAvenca } from "../src/ecras/avencas/avencas";
import { marcarManual, novaSerie, pedidoSerie, pedidoTipo } from "../src/ecras/documentos/definicoes";
import { flagsDoTipo, type Form, pedidoEmitir, type TipoDoc } from "../src/ecras/documentos/novo";

const TIPOS: TipoDoc[] = [
  { codigo: "FT", descricao: "Factura", grupo: "VENDAS", classe: "VENDA", stock: -1, conta_corrente: 1, assinado: 1 },
  { codigo: "FR", descricao: "Factura/Recibo", grupo: "VENDAS", classe: "VENDA", stock: -1, assinado: 1, pago_no_acto: 1 },
  { codigo: "PP", descricao: "Factura Proforma", grupo: "VENDAS", classe: "PROFORMA", validade_dias: 15 },
  { codigo: "NC", descricao: "Nota de Crédito", grupo: "VENDAS", classe: "VENDA", stock: 1, credito: 1, conta_corrente: -1, assinado: 1 },
  { codigo: "ND", descricao: "Nota de Débito", grupo: "VENDAS", classe: "VENDA", conta_corrente: 1, assinado: 1 },
  { codigo: "GT", descricao: "Guia de Transporte", grupo: "VENDAS", classe: "TRANSPORTE", assinado: 1 },
  { codigo: "FC", descricao: "V/Factura", grupo: "COMPRAS", classe: "COMPRA", stock: 1, conta_corrente: 1, externo: 1 },
  { codigo: "TS", descricao: "Transferência de Stock", grupo: "STOCK", classe: "STOCK", stock: 2 },
  { codigo: "IN", descricao: "Inventário (Regularização)", grupo: "STOCK", classe: "STOCK", stock: 3 },
];

const linha = (x: Partial<Form["linhas"][number]> = {}): Form["linhas"][number] => ({
  key: "l", artigo_id: 1, referencia: "R1", descricao: "Arroz", quantidade: 3, precoTexto: "1000,00", pvp: null, desconto: 0, taxa: 14,
  unidade: "UN", existencia: 0, custo: 0, controla_lote: false, lote: null, validade: null, ...x,
});

const form = (tipo: string, x: Partial<Form> = {}): Form => ({
  tipo, entidade: { id: 1 }, armazem_id: 1, armazem_destino_id: null, prazo: "PP", data_vencimento: "2026-03-10", referencia: "", serie: "",
  vendedor_id: null, endereco_entrega: "", doc_externo: "", doc_externo_data: "", doc_externo_hash: "", deducao_tipo: "", motivo: "", observacoes: "",
  moeda: "AOA", cambioTexto: "1", custos: [], origem: null, global: 0, retencoes: [],
  transporte: { carga_local: "", carga_data: "", descarga_local: "", descarga_data: "", matricula: "", motorista: "" },
  modo: "NU", manual: { ligado: false, serie: "", numero: "", data: "" }, linhas: [linha()], ...x,
});

const emitirTipo = (codigo: string, x: Partial<Form> = {}, comIva = false, pin?: string): Chamada => {
  const t = TIPOS.find((y) => y.codigo === codigo)!;
  return doc.documentosEmitir({ ...pedidoEmitir(form(codigo, x), flagsDoTipo(t, comIva), 342_000, pin), idempotencia: "chave-1" });
};

export const amostras = (): Chamada[] => [
  emitirTipo("FT"),
  emitirTipo("FT", { entidade: null, global: 5, retencoes: ["II"], referencia: " Obra 7 ", observacoes: "Nota", vendedor_id: 1, endereco_entrega: "Rua 1, Luanda", serie: "A2026" }, true, "1234"),
  emitirTipo("FT", { linhas: [linha({ pvp: 114_000, controla_lote: true, lote: " L1 ", validade: "2027-01-31" })] }, true),
  emitirTipo("FT", { manual: { ligado: true, serie: "M1", numero: "0007", data: "2026-03-01" }, linhas: [linha({ controla_lote: true })] }),
  emitirTipo("FR", { retencoes: ["II", "IVA"], modo: "MC" }),
  emitirTipo("PP", { prazo: "30" }),
  emitirTipo("NC", { origem: { id: 1, numero: "FT A/1" }, motivo: "Devolução" }),
  emitirTipo("ND", { motivo: "Correcção de preço" }),
  emitirTipo("GT", { transporte: { carga_local: "Armazém", carga_data: "2026-03-10T08:00", descarga_local: "Cliente", descarga_data: "2026-03-10T12:00", matricula: "ld-01-02-aa", motorista: "João" } }),
  emitirTipo("FC", { entidade: null }),
  emitirTipo("FC", {
    doc_externo: "FT A/123", doc_externo_data: "2026-03-01", doc_externo_hash: "A1 b2", deducao_tipo: "IMPT", moeda: "USD", cambioTexto: "900,5",
    custos: [{ tipo: "FRETE", descricao: "", valorTexto: "150,00" }, { tipo: "OUTROS", descricao: "Zero", valorTexto: "" }],
  }),
  emitirTipo("TS", { armazem_destino_id: 2 }),
  emitirTipo("IN", { linhas: [linha({ quantidade: 0 })] }),
  doc.documentosEmitir({
    tipo: "RC", entidade_id: 2, liquidar: [{ documento_id: 1, valor: 570_000 }], pagamentos: [{ modo: "CS", valor: 15_000 }, { modo: "NU", valor: 555_000 }],
    retencoes: [{ codigo: "II", valor: 32_500 }], idempotencia: "chave-2",
  }),
  doc.documentosEmitir({ tipo: "VRC", entidade_id: 3, liquidar: [{ documento_id: 1, valor: 100 }], pagamentos: [{ modo: "TB", valor: 100 }] }),
  doc.documentosEmitir({ tipo: "RA", entidade_id: 2, valor: 500_000, referencia: "Obra", observacoes: "", pagamentos: [{ modo: "NU", valor: 500_000 }] }),
  doc.documentosAnular(1, " engano "),
  doc.documentosObter(1),
  doc.documentosPorChave("chave-1"),
  doc.documentosCreditavel(1),
  doc.documentosAuxiliares(),
  doc.documentosListar({ tipo: "RC", q: "", estado: "N", limite: 200 }),
  doc.documentosListar({ grupo: "VENDAS", entidade_id: 2, estado: "N", limite: 200 }),
  doc.documentosPrimeiraPagina({ tipo: null, de: "2026-03-01", ate: "2026-03-31", q: "", grupo: "VENDAS" }, 200),
  doc.documentosPrimeiraPagina({ tipo: "FT", de: "2026-03-01", ate: "2026-03-31", q: "Maria", grupo: null }, 200),
  doc.documentosApos({ tipo: null, de: "2026-03-01", ate: "2026-03-31", q: "", grupo: "VENDAS" }, { data_hora: "2026-03-15 10:00:00", id: 1 }, 200),
  doc.documentosApos({ tipo: null, de: "2026-03-01", ate: "2026-03-31", q: "", grupo: null }, { data_hora: "2026-03-15 10:00:00", id: 1 }, -1),
  doc.contasPendentes("C", 2),
  doc.contasPendentes("F", 3),
  doc.contasCreditos(2, "VENDAS"),
  doc.contasCreditos(3, "COMPRAS"),
  doc.entidadesObter(1),
  doc.entidadesEnderecos(2),
  doc.artigosPorIds([1, 2]),
  doc.seriesListar("FT"),
  doc.seriesListar(),
  doc.rhVendedores(),
  doc.oficinaOrdem(1),
  doc.oficinaAssociar(1, 1),
  doc.seriesGuardar(pedidoSerie(novaSerie(""))),
  doc.seriesGuardar(pedidoSerie({ ...marcarManual(novaSerie("FR"), true), id: 1, serie: "M2026", descricao: "Livro", data_inicio: "2026-01-01", data_fim: "2026-12-31", posto_id: 1, ativa: 0 })),
  doc.seriesEstado(1, { padrao: true }),
  doc.seriesEstado(1, { ativa: false }),
  doc.seriesEliminar(1),
  doc.parametrosObter(),
  doc.parametrosTipoGuardar(pedidoTipo({ codigo: "FT", descricao: "Factura", vias: "", validade_dias: "", repetir_linhas: false, prefixo_extenso: "", texto_rodape: "", formato: "A4" })),
  doc.parametrosTipoGuardar(pedidoTipo({ codigo: "PP", descricao: "Proforma", vias: "2", validade_dias: "15", repetir_linhas: true, prefixo_extenso: "São", texto_rodape: "Válido 15 dias.", formato: "A5" })),
  doc.parametrosModoGuardar("MC", 1, true),
  doc.parametrosOpcoesGuardar({ mostrar_bancos: true, valor_extenso: false, assinaturas: false, mostrar_operador: true, precos_com_iva: true }),
  av.avencasListar(),
  av.avencasGuardar(pedidoAvenca({ entidade: { id: 2 }, descricao: "", periodicidade: "", proxima: "2026-03-01", fim: "", prazo: "", observacoes: "", linhas: [] })),
  av.avencasGuardar(pedidoAvenca({
    id: 1, entidade: { id: 2 }, descricao: "Limpeza", periodicidade: "TRIMESTRAL", proxima: "2026-03-01", fim: "2026-12-31", prazo: "30", observacoes: "Avença — {periodo}", ativo: 0,
    linhas: [{ ...linhaDeServico({ id: 1, descricao: "Limpeza" }), preco: "30 000,00", desconto: "2,5" }, linhaDeServico({ id: 2, descricao: "Vidros" })],
  })),
  av.avencasApagar(1),
  av.avencasEmitir([1, 2]),
];

it.each([
  ["série manual nova: sem defeito e activa", pedidoSerie(marcarManual(novaSerie(""), true)), { tipo_codigo: "FT", padrao: false, manual: true, ativa: true }],
  ["desmarcar manual não volta a pôr por defeito", pedidoSerie(marcarManual(marcarManual(novaSerie("FR"), true), false)), { tipo_codigo: "FR", padrao: false, manual: false }],
  ["vias e validade vazias enviam 1 e 0", pedidoTipo({ codigo: "FT", descricao: "F", vias: "", validade_dias: "", repetir_linhas: true, prefixo_extenso: "", texto_rodape: "", formato: "A4" }), { vias: 1, validade_dias: 0 }],
  ["vias 0 envia 1", pedidoTipo({ codigo: "FT", descricao: "F", vias: "0", validade_dias: "abc", repetir_linhas: true, prefixo_extenso: "", texto_rodape: "", formato: "A4" }), { vias: 1, validade_dias: 0 }],
])("%s", (_n, pedido, esperado) => expect(pedido).toMatchObject(esperado));

const FICHEIRO = `${process.cwd()}/../tests/dados/contrato/documentos.json`;

it("as chamadas dos formulários de documentos são as que os testes do servidor enviam", () => {
  const texto = JSON.stringify(amostras(), null, 1) + "\n";
  if (process.env.MERCALO_ESCREVER_CONTRATO === "1" || !existsSync(FICHEIRO)) {
    mkdirSync(dirname(FICHEIRO), { recursive: true });
    writeFileSync(FICHEIRO, texto);
  }
  expect(readFileSync(FICHEIRO, "utf8"), "corra com MERCALO_ESCREVER_CONTRATO=1 para reescrever o ficheiro").toBe(texto);
});

it.each([
  ["FT sem cliente vai para o consumidor final", emitirTipo("FT", { entidade: null }), { entidade_id: 1 }],
  ["compra sem fornecedor não leva entidade", emitirTipo("FC", { entidade: null }), { entidade_id: undefined, moeda: "AOA", cambio: undefined }],
  ["compra em USD leva o câmbio e os custos acima de zero", emitirTipo("FC", { moeda: "USD", cambioTexto: "900,5", custos: [{ tipo: "FRETE", descricao: "", valorTexto: "150,00" }, { tipo: "OUTROS", descricao: "", valorTexto: "0" }] }),
    { moeda: "USD", cambio: 900.5, custos: [{ tipo: "FRETE", valor: 15_000 }] }],
  ["FR paga o total a pagar no modo escolhido", emitirTipo("FR", { modo: "MC" }), { pagamentos: [{ modo: "MC", valor: 342_000 }] }],
  ["FT não leva pagamentos", emitirTipo("FT"), { pagamentos: undefined, data_vencimento: "2026-03-10", prazo: "PP" }],
  ["GT: matrícula em maiúsculas", emitirTipo("GT", { transporte: { carga_local: "", carga_data: "", descarga_local: "", descarga_data: "", matricula: "ld-01", motorista: "" } }),
    { transporte: { carga_local: "", carga_data: "", descarga_local: "", descarga_data: "", matricula: "LD-01", motorista: "" } }],
  ["TS sem entidade e com destino", emitirTipo("TS", { armazem_destino_id: 2 }), { entidade_id: undefined, armazem_destino_id: 2, retencoes: undefined }],
  ["manual: a série manual e o número", emitirTipo("FT", { serie: "A", manual: { ligado: true, serie: "M1", numero: " 7 ", data: "2026-03-01" } }),
    { serie: "M1", manual: { numero: "7", data: "2026-03-01" } }],
  ["PIN na segunda tentativa", emitirTipo("FT", {}, false, "1234"), { autorizacao_pin: "1234" }],
])("%s", (_n, c, esperado) => {
  const p = c.params as Record<string, unknown>;
  for (const [k, v] of Object.entries(esperado)) expect(p[k], k).toEqual(v);
});

it("o preço com IVA só vai com preços com IVA e um pvp guardado", () => {
  const l = (comIva: boolean, pvp: number | null) =>
    ((emitirTipo("FT", { linhas: [linha({ pvp })] }, comIva).params as any).linhas[0] as Record<string, unknown>).pvp_unitario;
  expect([l(true, 114_000), l(false, 114_000), l(true, null)]).toEqual([114_000, undefined, undefined]);
});

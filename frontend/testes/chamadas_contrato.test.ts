// Every call the catalogue and purchase screens build, with each optional-field
// variant, kept in tests/dados/contrato/catalogo.json; the back-end's tests send
// each one to the real dispatcher. MERCALO_ESCREVER_CONTRATO=1 rewrites the file.
import { expect, it } from "vitest";
import * as cat from "../src/chamadas/catalogo";
import * as compras from "../src/chamadas/compras";
import type { Chamada } from "../src/chamadas/chamada";
import { conferirContrato, metodosDe } from "./contrato";
import { fichaDeArtigo } from "./fichas";

const ficha = fichaDeArtigo;

const regra = (extra: Partial<cat.RegraGravar>): cat.RegraGravar => ({ descricao: "Promoção", tipo: "LEVE_PAGUE", aplica: "todos", ativo: true, ...extra });

export const amostras = (): Chamada[] => [
  cat.artigosListar({}),
  cat.artigosListar({ q: "sumo", familia_id: null, inativos: false }),
  cat.artigosListar({ q: "", familia_id: 1, armazem_id: 1, limite: 5000 }),
  cat.artigosListar({ q: "arroz", familia_id: null, armazem_id: 1, limite: 5000, inicio: 5000 }),
  cat.artigosListar({ q: "", familia_id: null, inativos: true, limite: 5000 }),
  cat.artigosListar({ q: "sumo", familia_id: null, inativos: false, limite: 5000, inicio: 5000 }),
  // The inventory's pages after the first, asked by key.
  cat.artigosApos({ q: "", familia_id: null, armazem_id: 1 }, { descricao: "Arroz 1kg", id: 1 }, 1000),
  cat.artigosApos({ q: "arroz", familia_id: 1, armazem_id: 1 }, { descricao: "Arroz 1kg", id: 1 }, 1000),
  cat.artigosApos({ q: "", familia_id: null, inativos: true }, { descricao: "Arroz 1kg", id: 1 }, 5000),
  cat.artigosObter(1),
  cat.artigosComponentes(1),
  cat.artigosEliminar(999),
  cat.artigosCodigo("5601234567892"),
  cat.artigosCodigo("5601234567892", 1),
  cat.artigosCodigoUsado("REF-1"),
  cat.artigosCodigoUsado("REF-1", 1),
  // The record's live check of a code in use, as the toolkit's probe sends it.
  { metodo: "artigos.codigoUsado", params: { codigo: "REF-1", id: null } },
  cat.artigosLote([1, 2], { accao: "activar" }),
  cat.artigosLote([1], { accao: "desactivar" }),
  cat.artigosLote([1], { accao: "familia", familia_id: 1 }),
  cat.artigosLote([1], { accao: "preco", percentagem: 10, arredondar: 50 }),
  cat.artigosLote([1], { accao: "preco", percentagem: -2.5, arredondar: 0 }),
  cat.artigosLote([1], { accao: "tipo_inventario", tipo_inventario: "P" }),
  cat.artigosVariantes(1, [{ nome: "tamanho", valores: ["M", "L"] }, { nome: "cor", valores: [] }]),
  cat.artigosGuardar(ficha()),
  cat.artigosGuardar(ficha({ tipo: "S", controla_stock: false, codigos: [] })),
  cat.artigosGuardar(
    ficha({
      id: 1,
      referencia: "KIT-1",
      codigo_barras: "5601234567892",
      descricao_curta: "Kit",
      familia_id: 1,
      subfamilia_id: null,
      unidade_id: 1,
      motivo_isencao: "M00",
      precos: [87719.4, 80000, 70000, 60000],
      pvps: [100000, 91200, 79800, 68400],
      qtd_minima: 2,
      qtd_maxima: 10.5,
      ativo: 0,
      controla_lote: true,
      aviso_validade_dias: 15,
      composto: true,
      promo_desconto: "12,5",
      promo_inicio: "2026-01-01",
      promo_fim: "2026-12-31",
      componentes: [{ componente_id: 2, quantidade: 1.5 }],
      atributos: { tamanho: "M", organico: true, peso: 1.5 },
      tipo_inventario: "A",
      codigos: [{ codigo: " 5601234567892 ", descricao: "Pack de 12", quantidade: 12 }, { codigo: "  " }, { codigo: "X1" }],
      codigo_balanca: "1234",
    }),
  ),
  cat.fotosObter(1),
  // The list's thumbnails, asked by the shared photo cache.
  { metodo: "fotos.miniaturas", params: { ids: [1, 2] } },
  cat.fotosApagar(1),
  cat.fotosGuardar(1, "data:image/webp;base64,AAAA", "data:image/webp;base64,AAAA"),
  cat.stockPrimeiraPagina({ armazem_id: 1, q: "", abaixo_minimo: false }, 200),
  cat.stockPrimeiraPagina({ armazem_id: 1, q: "sumo", abaixo_minimo: true }, 200),
  cat.stockApos({ armazem_id: 1, q: "", abaixo_minimo: false }, { descricao: "Arroz 1kg", id: 1 }, 200),
  cat.stockApos({ armazem_id: 1, q: "sumo", abaixo_minimo: true }, { descricao: "Arroz 1kg", id: 1 }, -1),
  cat.stockMovimentos(1),
  cat.stockMovimentos(1, 1),
  cat.lotesListar(null, true),
  cat.lotesListar(1, false),
  cat.stockRecalcular(false),
  cat.inventarioEmitir(1, "Inventário de 05/03/2026 \u2014 2 artigos contados", [
    { artigo_id: 1, quantidade: 3 },
    { artigo_id: 2, quantidade: 0.75 },
  ]),
  cat.moedasListar(),
  cat.moedasGuardar({ codigo: "USD", descricao: "Dólar", simbolo: "$", cambio: 0, ativo: true, pos: false }),
  cat.moedasGuardar({ codigo: "EUR", descricao: "Euro", simbolo: "€", cambio: 1012.75, ativo: false, pos: true }),
  cat.promocoesListar(),
  cat.regraGuardar(regra({ leve: 3, pague: 2, aplica: "artigo", artigo_id: 1 })),
  cat.regraGuardar(regra({ tipo: "QUANTIDADE", quantidade_min: 6, desconto_pct: 7.5, aplica: "familia", familia_id: 1 })),
  cat.regraGuardar(
    regra({
      id: 1,
      tipo: "HORARIO",
      desconto_pct: 10,
      hora_inicio: "17:00",
      hora_fim: "19:00",
      dias_semana: "15",
      data_inicio: "2026-01-01",
      data_fim: "2026-12-31",
      ativo: 0,
    }),
  ),
  cat.cupaoGuardar({ codigo: "natal10", tipo: "PCT", valor: 10, valor_minimo: 0, ativo: true }),
  cat.cupaoGuardar({
    id: 1,
    codigo: "VALE500",
    descricao: "Vale",
    tipo: "VALOR",
    valor: 50000,
    valor_minimo: 200000,
    utilizacoes_max: 100,
    data_inicio: "2026-01-01",
    data_fim: "2026-12-31",
    ativo: false,
  }),
  cat.fidelizacaoConfig(),
  cat.fidelizacaoConfigGuardar({ ativa: true, compra_por_ponto: 10000, valor_ponto: 100, minimo_resgate: 50 }),
  cat.fidelizacaoConfigGuardar({ ativa: false, compra_por_ponto: 10000, valor_ponto: 100, minimo_resgate: NaN }),
  cat.fidelizacaoClientes(""),
  cat.fidelizacaoMovimentos(1),
  cat.fidelizacaoAjustar(1, -20, " Correcção "),
  compras.comprasSugestao(30, 15),
  compras.encomendaEmitir(1, "Sugestão de encomenda (rotação de 30 dias, cobertura de 15 dias)", [
    { artigo_id: 1, quantidade: 4, preco_unitario: 250 },
  ]),
];

it("as chamadas construídas são as que os testes do servidor enviam", () => conferirContrato("catalogo", amostras()));

it("cobre todos os métodos que os ecrãs chamam", () => {
  expect(metodosDe(amostras())).toEqual(
    [
      "artigos.listar", "artigos.obter", "artigos.codigo", "artigos.lote", "artigos.guardar", "artigos.eliminar",
      "artigos.componentes", "artigos.codigoUsado", "artigos.variantes", "fotos.obter", "fotos.guardar", "fotos.apagar", "fotos.miniaturas",
      "stock.listar", "stock.movimentos", "lotes.listar", "stock.recalcular", "documentos.emitir",
      "moedas.listar", "moedas.guardar", "promocoes.listar", "promocoes.regraGuardar", "promocoes.cupaoGuardar",
      "fidelizacao.config", "fidelizacao.configGuardar", "fidelizacao.clientes", "fidelizacao.movimentos",
      "fidelizacao.ajustar", "compras.sugestao",
    ].sort(),
  );
});

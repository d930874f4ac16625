// Every call the report, SAF-T, accounting, electronic-invoicing and
// certification screens build, with each optional-field variant, kept in
// tests/dados/contrato/relatorios.json; the back-end's tests send each one to
// the real dispatcher. MERCALO_ESCREVER_CONTRATO=1 rewrites the file.
import { it } from "vitest";
import type { Chamada } from "../src/chamadas/chamada";
import { conferirContrato } from "./contrato";
import * as r from "../src/chamadas/relatorios";

const cfg = (extra: Partial<r.FeConfig> = {}): r.FeConfig => ({
  ativo: false, ambiente: "HML", utilizador: "", senha: null, numero_validacao: "", produto: "Mercalo", estabelecimento: "",
  chave_software: null, chave_contribuinte: null, ...extra,
});

export const amostras = (): Chamada[] => [
  r.vendas({ de: "2026-03-01", ate: "2026-03-14", agrupar: "dia" }),
  r.vendas({ de: "2026-01-01", ate: "2026-03-14", agrupar: "mes", entidade_id: 1, armazem_id: 1, canal: "balcao" }),
  r.vendas({ de: "2026-03-01", ate: "2026-03-14", agrupar: "irt_c", canal: "api" }),
  r.vendas({ de: "2025-03-15", ate: "2026-03-14", agrupar: "artigo", primeiras: 200 }),
  r.sintese(2026),
  r.sintese(2025, 1, "api"),
  r.irtC(),
  r.irtCGuardar(6.5),
  r.saftExportar("2026-03-01", "2026-03-14"),
  r.saftCompras("2026-03-01", "2026-03-14"),
  r.saftEstado("2026-03-01", "2026-03-14"),
  r.saftInventario(2025),
  r.stock("ruptura", 1),
  r.stock("validade", null, 30),
  r.stock("existencias", 1, undefined, 200),
  r.rastreio("L1", null),
  r.rastreio(null, 1),
  r.fornecedores("2026-03-01", "2026-03-14"),
  r.fornecedores("2026-03-01", "2026-03-14", 1),
  r.lancamentos("2026-03-01", "2026-03-14"),
  r.contas(),
  r.contasGuardar({ clientes: "31.1", caixa: "45" }),
  r.feEstado(),
  r.feEnvios(null),
  r.feEnvios("INVALIDO"),
  r.feProcessar(),
  r.feReenviar(1),
  r.feCorrigir(1, "FT FT2026AGT1N/15"),
  r.feGuardar(cfg()),
  r.feGuardar(cfg({ senha: "segredo", chave_software: "-----BEGIN PRIVATE KEY-----", chave_contribuinte: "-----BEGIN PRIVATE KEY-----" })),
  r.feListarSeries(),
  r.feSolicitarSerie("FR", 2026, false),
  r.agtInfo(),
  r.agtGuardarCertificado("123/AGT/2026"),
  r.agtGuardarCertificado(""),
  r.agtImportarChave("-----BEGIN PRIVATE KEY-----"),
  r.agtVerificar(),
  r.agtReconhecerAchados(57),
];

it("as chamadas construídas são as que os testes do servidor enviam", () => conferirContrato("relatorios", amostras()));

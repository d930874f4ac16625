// Every call the dashboard and the TV panel build, with each optional-field
// variant, kept in tests/dados/contrato/painel.json for the back-end's replay.
import { expect, it } from "vitest";
import * as ch from "../src/chamadas/painel";
import { conferirContrato } from "./contrato";

const amostras = () => [
  ch.dashboard(),
  ch.inteligenciaPainel(),
  ch.top("artigos", "mes", "valor"),
  ch.top("clientes", "30dias", "quantidade"),
  ch.resumoConfig(),
  ch.resumoGuardar(true, "gerente@loja.ao, dono@loja.ao", 8),
  ch.resumoGuardar(false, "", 0),
  ch.resumoEnviar(),
  ch.tvPainel(),
  ch.tvMetas(),
  ch.tvMetasGuardar({ 1: 150000050.4 }),
  ch.tvMetasGuardar({ 1: 0 }),
];

it("as chamadas do painel são as que os testes do servidor enviam", () => {
  conferirContrato("painel", amostras());
  expect(ch.tvMetasGuardar({ 1: 10.6 }).params).toEqual({ metas: { 1: 11 } });
});

// Every call the administration screens build, with each optional-field
// variant, kept in tests/dados/contrato/administracao.json; the back-end's
// tests and the start of e2e/administracao.e2e.mjs send each one to the real
// dispatcher, in this order (it leaves the administrator's password, the
// update key and the e2e's logins alone). MERCALO_ESCREVER_CONTRATO=1
// rewrites the file.
import { expect, it } from "vitest";
import type { Chamada } from "../src/chamadas/chamada";
import { conferirContrato, metodosDe } from "./contrato";
import * as imp from "../src/chamadas/importar";
import * as api from "../src/chamadas/integracoes";
import * as sis from "../src/chamadas/sistema";
import * as ut from "../src/chamadas/utilizadores";
import { OPCOES } from "../src/ecras/importar/importacao";
import { chaveNova } from "../src/ecras/integracoes/chaves";
import { formularioNovo, paraGuardar } from "../src/ecras/utilizadores/utilizador";

const tudo = Object.fromEntries(OPCOES.map(([k]) => [k, true]));
const chave = { ...chaveNova([{ id: 1, nome: "Administrador", login: "admin", perfil: "ADMIN", permissoes: [] }]), nome: "Loja online" };

export const amostras = (): Chamada[] => [
  sis.sistemaInfo(),
  sis.atualizacaoEstado(),
  sis.atualizacaoGuardar(""),
  sis.atualizacaoGuardar("https://exemplo.ao/act", "RWQyP5oGd9/VdCvBnBhBNx0GFQ4yvUeJzDQooFMZeFFAu4Fj1OMIY0O3"),
  sis.atualizacaoGuardar("", ""),
  sis.atualizacaoVerificar(),
  sis.atualizacaoDescarregar(),
  sis.atualizacaoInstalar("mercalo-1.5.0-instalador.exe"),
  ut.utilizadoresListar(),
  ut.utilizadoresGuardar(paraGuardar({ ...formularioNovo(), nome: "Contrato A", login: "contrato-a", senha: "contrato1", pin: "4321" })),
  ut.utilizadoresGuardar(paraGuardar({ ...formularioNovo(), id: 1, nome: "Administrador", login: "admin", perfil: "ADMIN", limite_desconto: "12,5" })),
  ut.utilizadoresGuardar(paraGuardar({ ...formularioNovo(), nome: "Contrato B", login: "contrato-b", senha: "contrato2", mudar_senha: false, proprias: true, permissoes: ["clientes"], armazem_id: 1, pin: "-" })),
  ut.utilizadoresRedefinirSenha(999),
  ut.utilizadoresDoisPassosRepor(999),
  ut.utilizadoresDesbloquear(999),
  ut.perfisListar(),
  ut.perfisGuardar({ codigo: null, descricao: "Armazém", nivel: 1, permissoes: ["stock.entrada"] }),
  ut.perfisGuardar({ codigo: "CAIXA", descricao: "Caixa", nivel: 1, permissoes: null }),
  ut.perfisEliminar("NAOEXISTE"),
  ut.segurancaObter(),
  ut.segurancaGuardar({ senha_min: 6, tentativas: 5, bloqueio_min: 15, inatividade_min: 0, login_pin: true, dois_passos_internet: false }),
  ut.acessosListar({ de: "2026-12-09", ate: "2026-12-15", utilizador_id: null, evento: null }),
  ut.acessosListar({ de: "2026-12-09", ate: "2026-12-15", utilizador_id: 1, evento: "FALHA" }),
  ut.auditoriaOpcoes(),
  ut.auditoriaVerificar(),
  ut.auditoriaListar({ de: "2000-01-01", ate: "2026-12-15", utilizador_id: null, evento: null, entidade: null, registo_id: null, origem: null, texto: null }),
  ut.auditoriaListar({ de: "2026-12-09", ate: "2026-12-15", utilizador_id: 1, evento: "ALTERAR", entidade: "utilizadores", registo_id: 1, origem: "local", texto: "Ana" }),
  api.apiEstado(),
  api.apiGuardar({ ativo: false, porta: 7800, rede: false, cf_equipa: "", cf_aud: "" }),
  api.apiChaveCriar(chave),
  api.apiChaveCriar({ ...chave, posto_id: 1, ips: " 127.0.0.1, 10.0.0.0/8 ", limite_minuto: 0, expira_em: "2027-12-31" }),
  api.apiChaveGuardar({ ...chave, id: 1, ativa: false }),
  api.apiChaveRenovar(1),
  api.apiChaveRevogar(1),
  api.apiWebhooks(),
  api.apiWebhookGuardar({ nome: "Loja", url: "https://loja.exemplo.ao/avisos", eventos: ["documento.emitido"], ativo: true }),
  api.apiWebhookGuardar({ id: 1, nome: "Loja", url: "https://loja.exemplo.ao/avisos", eventos: [], ativo: false }),
  api.apiWebhookSegredo(1),
  api.apiWebhookApagar(1),
  api.apiEntregaReenviar(1),
  api.apiPedidos(null, false),
  api.apiPedidos(1, true),
  imp.importarFicheiros(),
  imp.importarAnalisarFicheiro("/nao/existe/DORUNA-exportacao.doruna"),
  imp.importarExecutarFicheiro("/nao/existe/DORUNA-exportacao.doruna", { ...tudo, simular: true }),
  imp.importarExecutarFicheiro("/nao/existe/DORUNA-exportacao.doruna", { ...tudo, rh: false, simular: false }),
  imp.importarAnalisar({ servidor: "127.0.0.1", instancia: "", porta: "9", base: "", utilizador: "", senha: "x" }),
  imp.importarExecutar({ servidor: "127.0.0.1", instancia: "SQLEXPRESS", porta: "", base: "DorunaGC", utilizador: "sa", senha: "" }, { ...tudo, simular: true }),
  imp.copiaAntesDeImportar(),
  imp.exportarTexto("ExportarDORUNA.bat", "@echo off\r\n"),
  imp.postoObter(),
  imp.postoVenderDoArmazem({ id: 1, descricao: "Posto#1", serie_prefixo: "" }, 1),
];

it("as chamadas construídas são as que os testes do servidor enviam", () => conferirContrato("administracao", amostras()));

it("cobre todos os métodos que os ecrãs chamam", () => {
  expect(metodosDe(amostras())).toEqual(
    [
      "sistema.info", "atualizacao.estado", "atualizacao.guardar", "atualizacao.verificar", "atualizacao.descarregar", "atualizacao.instalar",
      "utilizadores.listar", "utilizadores.guardar", "utilizadores.redefinirSenha", "utilizadores.doisPassosRepor", "utilizadores.desbloquear",
      "perfis.listar", "perfis.guardar", "perfis.eliminar", "seguranca.obter", "seguranca.guardar", "acessos.listar",
      "auditoria.opcoes", "auditoria.verificar", "auditoria.listar", "api.estado", "api.guardar", "api.chaveCriar", "api.chaveGuardar",
      "api.chaveRenovar", "api.chaveRevogar", "api.webhooks", "api.webhookGuardar", "api.webhookSegredo", "api.webhookApagar",
      "api.entregaReenviar", "api.pedidos", "importar.ficheiros", "importar.analisarFicheiro", "importar.executarFicheiro",
      "importar.analisar", "importar.executar", "sistema.backup", "sistema.exportar", "posto.obter", "posto.guardar",
    ].sort(),
  );
});

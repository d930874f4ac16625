import { describe, expect, it } from "vitest";
import { DICA_SEM_CHAVE, dicaOrigem, oferta } from "../src/ecras/sobre/atualizacao";
import { semVazios } from "../src/chamadas/chamada";
import { GRUPOS, TODAS, alternarGrupo, estadoGrupo } from "../src/ecras/utilizadores/permissoes";
import { evento, faixaIntegridade, inicioAuditoria, linhaContagem } from "../src/ecras/utilizadores/registos";
import { abaAberta, abasVisiveis, estadoUtilizador, formularioDe, formularioNovo, paraGuardar } from "../src/ecras/utilizadores/utilizador";
import { readFileSync } from "node:fs";
import { escolherLargado, ficheirosExportador, pastaDe, textoDiferenca } from "../src/ecras/importar/importacao";
import { lerIni } from "../src/ecras/importar/ini";
import { MODELOS, avisoSemEfeito, chaveNova, portaGravada, semEfeito, soDigitos } from "../src/ecras/integracoes/chaves";
import { enderecoApi, exemplos } from "../src/ecras/integracoes/endereco";
import { mascaraPin } from "../src/ecras/utilizadores/pin";
import { tamanho } from "../src/util/formatos";

describe("campo do PIN", () => {
  it.each([
    ["12a-4", "12-4"],
    ["1 2.3", "123"],
    ["123456789", "12345678"],
    ["-", "-"],
  ])("%s fica %s", (escrito, fica) => expect(mascaraPin(escrito)).toBe(fica));

  it("tecla a tecla: 1, 2, a, -, 4", () => {
    let campo = "";
    for (const t of ["1", "2", "a", "-", "4"]) campo = mascaraPin(campo + t);
    expect(campo).toBe("12-4");
  });
});

describe("Vorlena.ini", () => {
  it.each([
    ["Source=SRVLOJA\\SQLEXPRESS\nBDados=DorunaGC\nUser=sa\nSenha=x1", { servidor: "SRVLOJA", instancia: "SQLEXPRESS", base: "DorunaGC", utilizador: "sa", senha: "x1" }],
    ["[Ligacao]\r\nsource = 192.168.1.20 \r\nbdados=\r\n", { servidor: "192.168.1.20", instancia: "" }],
    ["Source=A\\B\\C\nSource=outro", { servidor: "A", instancia: "B\\C" }],
    ["Servidor=X\nUserName=y", {}],
  ])("%j", (texto, esperado) => expect(lerIni(texto)).toEqual(esperado));
});

describe("tamanho em bytes", () => {
  it.each([
    [1048576, "1 MB"],
    [100, "1 KB"],
    [0, "1 KB"],
    [500000, "488 KB"],
    [5242880, "5 MB"],
    [1572864, "1,5 MB"],
    [1048575, "1024 KB"],
  ])("%d bytes: %s", (b, t) => expect(tamanho(b)).toBe(t));
});

describe("endereço da API", () => {
  it.each([
    [{ rede: false, porta: 7800, enderecos: ["192.168.1.5"] }, "http://127.0.0.1:7800/api/v1"],
    [{ rede: true, porta: 7800, a_servir: 7801, enderecos: ["192.168.1.5"] }, "http://192.168.1.5:7801/api/v1"],
    [{ rede: true, porta: 7800, enderecos: ["fe80::1", "10.0.0.2"] }, "http://[fe80::1]:7800/api/v1"],
    [{ rede: true, porta: 7800, enderecos: ["[::1]"] }, "http://[::1]:7800/api/v1"],
    [{ rede: true, porta: 7800, enderecos: [] }, "http://IP-DESTA-MÁQUINA:7800/api/v1"],
  ])("%j", (e, t) => expect(enderecoApi(e)).toBe(t));
});

describe("cartão das actualizações", () => {
  const nova = { disponivel: true, versao: "1.5.0", versao_atual: "1.4.0", pacote: "/act/p.exe" };
  const semPacote = { ...nova, pacote: null };
  const antiga = { disponivel: false, versao: "1.4.0", versao_atual: "1.4.0", pacote: "/act/p.exe" };
  const chave = { chave_publica: true };
  it.each([
    ["com chave, nova versão", chave, nova, true, false, { descarregar: { versao: "1.5.0", activo: true }, instalar: false, semPacote: null, faltaChave: null }],
    ["com chave embutida, descarregada", { chave_embutida: true }, nova, true, true, { descarregar: null, instalar: true, semPacote: null, faltaChave: null }],
    ["sem chave, nova versão: nada a descarregar", {}, nova, true, false,
      { descarregar: null, instalar: false, semPacote: null, faltaChave: "Para descarregar a versão 1.5.0, grave primeiro a chave pública de assinatura." }],
    ["sem chave, já descarregada: nada a instalar", {}, nova, true, true, { descarregar: null, instalar: false, semPacote: null, faltaChave: expect.any(String) }],
    ["sem pacote: linha de perigo e botão inactivo", chave, semPacote, true, false,
      { descarregar: { versao: "1.5.0", activo: false }, instalar: false, semPacote: "A versão 1.5.0 não tem pacote para este sistema.", faltaChave: null }],
    ["sem a permissão só se verifica", chave, nova, false, true, { descarregar: null, instalar: false, semPacote: null, faltaChave: null }],
    ["nada de novo", chave, antiga, true, false, { descarregar: null, instalar: false, semPacote: null, faltaChave: null }],
  ])("%s", (_n, estado, v, permissao, descarregado, esperado) => expect(oferta(estado, v, permissao, descarregado)).toEqual(esperado));

  it("sem chave a dica exige a chave e nunca se fia no SHA-256", () => {
    expect(DICA_SEM_CHAVE).toMatch(/chave pública/);
    expect(DICA_SEM_CHAVE).not.toMatch(/SHA-256/);
  });

  it.each([
    [{ fonte: "\\\\SRV\\Mercalo\\", fonte_efectiva: "\\\\SRV\\Mercalo" }, /^Onde está/],
    [{ fonte: "https://velho.ao/act/", fonte_efectiva: "https://novo.ao/act" }, /^Esta origem antiga lê-se agora em https:\/\/novo.ao\/act\.$/],
    [{ fonte: "", fonte_efectiva: null }, /^Onde está/],
  ])("dica da origem %j", (e, r) => expect(dicaOrigem(e)).toMatch(r));
});

describe("utilizadores e permissões", () => {
  const stock = GRUPOS[0];
  it("o quadrado do grupo Stock com duas marcadas junta as outras quatro; desmarcado tira as seis", () => {
    const duas = ["artigos.criar", "stock.inventario", "clientes"];
    expect(estadoGrupo(stock, duas)).toBe("algumas");
    const todas = alternarGrupo(stock, duas);
    expect(estadoGrupo(stock, todas)).toBe("todas");
    expect(todas.filter((p) => p !== "clientes").sort()).toEqual(stock.permissoes.map(([p]) => p).sort());
    expect(alternarGrupo(stock, todas)).toEqual(["clientes"]);
  });

  it("o catálogo tem as 50 permissões, sem repetidas", () => {
    expect(TODAS).toHaveLength(50);
    expect(new Set(TODAS).size).toBe(50);
  });

  it.each([
    ["sem sistema.auditoria", ["sistema.utilizadores"], ["Utilizadores", "Perfis e permissões", "Segurança"]],
    ["só sistema.auditoria", ["sistema.auditoria"], ["Registo de acessos", "Auditoria"]],
  ])("abas %s", (_n, perms, titulos) => expect(abasVisiveis((p) => perms.includes(p)).map((a) => a.titulo)).toEqual(titulos));

  it.each([
    ["acessos", ["sistema.utilizadores"], "utilizadores"],
    ["auditoria", ["sistema.auditoria"], "auditoria"],
    [null, [], "utilizadores"],
  ])("vista=%s abre", (vista, perms, aba) => expect(abaAberta(vista, abasVisiveis((p) => perms.includes(p)))).toBe(aba));

  const existente = { id: 7, nome: "Ana", login: "ana", perfil: "CAIXA", ativo: true, permissoes_proprias: false, limite_desconto: 5, tem_pin: true };
  it.each([
    ["editar sem senha não manda senha nem mudar_senha", { ...formularioDe(existente) },
      { id: 7, nome: "Ana", login: "ana", perfil: "CAIXA", ativo: true, limite_desconto: 5, armazem_id: null, permissoes: null }],
    ["com senha manda a caixa de mudar", { ...formularioDe(existente), senha: "nova123", mudar_senha: false, pin: "-" },
      { id: 7, nome: "Ana", login: "ana", perfil: "CAIXA", ativo: true, senha: "nova123", pin: "-", limite_desconto: 5, armazem_id: null, permissoes: null, mudar_senha: false }],
    ["novo com permissões próprias", { ...formularioNovo(), nome: " Rui ", login: "rui", senha: "x", proprias: true, permissoes: ["clientes"], limite_desconto: "12,5" },
      { nome: "Rui", login: "rui", perfil: "CAIXA", ativo: true, senha: "x", limite_desconto: 12.5, armazem_id: null, permissoes: ["clientes"], mudar_senha: true }],
    ["ADMIN nunca leva permissões próprias", { ...formularioNovo(), perfil: "ADMIN", proprias: true, permissoes: ["clientes"] },
      { nome: "", login: "", perfil: "ADMIN", ativo: true, limite_desconto: 0, armazem_id: null, permissoes: null }],
  ])("%s", (_n, f, esperado) => expect(semVazios(paraGuardar(f) as any)).toEqual(esperado));

  it.each([
    [{ ativo: false, bloqueado_ate: "2026-12-15 11:00:00" }, "Inactivo"],
    [{ ativo: true, bloqueado_ate: "2026-12-15 11:05:00", mudar_senha: true }, "Bloqueado até 11:05"],
    [{ ativo: true, bloqueado_ate: "2026-12-15 09:00:00", mudar_senha: true }, "Senha provisória"],
    [{ ativo: 1 }, "Activo"],
  ])("estado %j", (u, t) => expect(estadoUtilizador({ id: 1, nome: "", login: "", perfil: "CAIXA", ...u } as any, "2026-12-15T10:00:00")).toBe(t));
});

describe("registos de acessos e de auditoria", () => {
  const agora = new Date(2026, 11, 15, 10, 0);
  it.each([
    ["12", "2000-01-01"],
    [null, "2026-12-09"],
  ])("registo=%s começa em %s", (registo, de) => expect(inicioAuditoria(registo, agora)).toBe(de));

  it.each([
    [{ integra: true, total: 3, primeiro: "2026-12-01 08:00:00", ultimo: "2026-12-15 09:30:00" },
      "Registo íntegro. 3 linhas seladas em cadeia, de 01/12/2026 08:00 a 15/12/2026 09:30. Ninguém as alterou nem apagou fora do Mercalo.", "ok"],
    [{ integra: true, total: 0 }, "Registo íntegro. 0 linhas seladas em cadeia. Ninguém as alterou nem apagou fora do Mercalo.", "ok"],
    [{ integra: false, total: 9, problema: { id: 4, data_hora: "2026-12-14 17:02:00", motivo: "o selo não confere" } },
      "O registo de auditoria foi mexido fora do Mercalo. Linha n.º 4 (14/12/2026 17:02): o selo não confere", "perigo"],
    [{ integra: false, total: 9, problema: { id: 5, motivo: "falta a linha" } }, "O registo de auditoria foi mexido fora do Mercalo. Linha n.º 5: falta a linha", "perigo"],
  ])("faixa %#", (v, texto, tom) => expect(faixaIntegridade(v)).toEqual({ texto, tom }));

  it.each([
    [12, 5000, "12 registos"],
    [5000, 5000, "5000 registos · mostram-se os 5000 mais recentes: afine os filtros"],
  ])("%d de %d", (n, l, t) => expect(linhaContagem(n, l)).toBe(t));

  it("um evento desconhecido mostra-se como vem", () => {
    expect(evento("FALHA")).toEqual({ rotulo: "Tentativa falhada", tom: "perigo" });
    expect(evento("OUTRO")).toEqual({ rotulo: "OUTRO", tom: "neutro" });
  });
});

describe("chaves da API", () => {
  const caixa = { id: 2, nome: "Caixa Loja", login: "caixa", perfil: "CAIXA", permissoes: ["clientes", "relatorios.ver"] };
  const admin = { id: 1, nome: "Administrador", login: "admin", perfil: "ADMIN", permissoes: ["sistema.saft"] };
  it("o modelo Verificador de preços deixa só api.artigos", () => {
    expect(MODELOS.find(([n]) => n === "Verificador de preços")![1]).toEqual(["api.artigos"]);
    expect(MODELOS.map(([n]) => n)).toEqual(["Loja online", "Contabilidade", "Só consulta (BI)", "Verificador de preços"]);
  });
  it("uma chave nova age pelo primeiro utilizador que não é ADMIN, com o primeiro modelo e 120 por minuto", () => {
    expect(chaveNova([admin, caixa])).toMatchObject({ utilizador_id: 2, posto_id: null, permissoes: MODELOS[0][1], limite_minuto: 120, expira_em: "", ativa: true });
    expect(chaveNova([admin]).utilizador_id).toBe(1);
  });
  it.each([
    [["api.artigos", "clientes", "sistema.saft"], caixa, ["sistema.saft"], "Caixa Loja não tem uma das permissões escolhidas: a chave também não as terá."],
    [MODELOS[1][1], caixa, ["sistema.saft"], "Caixa Loja não tem uma das permissões escolhidas: a chave também não as terá."],
    [["vendas.fatura", "sistema.saft", "api.stock"], caixa, ["vendas.fatura", "sistema.saft"], "Caixa Loja não tem 2 das permissões escolhidas: a chave também não as terá."],
    [["api.artigos", "api.stock"], caixa, [], null],
  ])("%j sem efeito", (perms, u, faltam, aviso) => {
    expect(semEfeito(perms, u)).toEqual(faltam);
    expect(avisoSemEfeito(perms, u)).toBe(aviso);
  });
  it.each([
    ["", 7800],
    ["abc", 7800],
    ["0", 7800],
    ["78a01", 7801],
    ["9000", 9000],
  ])("porta %j grava-se %d", (t, n) => expect(portaGravada(t)).toBe(n));
  it("o campo da porta só guarda dígitos", () => expect(soDigitos("7 8-0x0")).toBe("7800"));
  it("o exemplo Confirmar a chave é um GET do endereço base com o cabeçalho Bearer", () =>
    expect(exemplos("http://127.0.0.1:7800/api/v1")[0]).toEqual(["Confirmar a chave", 'curl -H "Authorization: Bearer mc_…" http://127.0.0.1:7800/api/v1']));
});

describe("importação", () => {
  it.each([
    [{ item: "Stock", unidade: "qtd", doruna: 10.0004, doruna_novo: 10.0001 }, "Igual"],
    [{ item: "Dívida", unidade: "kz", doruna: 150000, doruna_novo: 100000 }, "\u2212500,00 Kz"],
    [{ item: "Artigos", unidade: "n", doruna: 3, doruna_novo: 5 }, "+2"],
    [{ item: "Stock", unidade: "qtd", doruna: 1, doruna_novo: 2.5 }, "+1,5"],
  ])("diferença %j", (c, t) => expect(textoDiferenca(c)).toBe(t));

  it("os três ficheiros do ExportarDORUNA: BOM no script, CR LF no .bat, os dois no LEIA-ME", () => {
    const pasta = `${process.cwd()}/src/ecras/importar`;
    const [ps1, bat, txt] = ficheirosExportador(readFileSync(`${pasta}/ExportarDORUNA.ps1`, "utf8"),
      readFileSync(`${pasta}/ExportarDORUNA.bat`, "utf8"), readFileSync(`${pasta}/ExportarDORUNA-LEIA-ME.txt`, "utf8"));
    expect([ps1[0], bat[0], txt[0]]).toEqual(["ExportarDORUNA.ps1", "ExportarDORUNA.bat", "ExportarDORUNA-LEIA-ME.txt"]);
    expect(ps1[1].startsWith("\uFEFF<#")).toBe(true);
    expect(ps1[1].indexOf("\uFEFF", 1)).toBe(-1);
    for (const t of [bat[1], txt[1]]) expect(t.replace(/\r\n/g, "")).not.toMatch(/[\r\n]/);
    expect(bat[1].startsWith("\uFEFF")).toBe(false);
    expect(txt[1].startsWith("\uFEFFMercalo")).toBe(true);
    expect(ficheirosExportador("\uFEFFx", "a\r\nb\n", "\uFEFFc\n")).toEqual([
      ["ExportarDORUNA.ps1", "\uFEFFx"], ["ExportarDORUNA.bat", "a\r\nb\r\n"], ["ExportarDORUNA-LEIA-ME.txt", "\uFEFFc\r\n"]]);
  });

  it.each([
    ["C:\\Users\\loja\\Downloads\\DORUNA-exportacao.doruna", "C:\\Users\\loja\\Downloads"],
    ["/home/loja/Transferências/x.doruna", "/home/loja/Transferências"],
  ])("pasta de %s", (c, p) => expect(pastaDe(c)).toBe(p));

  it.each([
    [["/home/loja/EXPORT.DORUNA"], "/home/loja/EXPORT.DORUNA"],
    [["C:\\pen\\DORUNA-exportacao.Doruna"], "C:\\pen\\DORUNA-exportacao.Doruna"],
    [["/tmp/notas.txt", "/tmp/a.doruna", "/tmp/b.doruna"], "/tmp/a.doruna"],
    [["/tmp/notas.txt"], null],
    [["/tmp/a.doruna.gz", "/tmp/doruna", "/tmp/x.doruna "], null],
    [[], null],
  ])("largados %j: fica %s", (caminhos, fica) => expect(escolherLargado(caminhos)).toBe(fica));
});

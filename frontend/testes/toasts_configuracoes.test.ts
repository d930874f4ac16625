// The sentences of the server and the page that name a settings tab: the
// mention becomes that tab's route, the rest stays text, an unknown name stays text.
import { expect, it } from "vitest";
import { pedacosDaFrase } from "../src/ui/mencao_configuracoes";

const email = { texto: "Configurações › Email", rota: "/configuracoes?aba=email" };
const rede = { texto: "Configurações → Rede", rota: "/configuracoes?aba=rede" };

it.each([
  ["O envio por email não está configurado (Configurações › Email).", [{ texto: "O envio por email não está configurado (" }, email, { texto: ")." }]],
  ["Configure o email do remetente (Configurações › Email).", [{ texto: "Configure o email do remetente (" }, email, { texto: ")." }]],
  ["Ligue «Permitir postos pelo browser» em Configurações → Rede: o acesso abre no browser.",
    [{ texto: "Ligue «Permitir postos pelo browser» em " }, rede, { texto: ": o acesso abre no browser." }]],
  ["no servidor, em Configurações → Rede → «Permitir postos pelo browser».", [{ texto: "no servidor, em " }, rede, { texto: " → «Permitir postos pelo browser»." }]],
  ["Este Mercalo já está configurado: restaure em Configurações → Sistema.",
    [{ texto: "Este Mercalo já está configurado: restaure em " }, { texto: "Configurações → Sistema", rota: "/configuracoes?aba=sistema" }, { texto: "." }]],
  ["Veja Configurações → Certificação AGT", [{ texto: "Veja " }, { texto: "Configurações → Certificação AGT", rota: "/configuracoes?aba=agt" }]],
  ["Configurações › Email ou Configurações → Rede", [email, { texto: " ou " }, rede]],
  ["Active-a em Configurações → Impressora térmica.", [{ texto: "Active-a em Configurações → Impressora térmica." }]],
  ["Configurações › Emails antigos", [{ texto: "Configurações › Emails antigos" }]],
  ["Documento anulado.", [{ texto: "Documento anulado." }]],
  ["", [{ texto: "" }]],
])("%s", (frase, pedacos) => {
  expect(pedacosDaFrase(frase)).toEqual(pedacos);
});

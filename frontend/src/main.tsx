import { render } from "preact";
import { Suspense } from "preact/compat";
import "./estilos.css";
import { iniciarTema } from "./estado/tema";
import { iniciarPwa } from "./pwa";
import { Raiz } from "./Raiz";
import { seguirFragmento } from "./shell/navegacao";
import { ecraPreguicoso } from "./shell/pronta";
import { seguirRolagem } from "./shell/rolagem";
import { comoJanela, lerTokenDaPorta } from "./transporte/chamar";
import { escolhaComoTexto } from "./ui/escolha_como_texto";
import { pesquisasNaoSubmetem } from "./ui/seletores";
import { soltarAoDesmontar } from "./ui/soltar_ao_desmontar";

lerTokenDaPorta();
iniciarTema();
if (typeof crypto !== "undefined" && !crypto.randomUUID)
  (crypto as any).randomUUID = () =>
    "10000000-1000-4000-8000-100000000000".replace(/[018]/g, (c) =>
      (Number(c) ^ (crypto.getRandomValues(new Uint8Array(1))[0] & (15 >> (Number(c) / 4)))).toString(16),
    );
seguirFragmento();
seguirRolagem();
soltarAoDesmontar();
escolhaComoTexto();
pesquisasNaoSubmetem();
if (!comoJanela()) iniciarPwa();

const raiz = document.getElementById("root")!;
if (location.hash.startsWith("#/visor-cliente")) {
  const VisorCliente = ecraPreguicoso(() => import("./ecras/VisorCliente"));
  render(<Suspense fallback={null}><VisorCliente /></Suspense>, raiz);
} else {
  render(<Raiz />, raiz);
}

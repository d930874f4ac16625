// The SAF-T (AO) menu: the sales, purchases and public-entity files of the
// report's period (one generation at a time) and the inventory dialog.
import { type Chamada, enviar } from "../../chamadas/chamada";
import * as r from "../../chamadas/relatorios";
import { buscarFicheiroDoServidor } from "../../transporte/chamar";
import { Botao, useOcupado } from "../../ui/botao";
import { MenuSuspenso } from "../../ui/menu_suspenso";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { contagem, data } from "../../util/formatos";
import { avisoSemAssinatura } from "./regras";

type Resposta = { ficheiro?: string; facturas?: number; recibos?: number; documentos?: number; fornecedores?: number; sem_assinatura?: number };

export function MenuSaft(props: { de: string; ate: string; destaque: string | null; inventario: () => void }) {
  const [ocupado, correr] = useOcupado();
  const gerar = (chamada: Chamada, depois: (x: Resposta) => void) => correr(async () => void depois(await enviar<Resposta>(chamada)));
  const descarregar = (x: Resposta) => buscarFicheiroDoServidor(x.ficheiro ?? "").catch(toastErro);
  const itens = [
    {
      texto: "Facturação", destaque: props.destaque === "1",
      accao: () => gerar(r.saftExportar(props.de, props.ate), (x) => {
        mostrarToast(`SAF-T de facturação gerado: ${contagem(x.facturas ?? 0, "factura")}, ${contagem(x.recibos ?? 0, "recibo")}`, "ok", 10_000, x.ficheiro);
        return descarregar(x);
      }),
    },
    {
      texto: "Aquisição (compras)", destaque: props.destaque === "compras",
      accao: () => gerar(r.saftCompras(props.de, props.ate), (x) => {
        mostrarToast(`SAF-T de aquisição gerado: ${contagem(x.documentos ?? 0, "documento")} de ${contagem(x.fornecedores ?? 0, "fornecedor", "fornecedores")}`, "ok", 10_000, x.ficheiro);
        descarregar(x);
        const aviso = avisoSemAssinatura(x.sem_assinatura ?? 0);
        if (aviso) mostrarToast(aviso, "info", 10_000);
      }),
    },
    {
      texto: "Facturação ao Estado", destaque: props.destaque === "estado",
      accao: () => gerar(r.saftEstado(props.de, props.ate), (x) => {
        if (!x.facturas) return mostrarToast("Não há documentos de entidades públicas no período.", "info", 8000);
        mostrarToast(`SAF-T do Estado gerado: ${contagem(x.facturas, "documento")}`, "ok", 10_000, x.ficheiro);
        descarregar(x);
      }),
    },
    { texto: "Inventários (existências a 31/12)", separar: true, destaque: props.destaque === "inventario", accao: props.inventario },
  ];
  return (
    <MenuSuspenso titulo={`Do período ${data(props.de)} a ${data(props.ate)}`} itens={itens} desactivado={ocupado}
      botao={<Botao variante={props.destaque ? "primario" : "secundario"} ocupado={ocupado}>SAF-T (AO)</Botao>} />
  );
}

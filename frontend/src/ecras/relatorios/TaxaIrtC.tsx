// The group C income-tax rate above the irt_c view (editable with "sistema.parametrizacao").
import { useEffect, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as r from "../../chamadas/relatorios";
import { invalidar, useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { Botao, comOcupado } from "../../ui/botao";
import { mostrarToast } from "../../ui/toasts";
import { lerTaxa, textoTaxa } from "./regras";

export function TaxaIrtC() {
  const taxa = useConsulta<{ taxa: number }>(["irt-c"], () => enviar(r.irtC()));
  const [texto, setTexto] = useState("");
  const [ocupado, setOcupado] = useState(false);
  const guardada = taxa.dados ? textoTaxa(taxa.dados.taxa) : "";
  useEffect(() => setTexto(guardada), [guardada]);
  const valor = lerTaxa(texto);
  const gravar = () =>
    comOcupado(setOcupado, async () => {
      if (valor === null) throw new Error("Indique uma taxa entre 0 e 100.");
      await enviar(r.irtCGuardar(valor));
      mostrarToast("Taxa do IRT Grupo C gravada.");
      invalidar(["irt-c"]);
      invalidar(["relatorio"]);
    });
  return (
    <div class="cartao irt-c">
      <form class="campo-linha" onSubmit={(e) => (e.preventDefault(), gravar())}>
        <label for="taxa-irt">Taxa sobre o volume de vendas sem IVA (%):</label>
        <input id="taxa-irt" inputMode="decimal" value={texto} disabled={!tem("sistema.parametrizacao")} size={6}
          onInput={(e) => setTexto((e.target as HTMLInputElement).value)} />
        {texto !== guardada && <Botao type="submit" tamanho="sm" ocupado={ocupado}>Gravar</Botao>}
      </form>
      <p class="nota">6,5% é a taxa do Grupo C mantida no OGE 2026; actividades agrícolas, silvícolas, pecuárias e piscatórias acima de 10 milhões Kz: 10%. Confirme com o seu contabilista.</p>
    </div>
  );
}

// Currencies: the day's exchange rate and whether the POS takes them as cash.
import { useState } from "preact/hooks";
import { moedasGuardar } from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { invalidar } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { useMoedas } from "../../estado/tabelas";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { alterado } from "../../ui/formulario";
import { CabecalhoPagina, Distintivo } from "../../ui/pagina";
import { type Coluna, Tabela } from "../../ui/tabela";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { useOcupado } from "../../ui/botao";
import { eBase, lerCambio, type Moeda, textoCambio, umKwanza } from "./moedas";

const refrescar = () => {
  invalidar(["moedas"]);
  invalidar(["tabelas"]);
};

function FichaMoeda({ moeda, fechar }: { moeda: Moeda | null; fechar: () => void }) {
  const nova = !moeda;
  const [m, setM] = useState({ codigo: moeda?.codigo ?? "", descricao: moeda?.descricao ?? "", simbolo: moeda?.simbolo ?? "",
    cambio: moeda ? String(moeda.cambio).replace(".", ",") : "", ativo: moeda ? !!moeda.ativo : true, pos: moeda ? !!moeda.pos : false });
  const [ocupado, correr] = useOcupado();
  const mudado = alterado(m);
  const texto = (k: keyof typeof m) => (e: Event) => setM({ ...m, [k]: (e.target as HTMLInputElement).value });
  const guardar = () => correr(async () => {
    await enviar(moedasGuardar({ ...m, codigo: m.codigo.trim().toUpperCase(), cambio: lerCambio(m.cambio) }));
    mostrarToast("Moeda guardada.");
    refrescar();
    fechar();
  });
  return (
    <Dialogo titulo={nova ? "Nova moeda" : `${moeda!.codigo} — ${moeda!.descricao}`} fechar={fechar} alterado={mudado} guardar={guardar}>
      <form onSubmit={(e) => { e.preventDefault(); guardar(); }}>
        <div class="grelha-2">
          <Campo rotulo="Código ISO" id="mo-codigo">
            <input id="mo-codigo" maxLength={3} autoFocus={nova} disabled={!nova} value={m.codigo}
              onInput={(e) => setM({ ...m, codigo: (e.target as HTMLInputElement).value.replace(/[^a-z]/gi, "").toUpperCase() })} />
          </Campo>
          <Campo rotulo="Símbolo" id="mo-simbolo"><input id="mo-simbolo" value={m.simbolo} onInput={texto("simbolo")} /></Campo>
        </div>
        <Campo rotulo="Descrição" id="mo-descricao"><input id="mo-descricao" autoFocus={!nova} value={m.descricao} onInput={texto("descricao")} /></Campo>
        <Campo rotulo="Câmbio do dia (Kz)" id="mo-cambio" dica="Quantos kwanzas vale 1 unidade desta moeda">
          <input id="mo-cambio" inputMode="decimal" value={m.cambio} onInput={texto("cambio")} />
        </Campo>
        <label class="marcar"><input type="checkbox" checked={m.ativo} onChange={(e) => setM({ ...m, ativo: (e.target as HTMLInputElement).checked })} /> Moeda activa</label>
        <label class="marcar"><input type="checkbox" checked={m.pos} onChange={(e) => setM({ ...m, pos: (e.target as HTMLInputElement).checked })} /> Aceitar em numerário no POS</label>
        <p class="nota">Aparece no pagamento: o cliente paga nesta moeda ao câmbio do dia e o troco sai em kwanzas.</p>
        <p class="nota">O câmbio fica gravado em cada documento de compra; alterá-lo aqui não muda documentos já emitidos.</p>
        <div class="linha-botoes"><Botao type="submit" ocupado={ocupado}>Guardar</Botao></div>
      </form>
    </Dialogo>
  );
}

export default function Moedas() {
  const lista = useMoedas();
  const pode = tem("compras.fatura");
  const [aberta, setAberta] = useState<Moeda | null | undefined>(undefined);
  const moedas: Moeda[] = Array.isArray(lista.dados) ? lista.dados : [];
  async function alternarPos(m: Moeda) {
    try {
      await enviar(moedasGuardar({ ...m, ativo: !!m.ativo, pos: !m.pos }));
      mostrarToast(m.pos ? `${m.descricao} deixa de aparecer no pagamento do POS.` : `${m.descricao} passa a aparecer no pagamento do POS.`);
      refrescar();
    } catch (e) {
      toastErro(e);
    }
  }
  const colunas: Coluna<Moeda>[] = [
    { id: "codigo", titulo: "Código" },
    { id: "descricao", titulo: "Descrição" },
    { id: "simbolo", titulo: "Símbolo" },
    { id: "cambio", titulo: "Câmbio (Kz)", num: true, celula: (m) => (m.cambio > 0 ? textoCambio(m.cambio) : <Distintivo tom="perigo">Sem câmbio</Distintivo>) },
    { id: "inverso", titulo: "1 Kz =", num: true, valor: (m) => (m.cambio > 0 ? 1 / m.cambio : null), celula: umKwanza },
    { id: "ativo", titulo: "Estado", celula: (m) => (eBase(m) ? <Distintivo tom="marca">Moeda base</Distintivo> : m.ativo ? "Activa" : "Inactiva") },
    {
      id: "pos", titulo: "Aceite no POS",
      celula: (m) => eBase(m) ? "sempre" : (
        <label class="marcar" title="Aparece no pagamento do POS (o cliente paga nesta moeda e o troco sai em kwanzas)">
          <input type="checkbox" checked={!!m.pos} disabled={!pode} onChange={() => alternarPos(m)} /> {m.pos ? "Sim" : "Não"}
        </label>
      ),
    },
  ];
  return (
    <div>
      <CabecalhoPagina titulo="Moedas e Câmbios" subtitulo="Câmbio das compras e vendas em moeda estrangeira (Kz por 1 unidade) e moedas aceites no POS"
        accoes={pode && <Botao onClick={() => setAberta(null)}>Nova moeda</Botao>} />
      {lista.erro ? <p class="campo-msg erro" role="alert">{lista.erro.message}</p>
        : !lista.dados ? <p class="a-carregar">A carregar…</p>
        : <Tabela colunas={colunas} linhas={moedas} chave={(m) => m.codigo} clicar={pode ? (m) => !eBase(m) && setAberta(m) : undefined} />}
      {aberta !== undefined && <FichaMoeda moeda={aberta} fechar={() => setAberta(undefined)} />}
    </div>
  );
}

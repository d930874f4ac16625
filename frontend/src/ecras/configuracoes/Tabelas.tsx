// Tab "Tabelas": the lookup tables (families, subfamilies, units, warehouses,
// VAT rates) and the dialog that adds a row to one of them.
import { useState } from "preact/hooks";
import { tabelaGuardar } from "../../chamadas/configuracoes";
import { enviar } from "../../chamadas/chamada";
import { invalidar } from "../../estado/consultas";
import { useTabelas } from "../../estado/tabelas";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { Cartao } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";

const CODIGOS = [["NOR", "NOR — Normal"], ["RED", "RED — Reduzida"], ["INT", "INT — Intermédia"], ["ISE", "ISE — Isenta"], ["OUT", "OUT — Outra"]];

export default function AbaTabelas() {
  const t = useTabelas();
  const [nova, setNova] = useState<string | null>(null);
  const d = t.dados ?? {};
  const familia = (id: number) => (d.familias ?? []).find((f: any) => f.id === id)?.descricao ?? "—";
  const cartoes: [string, string, any[], (x: any) => string][] = [
    ["familias", "Famílias", d.familias ?? [], (x) => x.descricao],
    ["subfamilias", "Subfamílias", d.subfamilias ?? [], (x) => `${x.descricao} — ${familia(x.familia_id)}`],
    ["unidades", "Unidades", d.unidades ?? [], (x) => `${x.descricao} (${x.abreviatura})`],
    ["armazens", "Armazéns", d.armazens ?? [], (x) => x.nome],
    ["taxas", "Taxas de IVA", d.taxas ?? [], (x) => `${x.descricao} — ${x.percentagem}% (${x.codigo})`],
  ];
  return (
    <div class="grelha-2">
      {cartoes.map(([tabela, titulo, linhas, texto], i) => (
        <Cartao>
          <div class="campo-linha" style={{ justifyContent: "space-between" }}>
            <h2>{titulo}</h2>
            <Botao variante="secundario" tamanho="sm" autoFocus={i === 0} aria-label={`Adicionar em ${titulo}`} onClick={() => setNova(tabela)}>Adicionar</Botao>
          </div>
          <ul class="lista-simples" aria-label={titulo}>{linhas.map((x) => <li>{texto(x)}</li>)}</ul>
        </Cartao>
      ))}
      {nova && <NovaLinha tabela={nova} familias={d.familias ?? []} fechar={() => setNova(null)} />}
    </div>
  );
}

function NovaLinha({ tabela, familias, fechar }: { tabela: string; familias: any[]; fechar: () => void }) {
  const [f, setF] = useState({ descricao: "", familia_id: familias[0]?.id ?? 0, abreviatura: "", percentagem: "0", codigo: "NOR" });
  const [ocupado, setOcupado] = useState(false);
  const guardar = async () => {
    setOcupado(true);
    try {
      await enviar(tabelaGuardar({
        tabela, descricao: f.descricao,
        ...(tabela === "subfamilias" ? { familia_id: Number(f.familia_id) } : {}),
        ...(tabela === "unidades" ? { abreviatura: f.abreviatura } : {}),
        ...(tabela === "taxas" ? { percentagem: Number(f.percentagem.replace(",", ".")) || 0, codigo: f.codigo } : {}),
      }));
      mostrarToast("Guardado.");
      invalidar(["tabelas"]);
      fechar();
    } catch (e) {
      toastErro(e);
    } finally {
      setOcupado(false);
    }
  };
  const valor = (k: keyof typeof f) => (e: Event) => setF({ ...f, [k]: (e.target as HTMLInputElement).value });
  return (
    <Dialogo titulo="Adicionar" fechar={fechar} guardar={guardar}>
      <form onSubmit={(e) => { e.preventDefault(); guardar(); }}>
        <Campo rotulo="Descrição" id="tb-descricao"><input id="tb-descricao" autoFocus value={f.descricao} onInput={valor("descricao")} /></Campo>
        {tabela === "subfamilias" && (
          <Campo rotulo="Família" id="tb-familia">
            <select id="tb-familia" value={f.familia_id} onChange={valor("familia_id")}>{familias.map((x) => <option value={x.id}>{x.descricao}</option>)}</select>
          </Campo>
        )}
        {tabela === "unidades" && <Campo rotulo="Abreviatura" id="tb-abrev"><input id="tb-abrev" value={f.abreviatura} onInput={valor("abreviatura")} /></Campo>}
        {tabela === "taxas" && (
          <>
            <Campo rotulo="Percentagem" id="tb-perc"><input id="tb-perc" inputMode="decimal" value={f.percentagem} onInput={valor("percentagem")} /></Campo>
            <Campo rotulo="Código SAF-T" id="tb-codigo">
              <select id="tb-codigo" value={f.codigo} onChange={valor("codigo")}>{CODIGOS.map(([v, r]) => <option value={v}>{r}</option>)}</select>
            </Campo>
          </>
        )}
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={fechar}>Cancelar</Botao>
          <Botao type="submit" ocupado={ocupado} disabled={!f.descricao.trim()}>Guardar</Botao>
        </div>
      </form>
    </Dialogo>
  );
}

// The till's customer forms, "Novo cliente" and "Alterar dados do cliente":
// worked from the keyboard (the name field focused on opening, Tab between the
// fields, Enter saves), the NIF marked while its check fails and nothing sent
// until it passes.
import { useState } from "preact/hooks";
import { chamar } from "../../transporte/chamar";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { DICA_NIF, nifValido } from "../../util/nif";

type Dados = Record<string, any>;

function FormCliente(props: {
  titulo: string;
  inicial: Dados;
  campos: [string, string][];
  botao: string;
  guardar: (f: Dados) => Promise<void>;
  fechar: () => void;
}) {
  const [f, setF] = useState<Dados>(props.inicial);
  const [ocupado, setOcupado] = useState(false);
  const nifMau = !nifValido(String(f.nif ?? ""));
  const guardar = async () => {
    if (nifMau) {
      document.getElementById("cl-nif")?.focus();
      return;
    }
    if (ocupado) return;
    setOcupado(true);
    try {
      await props.guardar(f);
    } catch (e) {
      toastErro(e);
    } finally {
      setOcupado(false);
    }
  };
  return (
    <Dialogo titulo={props.titulo} fechar={props.fechar} largura={460}>
      <form noValidate onSubmit={(e) => (e.preventDefault(), guardar())}>
        {props.campos.map(([k, rotulo]) => (
          <Campo rotulo={rotulo} id={`cl-${k}`} erro={k === "nif" && nifMau ? DICA_NIF : null}>
            <input id={`cl-${k}`} value={f[k] ?? ""} autoComplete="off" aria-invalid={k === "nif" && nifMau}
              onInput={(e) => setF({ ...f, [k]: (e.target as HTMLInputElement).value })} />
          </Campo>
        ))}
        {/* Enter in any field submits the form. */}
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
          <Botao type="submit" ocupado={ocupado}>{props.botao}</Botao>
        </div>
      </form>
    </Dialogo>
  );
}

const BASE: [string, string][] = [["nome", "Nome"], ["nif", "NIF"], ["telefone", "Telefone"], ["endereco", "Endereço"]];

export function NovoCliente(props: { criado: (c: any) => void; fechar: () => void }) {
  return (
    <FormCliente titulo="Novo cliente" inicial={{ nome: "", nif: "", telefone: "", endereco: "" }} campos={BASE}
      botao="Criar e seleccionar" fechar={props.fechar}
      guardar={async (f) => {
        const r = await chamar<any>("entidades.guardar", { ...f, tipo: "C" });
        props.criado({ id: r.id });
      }} />
  );
}

export function EditarCliente(props: { cliente: any; guardado: (c: any) => void; fechar: () => void }) {
  return (
    <FormCliente titulo="Alterar dados do cliente" inicial={{ ...props.cliente }} campos={[...BASE, ["email", "Email"]]}
      botao="Guardar" fechar={props.fechar}
      guardar={async (f) => {
        await chamar("entidades.guardar", { ...f, tipo: "C" });
        mostrarToast("Cliente actualizado.");
        props.guardado(await chamar("entidades.obter", { id: f.id }));
      }} />
  );
}

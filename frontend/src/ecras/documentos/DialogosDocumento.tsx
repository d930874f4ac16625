// The dialogs of the new-document screen: choosing the origin document and
// the supervisor's PIN after a refusal that asks for it.
import { useMemo, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { documentosListar } from "../../chamadas/documentos";
import { useConsulta } from "../../estado/consultas";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { data, dinheiro } from "../../util/formatos";

const v = (e: Event) => (e.target as HTMLInputElement).value;

export function EscolherOrigem(props: { grupo: string; entidade: number; fechar: () => void; escolher: (d: any) => void }) {
  const lista = useConsulta<any[]>(["doc-origens", props.grupo, props.entidade], () =>
    enviar(documentosListar({ grupo: props.grupo, entidade_id: props.entidade, estado: "N", limite: 200 })));
  const docs = useMemo(() => (lista.dados ?? []).filter((d: any) => ["VENDA", "COMPRA"].includes(d.classe) && !["NC", "VNC"].includes(d.tipo_codigo)), [lista.dados]);
  return (
    <Dialogo titulo="Documento de origem" fechar={props.fechar} largura={560}>
      {lista.dados && !docs.length ? <p>Esta entidade não tem facturas por regularizar.</p> : (
        <div class="lista-escolha">
          {docs.map((d: any, i: number) => (
            <button type="button" class="ligacao" autofocus={i === 0} onClick={() => props.escolher(d)}>
              <strong>{d.numero_doc}</strong> · {data(d.data_emissao)} · {dinheiro(Number(d.total))}
            </button>
          ))}
        </div>
      )}
    </Dialogo>
  );
}

export function PinSupervisor(props: { mensagem: string; ocupado: boolean; fechar: () => void; autorizar: (pin: string) => void }) {
  const [pin, setPin] = useState("");
  const ok = pin.length >= 4;
  return (
    <Dialogo titulo="Autorização do supervisor" fechar={props.fechar} largura={400}>
      <form onSubmit={(e) => { e.preventDefault(); if (ok && !props.ocupado) props.autorizar(pin); }}>
        <p>{props.mensagem}</p>
        <Campo rotulo="PIN do supervisor" id="novodo-pin-do-supervisor">
          <input id="novodo-pin-do-supervisor" type="password" inputMode="numeric" autocomplete="off" autofocus value={pin} onInput={(e) => setPin(v(e).replace(/\D/g, ""))} />
        </Campo>
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
          <Botao type="submit" ocupado={props.ocupado} disabled={!ok}>Autorizar</Botao>
        </div>
      </form>
    </Dialogo>
  );
}

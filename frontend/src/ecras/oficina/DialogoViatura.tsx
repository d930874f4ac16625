// The vehicle dialog: owner, plate, make and model with the suggestions, and the rest of the record.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as ch from "../../chamadas/oficina";
import { invalidar, useConsulta } from "../../estado/consultas";
import { Campo } from "../../ui/campos";
import { DialogoFormulario } from "../../ui/dialogo";
import { alterado } from "../../ui/formulario";
import { SeletorEntidade } from "../../ui/seletores";
import { mostrarToast } from "../../ui/toasts";
import { numeroOuNada } from "./ordens_regras";

const COMBUSTIVEIS = ["Gasolina", "Gasóleo", "Híbrido", "Eléctrico", "GPL"];
const CATEGORIAS = ["Ligeiro de passageiros", "Ligeiro de mercadorias", "Pesado", "Motociclo", "Máquina / equipamento"];

export const useSugestoes = () => useConsulta<any>(["oficina", "sugestoes"], () => enviar(ch.sugestoes()), { frescoMs: 60_000 }).dados ?? {};

export function Sugestoes({ id, lista }: { id: string; lista?: string[] }) {
  return <datalist id={id}>{(lista ?? []).map((x) => <option value={x} />)}</datalist>;
}

export function DialogoViatura({ viatura, fechar, guardada }: { viatura: any | null; fechar: () => void; guardada?: (id: number) => void }) {
  const v = viatura ?? { ativo: 1, km: 0 };
  const [f, setF] = useState<Record<string, string>>({
    matricula: v.matricula ?? "", marca: v.marca ?? "", modelo: v.modelo ?? "", cor: v.cor ?? "", ano: v.ano ? String(v.ano) : "",
    chassi: v.chassi ?? "", motor: v.motor ?? "", combustivel: v.combustivel ?? "", categoria: v.categoria ?? "", km: String(v.km ?? 0),
    observacoes: v.observacoes ?? "",
  });
  const [dono, setDono] = useState<any>(v.entidade_id ? { id: v.entidade_id, nome: v.cliente, nif: v.cliente_nif } : null);
  const [ativo, setAtivo] = useState(v.ativo !== 0 && v.ativo !== false);
  const s = useSugestoes();
  const mudou = alterado({ f, dono: dono?.id ?? null, ativo });
  const campo = (k: string, maiusculas = false) => ({
    id: `viatura-${k}`, value: f[k],
    onInput: (e: Event) => setF({ ...f, [k]: maiusculas ? (e.target as HTMLInputElement).value.toUpperCase() : (e.target as HTMLInputElement).value }),
  });
  const guardar = async () => {
    const t = (k: string) => f[k].trim() || undefined;
    const r = await enviar(ch.viaturaGuardar({
      id: viatura?.id, entidade_id: dono?.id, matricula: t("matricula"), marca: f.marca.trim(), modelo: t("modelo"), cor: t("cor"),
      ano: numeroOuNada(f.ano), chassi: t("chassi"), motor: t("motor"), combustivel: t("combustivel"), categoria: t("categoria"),
      km: numeroOuNada(f.km) ?? 0, observacoes: t("observacoes"), ativo,
    }));
    mostrarToast("Viatura guardada.");
    invalidar(["oficina"]);
    guardada?.(r.id);
    fechar();
  };
  const titulo = viatura ? `${viatura.marca ?? ""} ${viatura.modelo ?? ""} · ${viatura.matricula || "sem matrícula"}`.trim() : "Nova viatura";
  return (
    <DialogoFormulario titulo={titulo} fechar={fechar} gravar={guardar} largura={640} alterado={mudou}>
      <SeletorEntidade tipo="C" rotulo="Proprietário (cliente)" valor={dono} mudar={setDono} />
      <div class="grelha-3">
        <Campo rotulo="Matrícula" id="viatura-matricula"><input {...campo("matricula", true)} placeholder="LD-00-00-AA" autoFocus /></Campo>
        <Campo rotulo="Marca" id="viatura-marca"><input {...campo("marca")} list="sug-marcas" /></Campo>
        <Campo rotulo="Modelo" id="viatura-modelo"><input {...campo("modelo")} list="sug-modelos" /></Campo>
        <Campo rotulo="Cor" id="viatura-cor"><input {...campo("cor")} list="sug-cores" /></Campo>
        <Campo rotulo="Ano" id="viatura-ano"><input {...campo("ano")} type="number" min={1950} max={2100} /></Campo>
        <Campo rotulo="N.º de chassi (VIN)" id="viatura-chassi"><input {...campo("chassi", true)} /></Campo>
        <Campo rotulo="Motor" id="viatura-motor"><input {...campo("motor")} placeholder="Ex.: 2.4 D-4D" /></Campo>
        <Campo rotulo="Combustível" id="viatura-combustivel">
          <select {...campo("combustivel")} onChange={(e) => setF({ ...f, combustivel: (e.target as HTMLSelectElement).value })}>
            <option value="">—</option>{COMBUSTIVEIS.map((c) => <option>{c}</option>)}
          </select>
        </Campo>
        <Campo rotulo="Categoria" id="viatura-categoria">
          <select {...campo("categoria")} onChange={(e) => setF({ ...f, categoria: (e.target as HTMLSelectElement).value })}>
            <option value="">—</option>{CATEGORIAS.map((c) => <option>{c}</option>)}
          </select>
        </Campo>
        <Campo rotulo="Quilometragem" id="viatura-km"><input {...campo("km")} inputMode="numeric" /></Campo>
      </div>
      <Campo rotulo="Observações" id="viatura-observacoes"><textarea {...campo("observacoes")} rows={2} /></Campo>
      {viatura && <label class="interruptor"><input type="checkbox" checked={ativo} onChange={(e) => setAtivo((e.target as HTMLInputElement).checked)} /><span>Viatura activa</span></label>}
      <Sugestoes id="sug-marcas" lista={s.marcas} /><Sugestoes id="sug-modelos" lista={s.modelos} /><Sugestoes id="sug-cores" lista={s.cores} />
    </DialogoFormulario>
  );
}

// The result's warehouses that received stock but that no workstation sells
// from: the point of sale reads its workstation's warehouse, so that stock
// shows as 0 until a workstation sells from it. Each can be made the warehouse
// of this computer's workstation, or of the workstations the user picks.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { type PostoComArmazem, postoObter, postoVenderDoArmazem } from "../../chamadas/importar";
import { invalidar } from "../../estado/consultas";
import { Botao, comOcupado, useOcupado } from "../../ui/botao";
import { BotoesDialogo, Dialogo } from "../../ui/dialogo";
import { mostrarToast } from "../../ui/toasts";

export type ArmazemSemPosto = { armazem_id: number; nome: string; artigos: number };
type PostoLido = PostoComArmazem & { armazem?: string | null; armazem_id?: number };

/** "«A»" or "«A», «B» e «C»". */
const nomes = (postos: PostoComArmazem[]): string => {
  const n = postos.map((p) => `«${p.descricao}»`);
  return n.length > 1 ? `${n.slice(0, -1).join(", ")} e ${n[n.length - 1]}` : n[0] ?? "";
};

export default function ArmazensSemPosto({ armazens }: { armazens: ArmazemSemPosto[] }) {
  const [feitos, setFeitos] = useState<Record<number, string>>({});
  const [escolher, setEscolher] = useState<{ armazem: ArmazemSemPosto; postos: PostoLido[] } | null>(null);
  const [ocupado, setOcupado] = useState<number | null>(null);

  const vender = async (a: ArmazemSemPosto, postos: PostoComArmazem[]) => {
    for (const p of postos) await enviar(postoVenderDoArmazem(p, a.armazem_id));
    const texto = postos.length > 1 ? `Os postos ${nomes(postos)} passam a vender do armazém «${a.nome}».`
      : `O posto ${nomes(postos)} passa a vender do armazém «${a.nome}».`;
    setFeitos((f) => ({ ...f, [a.armazem_id]: texto }));
    mostrarToast(texto);
    invalidar(["postos"]);
    invalidar(["tabelas"]);
  };
  const ocupar = (a: ArmazemSemPosto, f: () => Promise<void>) => comOcupado((v) => setOcupado(v ? a.armazem_id : null), f);
  const neste = (a: ArmazemSemPosto) => ocupar(a, async () => {
    const r = await enviar<{ atual: PostoLido }>(postoObter());
    await vender(a, [r.atual]);
  });
  const abrirEscolha = (a: ArmazemSemPosto) => ocupar(a, async () => {
    const r = await enviar<{ postos: PostoLido[] }>(postoObter());
    setEscolher({ armazem: a, postos: r.postos ?? [] });
  });

  return (
    <div class="armazens-sem-posto" data-armazens-sem-posto>
      <h3>Existências num armazém de onde nenhum posto vende</h3>
      {armazens.map((a) => (
        <div class="campo-msg aviso" data-armazem={a.armazem_id}>
          <p>O armazém <strong>«{a.nome}»</strong> recebeu as existências de {a.artigos} artigo(s), mas nenhum posto vende dele:
            no POS esses artigos aparecem com existência 0.</p>
          {feitos[a.armazem_id] ? <p role="status">✓ {feitos[a.armazem_id]}</p> : (
            <div class="linha-botoes">
              <Botao tamanho="sm" ocupado={ocupado === a.armazem_id} onClick={() => neste(a)}>Vender deste armazém neste posto</Botao>
              <Botao variante="secundario" tamanho="sm" disabled={ocupado === a.armazem_id} onClick={() => abrirEscolha(a)}>Escolher os postos…</Botao>
            </div>
          )}
        </div>
      ))}
      {escolher && <EscolherPostos {...escolher} fechar={() => setEscolher(null)} vender={(p) => vender(escolher.armazem, p)} />}
    </div>
  );
}

function EscolherPostos(props: { armazem: ArmazemSemPosto; postos: PostoLido[]; fechar: () => void; vender: (p: PostoComArmazem[]) => Promise<void> }) {
  const [marcados, setMarcados] = useState<number[]>([]);
  const [ocupado, correr] = useOcupado();
  const mudar = (id: number, sim: boolean) => setMarcados((m) => (sim ? [...m, id] : m.filter((x) => x !== id)));
  const gravar = () => correr(async () => {
    await props.vender(props.postos.filter((p) => marcados.includes(p.id)));
    props.fechar();
  });
  return (
    <Dialogo titulo={`Postos que vendem do armazém «${props.armazem.nome}»`} fechar={props.fechar}>
      <form onSubmit={(e) => { e.preventDefault(); if (marcados.length) void gravar(); }}>
        {props.postos.map((p) => (
          <label class="verificar">
            <input type="checkbox" checked={marcados.includes(p.id)} onChange={(e) => mudar(p.id, (e.target as HTMLInputElement).checked)} />
            <span>{p.descricao} <small class="nota">(agora: {p.armazem ?? `armazém ${p.armazem_id}`})</small></span>
          </label>
        ))}
        <BotoesDialogo fechar={props.fechar} ocupado={ocupado} texto="Vender deste armazém" desactivado={!marcados.length} />
      </form>
    </Dialogo>
  );
}

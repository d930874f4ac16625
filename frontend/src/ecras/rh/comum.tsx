// Pieces shared by the human-resources screens: cached HR tables, treasury
// accounts and employees, the month/year header fields, the account choice,
// a labelled check box and the signature lines of printouts.
import type { ComponentChildren } from "preact";
import { useRef, useState } from "preact/hooks";
import { Botao, comOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { mostrarToast } from "../../ui/toasts";
import type { Chamada } from "../../chamadas/chamada";
import * as rh from "../../chamadas/rh";
import { enviar, enviarLonga } from "../../chamadas/chamada";
import { invalidar, useConsulta } from "../../estado/consultas";
import { dinheiro } from "../../util/formatos";
import { MESES } from "./periodo";

export const useRhTabelas = () => useConsulta<any>(["rh-tabelas"], () => enviar(rh.tabelas()), { frescoMs: 60_000 });
export const useContas = () => useConsulta<any[]>(["rh-contas"], () => enviar(rh.contas()));
/** The employees (under ["rh-funcionarios", q, inativos]): thousands of records, a long answer read off the page's thread. */
export const pedirFuncionarios = (q: string, inativos: boolean): Promise<any[]> => enviarLonga(rh.funcionarios(q, inativos));
export const useFuncionarios = () => useConsulta<any[]>(["rh-funcionarios", "", false], () => pedirFuncionarios("", false));

export function EscolhaMes({ mes, mudar, rotulo = "Mês" }: { mes: number; mudar: (m: number) => void; rotulo?: string }) {
  return (
    <select aria-label={rotulo} value={mes} onChange={(e) => mudar(Number((e.target as HTMLSelectElement).value))}>
      {MESES.map((m, i) => <option value={i + 1}>{m}</option>)}
    </select>
  );
}

export function CampoAno({ ano, mudar }: { ano: number; mudar: (a: number) => void }) {
  return (
    <input type="number" aria-label="Ano" min={2000} max={2100} value={ano} style={{ width: "6rem" }}
      onInput={(e) => {
        const n = Number((e.target as HTMLInputElement).value);
        if (n >= 2000 && n <= 2100) mudar(n);
      }} />
  );
}

/** The treasury accounts as "<conta> · saldo <v>", after a first blank choice. */
export function EscolhaConta(props: { valor: number | null; mudar: (id: number | null) => void; vazio: string; id?: string; autoFocus?: boolean }) {
  const contas = useContas();
  return (
    <select id={props.id} autoFocus={props.autoFocus} value={props.valor ?? ""}
      onChange={(e) => {
        const v = (e.target as HTMLSelectElement).value;
        props.mudar(v ? Number(v) : null);
      }}>
      <option value="">{props.vazio}</option>
      {(contas.dados ?? []).map((c: any) => <option value={c.id}>{c.descricao} · saldo {dinheiro(Number(c.saldo) || 0)}</option>)}
    </select>
  );
}

export function Marcar({ valor, mudar, children, disabled }: { valor: boolean; mudar: (v: boolean) => void; children: ComponentChildren; disabled?: boolean }) {
  return (
    <label class="campo-linha marcar">
      <input type="checkbox" checked={valor} disabled={disabled} onChange={(e) => mudar((e.target as HTMLInputElement).checked)} /> {children}
    </label>
  );
}

export const Assinaturas = ({ nomes }: { nomes: string[] }) => (
  <div class="assinaturas">{nomes.map((n) => <span>{n}</span>)}</div>
);

/** A writing action: busy while its call runs, and a second start while it runs is ignored (a double click acts once). */
export function useAccao(): [boolean, (f: () => Promise<unknown>) => Promise<void>] {
  const [ocupado, setOcupado] = useState(false);
  const correndo = useRef(false);
  const correr = async (f: () => Promise<unknown>) => {
    if (correndo.current) return;
    correndo.current = true;
    try {
      await comOcupado(setOcupado, f);
    } finally {
      correndo.current = false;
    }
  };
  return [ocupado, correr];
}

/** Refreshes every payroll answer after a write. */
export const refrescarSalarios = (): void => {
  for (const k of ["rh-alteracoes", "rh-simular", "rh-processamentos", "rh-funcionarios", "rh-contas", "rh-honorarios", "rh-prestacoes"]) invalidar([k]);
};

/** Payment through the treasury: the sentence, the account and "Registar pagamento" (enabled once an account is chosen). */
export function DialogoPagamento(props: { titulo: string; texto: ComponentChildren; chamada: (conta_id: number) => Chamada; fechar: () => void }) {
  const [conta, setConta] = useState<number | null>(null);
  const [ocupado, correr] = useAccao();
  const pagar = () => {
    if (!conta) return;
    return correr(async () => {
      await enviar(props.chamada(conta));
      mostrarToast("Pagamento registado na tesouraria.");
      refrescarSalarios();
      props.fechar();
    });
  };
  return (
    <Dialogo titulo={props.titulo} fechar={props.fechar} largura={520}>
      <form onSubmit={(e) => { e.preventDefault(); pagar(); }}>
        <p>{props.texto}</p>
        <Campo rotulo="Conta" id="pg-conta"><EscolhaConta id="pg-conta" autoFocus vazio="Seleccione…" valor={conta} mudar={setConta} /></Campo>
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
          <Botao type="submit" disabled={!conta} ocupado={ocupado}>Registar pagamento</Botao>
        </div>
      </form>
    </Dialogo>
  );
}

/** A cancellation with its reason (at least 3 characters after trimming); `bloqueado` keeps "Anular" disabled. */
export function DialogoAnulacao(props: {
  titulo: string; aviso: ComponentChildren; bloqueado?: boolean; chamada: (motivo: string) => Chamada; feito: string; fechar: () => void;
}) {
  const [motivo, setMotivo] = useState("");
  const [ocupado, correr] = useAccao();
  const pode = !props.bloqueado && motivo.trim().length >= 3;
  const anular = () => {
    if (!pode) return;
    return correr(async () => {
      await enviar(props.chamada(motivo.trim()));
      mostrarToast(props.feito);
      refrescarSalarios();
      props.fechar();
    });
  };
  return (
    <Dialogo titulo={props.titulo} fechar={props.fechar} largura={520}>
      <form onSubmit={(e) => { e.preventDefault(); anular(); }}>
        {props.aviso}
        <Campo rotulo="Motivo" id="an-motivo"><input id="an-motivo" autoFocus value={motivo} onInput={(e) => setMotivo((e.target as HTMLInputElement).value)} /></Campo>
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Voltar</Botao>
          <Botao type="submit" variante="perigo" disabled={!pode} ocupado={ocupado}>Anular</Botao>
        </div>
      </form>
    </Dialogo>
  );
}

// The school's dialogs: school year, class, enrolment and class change.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as ch from "../../chamadas/escola";
import { invalidar } from "../../estado/consultas";
import { Campo, Segmentado } from "../../ui/campos";
import { DialogoFormulario } from "../../ui/dialogo";
import { SeletorEntidade } from "../../ui/seletores";
import { mostrarToast } from "../../ui/toasts";
import { centimos, contagem, dinheiro, valorSimples } from "../../util/formatos";
import { anoPadrao, lerDesconto, mesesEntre, primeiroMesPadrao, rotuloMes, temPropinaPropria } from "./propinas_regras";

const refrescar = () => invalidar(["escola"]);
const nomeTurma = (t: any) => `${t.classe} ${t.turma ?? ""}`.trim();
const valorDe = (e: Event) => (e.target as HTMLInputElement).value;

export function DialogoAno({ ano, fechar, guardado }: { ano: any | null; fechar: () => void; guardado: (id: number) => void }) {
  const p = anoPadrao(new Date());
  const [designacao, setDesignacao] = useState(ano?.designacao ?? p.designacao);
  const [inicio, setInicio] = useState((ano?.inicio ?? p.inicio).slice(0, 7));
  const [fim, setFim] = useState((ano?.fim ?? p.fim).slice(0, 7));
  const [corrente, setCorrente] = useState(ano ? !!ano.corrente : true);
  return (
    <DialogoFormulario titulo={ano ? `Ano lectivo ${ano.designacao}` : "Novo ano lectivo"} fechar={fechar} gravar={async () => {
      const r = await enviar(ch.anoGuardar({ id: ano?.id, designacao: designacao.trim(), inicio, fim, corrente }));
      mostrarToast("Ano lectivo guardado.");
      refrescar();
      fechar();
      guardado(r.id);
    }}>
      <Campo rotulo="Ano lectivo" id="ano-designacao"><input id="ano-designacao" value={designacao} autoFocus onInput={(e) => setDesignacao(valorDe(e))} /></Campo>
      <div class="grelha-2">
        <Campo rotulo="Primeira propina" id="ano-inicio"><input id="ano-inicio" type="month" value={inicio} onInput={(e) => setInicio(valorDe(e))} /></Campo>
        <Campo rotulo="Última propina" id="ano-fim"><input id="ano-fim" type="month" value={fim} onInput={(e) => setFim(valorDe(e))} /></Campo>
      </div>
      <label class="interruptor"><input type="checkbox" checked={corrente} onChange={(e) => setCorrente((e.target as HTMLInputElement).checked)} /><span>Ano corrente (abre por omissão)</span></label>
    </DialogoFormulario>
  );
}

export function DialogoTurma({ turma, ano, fechar }: { turma: any | null; ano: any; fechar: () => void }) {
  const [classe, setClasse] = useState(turma?.classe ?? "");
  const [letra, setLetra] = useState(turma?.turma ?? "A");
  const [propina, setPropina] = useState(temPropinaPropria(turma?.propina) ? valorSimples(turma.propina) : "");
  const [ativo, setAtivo] = useState(turma ? !!turma.ativo : true);
  return (
    <DialogoFormulario titulo={turma ? `Turma ${nomeTurma(turma)}` : "Nova turma"} fechar={fechar} gravar={async () => {
      const r = await enviar(ch.turmaGuardar({
        id: turma?.id, ano_lectivo_id: ano.id, classe: classe.trim(), turma: letra.trim(),
        propina: propina.trim() ? centimos(propina) : undefined, ativo: turma ? ativo : undefined,
      }));
      const n = r?.matriculas_actualizadas ?? 0;
      mostrarToast(n > 0 ? `Turma guardada: a propina nova vale para os próximos meses de ${contagem(n, "aluno")}.` : "Turma guardada.");
      refrescar();
      fechar();
    }}>
      <div class="grelha-2">
        <Campo rotulo="Classe" id="turma-classe"><input id="turma-classe" placeholder="Ex.: 7.ª classe" value={classe} autoFocus onInput={(e) => setClasse(valorDe(e))} /></Campo>
        <Campo rotulo="Turma" id="turma-letra"><input id="turma-letra" value={letra} onInput={(e) => setLetra(valorDe(e))} /></Campo>
      </div>
      <Campo rotulo="Propina mensal (Kz)" id="turma-propina" dica="Em branco: o preço do artigo «Propina mensal».">
        <input id="turma-propina" inputMode="decimal" value={propina} onInput={(e) => setPropina(valorDe(e))} />
      </Campo>
      {turma && <label class="interruptor"><input type="checkbox" checked={ativo} onChange={(e) => setAtivo((e.target as HTMLInputElement).checked)} /><span>Turma activa (aceita matrículas)</span></label>}
    </DialogoFormulario>
  );
}

export function DialogoMatricula({ ano, turmas, fechar }: { ano: any; turmas: any[]; fechar: () => void }) {
  const [modo, setModo] = useState<"novo" | "cliente">("novo");
  const [nome, setNome] = useState("");
  const [nif, setNif] = useState("");
  const [telefone, setTelefone] = useState("");
  const [cliente, setCliente] = useState<any>(null);
  const [turma, setTurma] = useState<number>(turmas[0]?.id);
  const meses = mesesEntre(ano.inicio, ano.fim);
  const [mes, setMes] = useState(primeiroMesPadrao(new Date(), ano.inicio, ano.fim));
  const [desconto, setDesconto] = useState("");
  const [erro, setErro] = useState<string | null>(null);
  return (
    <DialogoFormulario titulo={`Matricular aluno — ${ano.designacao}`} rotulo="Matricular" largura={540} fechar={fechar} gravar={async () => {
      const escolhido = modo === "novo" ? !!nome.trim() : !!cliente;
      if (!escolhido) return setErro("Escolha o aluno.");
      setErro(null);
      await enviar(ch.matricular({
        entidade_id: modo === "cliente" ? cliente.id : undefined,
        aluno: modo === "novo" ? { nome: nome.trim(), nif: nif.trim() || undefined, telefone: telefone.trim() || undefined } : undefined,
        turma_id: turma, desconto: lerDesconto(desconto), primeiro_mes: mes,
      }));
      mostrarToast("Aluno matriculado.");
      refrescar();
      fechar();
    }}>
      <Segmentado rotulo="Aluno" valor={modo} mudar={setModo} opcoes={[{ valor: "novo", rotulo: "Aluno novo" }, { valor: "cliente", rotulo: "Já é cliente" }]} />
      {modo === "novo" ? (
        <>
          <Campo rotulo="Nome do aluno" id="mat-nome" erro={erro}><input id="mat-nome" value={nome} autoFocus onInput={(e) => setNome(valorDe(e))} /></Campo>
          <div class="grelha-2">
            <Campo rotulo="NIF (opcional)" id="mat-nif"><input id="mat-nif" value={nif} onInput={(e) => setNif(valorDe(e))} /></Campo>
            <Campo rotulo="Telefone (opcional)" id="mat-tel"><input id="mat-tel" value={telefone} onInput={(e) => setTelefone(valorDe(e))} /></Campo>
          </div>
        </>
      ) : (
        <>
          <SeletorEntidade tipo="C" rotulo="Aluno" valor={cliente} mudar={setCliente} />
          {erro && <p class="campo-msg erro" role="alert">{erro}</p>}
        </>
      )}
      <Campo rotulo="Turma" id="mat-turma">
        <select id="mat-turma" value={turma} onChange={(e) => setTurma(Number((e.target as HTMLSelectElement).value))}>
          {turmas.map((t) => <option value={t.id}>{nomeTurma(t)} — {temPropinaPropria(t.propina) ? `${dinheiro(t.propina)}/mês` : "propina do artigo"}</option>)}
        </select>
      </Campo>
      <div class="grelha-2">
        <Campo rotulo="Primeira propina" id="mat-mes">
          <select id="mat-mes" value={mes} onChange={(e) => setMes((e.target as HTMLSelectElement).value)}>
            {meses.map((m) => <option value={m}>{rotuloMes(m)}</option>)}
          </select>
        </Campo>
        <Campo rotulo="Bolsa / desconto (%)" id="mat-desconto" dica="100% = bolsa integral, sem propina">
          <input id="mat-desconto" inputMode="decimal" value={desconto} onInput={(e) => setDesconto(valorDe(e))} />
        </Campo>
      </div>
    </DialogoFormulario>
  );
}

export function DialogoMudarTurma({ linha, turmas, fechar }: { linha: any; turmas: any[]; fechar: () => void }) {
  const outras = turmas.filter((t) => t.id !== linha.turma_id);
  const [turma, setTurma] = useState<number>(outras[0]?.id);
  return (
    <DialogoFormulario titulo={`Mudar ${linha.nome} de turma`} fechar={fechar} gravar={async () => {
      await enviar(ch.mudarTurma(linha.matricula_id, turma));
      mostrarToast(`${linha.nome} mudou de turma: as próximas propinas são as da turma nova.`);
      refrescar();
      fechar();
    }}>
      <p>Agora em {linha.turma}. As facturas já emitidas ficam como estão.</p>
      <Campo rotulo="Turma nova" id="mudar-turma">
        <select id="mudar-turma" value={turma} autoFocus onChange={(e) => setTurma(Number((e.target as HTMLSelectElement).value))}>
          {outras.map((t) => <option value={t.id}>{nomeTurma(t)}</option>)}
        </select>
      </Campo>
    </DialogoFormulario>
  );
}

// The employee record in six tabs, the small dialog that adds a department,
// function or category, and the printed employee sheet.
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import * as rh from "../../chamadas/rh";
import { enviar } from "../../chamadas/chamada";
import { invalidar, useConsulta } from "../../estado/consultas";
import { useEmpresa } from "../../estado/tabelas";
import { AreaImpressao, cabecalho_relatorio as CabecalhoRelatorio, useImprimir } from "../../impressao/layouts";
import { Botao } from "../../ui/botao";
import { CampoData } from "../../ui/CampoData";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { alterado } from "../../ui/formulario";
import { mostrarToast } from "../../ui/toasts";
import { data, dinheiro } from "../../util/formatos";
import { Assinaturas, EscolhaConta, Marcar, useAccao, useRhTabelas } from "./comum";
import { SUBSIDIOS, type Familiar, fichaParaFormulario, fichaParaGuardar, fixoDoFormulario, fixoMensal } from "./funcionario";

const ABAS = ["Identificação", "Contactos", "Contrato", "Remuneração", "Banco", "Agregado familiar"];
const ESTADOS_CIVIS = ["Solteiro(a)", "Casado(a)", "União de facto", "Divorciado(a)", "Viúvo(a)"];
const CONTRATOS = ["Indeterminado", "Determinado", "Estágio", "Prestação de serviços"];
const PARENTESCOS = ["Cônjuge", "Filho(a)", "Pai", "Mãe", "Outro"];
const SEXOS: Record<string, string> = { M: "Masculino", F: "Feminino" };
const TABELAS = [
  { campo: "departamento_id", tabela: "departamentos", rotulo: "Departamento" },
  { campo: "funcao_id", tabela: "funcoes", rotulo: "Função" },
  { campo: "categoria_id", tabela: "categorias", rotulo: "Categoria profissional" },
] as const;

export default function FichaFuncionario({ id, fechar }: { id: number | null; fechar: () => void }) {
  return id === null ? <Formulario guardada={null} fechar={fechar} /> : <FichaGuardada id={id} fechar={fechar} />;
}

function FichaGuardada({ id, fechar }: { id: number; fechar: () => void }) {
  const ficha = useConsulta<any>(["rh-funcionario", id], () => enviar(rh.funcionario(id)));
  return ficha.dados ? <Formulario key={id} guardada={ficha.dados} fechar={fechar} /> : null;
}

function Formulario({ guardada, fechar }: { guardada: any | null; fechar: () => void }) {
  const [f, setF] = useState<Record<string, any>>(() => fichaParaFormulario(guardada));
  const [aba, setAba] = useState(0);
  const [ocupado, correr] = useAccao();
  const [nova, setNova] = useState<(typeof TABELAS)[number] | null>(null);
  const [aImprimir, imprimir] = useImprimir(4000);
  const tabelas = useRhTabelas();
  const mudou = alterado(f);
  const por = (campo: string, v: unknown) => setF((x) => ({ ...x, [campo]: v }));
  const independente = Number(f.independente) === 1 || f.independente === true;

  const texto = (campo: string, rotulo: string, extra: Record<string, unknown> = {}) => (
    <Campo rotulo={rotulo} id={`ff-${campo}`}>
      <input id={`ff-${campo}`} value={f[campo] ?? ""} onInput={(e) => por(campo, (e.target as HTMLInputElement).value)} {...extra} />
    </Campo>
  );
  const dataCampo = (campo: string, rotulo: string) => (
    <Campo rotulo={rotulo} id={`ff-${campo}`}>
      <CampoData id={`ff-${campo}`} value={f[campo] ?? ""} onChange={(e) => por(campo, e.target.value)} />
    </Campo>
  );
  // Each option says whether it is chosen: a choice set before its option arrives (a new department) still shows.
  const escolha = (campo: string, rotulo: string, opcoes: [string, string][], extra?: ComponentChildren) => (
    <Campo rotulo={rotulo} id={`ff-${campo}`}>
      <div class="campo-linha">
        <select id={`ff-${campo}`} value={f[campo] ?? ""} onChange={(e) => por(campo, (e.target as HTMLSelectElement).value)}>
          {opcoes.map(([v, t]) => <option value={v} selected={v === String(f[campo] ?? "")}>{t}</option>)}
        </select>
        {extra}
      </div>
    </Campo>
  );
  const caixa = (campo: string, rotulo: string) => (
    <Marcar valor={Number(f[campo]) === 1 || f[campo] === true} mudar={(v) => por(campo, v ? 1 : 0)}>{rotulo}</Marcar>
  );
  const dinheiroCampo = (campo: string, rotulo: string) => texto(campo, rotulo, { inputMode: "decimal", class: "num", placeholder: "0,00" });

  const guardar = () =>
    correr(async () => {
      await enviar(rh.funcionarioGuardar(fichaParaGuardar(f)));
      mostrarToast("Ficha guardada.");
      invalidar(["rh-funcionarios"]);
      invalidar(["rh-funcionario"]);
      fechar();
    });

  const paineis = [
    <div class="grelha-3">
      {texto("nome", "Nome completo", { autoFocus: true })}
      {texto("numero", "N.º mecanográfico")}
      {escolha("sexo", "Sexo", [["", "—"], ["M", "Masculino"], ["F", "Feminino"]])}
      {dataCampo("data_nascimento", "Data de nascimento")}
      {escolha("estado_civil", "Estado civil", [["", "—"], ...ESTADOS_CIVIS.map((e): [string, string] => [e, e])])}
      {texto("nacionalidade", "Nacionalidade")}
      {texto("naturalidade", "Naturalidade")}
      {texto("bi_numero", "N.º do BI / passaporte")}
      {texto("bi_local_emissao", "Local de emissão")}
      {dataCampo("bi_validade", "Validade do BI")}
      {texto("nif", "NIF")}
      {texto("inss_numero", "N.º de beneficiário INSS")}
    </div>,
    <div class="grelha-3">
      {texto("morada", "Morada", { autoFocus: true })}
      {texto("localidade", "Bairro / localidade")}
      {texto("municipio", "Município")}
      {texto("provincia", "Província")}
      {texto("telefone", "Telefone", { type: "tel" })}
      {texto("email", "Email", { type: "email" })}
    </div>,
    <div class="grelha-3">
      {TABELAS.map((t) => escolha(t.campo, t.rotulo,
        [["", "—"], ...((tabelas.dados?.[t.tabela] ?? []) as any[]).map((x): [string, string] => [String(x.id), x.descricao])],
        <Botao variante="secundario" tamanho="sm" title={`Novo(a) ${t.rotulo.toLowerCase()}`} aria-label={`Novo(a) ${t.rotulo.toLowerCase()}`} onClick={() => setNova(t)}>+</Botao>))}
      {escolha("tipo_contrato", "Tipo de contrato", CONTRATOS.map((c): [string, string] => [c, c]))}
      {dataCampo("data_admissao", "Data de admissão")}
      {dataCampo("data_saida", "Data de saída")}
      {texto("motivo_saida", "Motivo de saída")}
      <div class="grelha-cheia">{caixa("ativo", "Funcionário activo (entra no processamento salarial)")}</div>
    </div>,
    <div>
      {caixa("independente", "Trabalhador por conta própria (honorários, IRT Grupo B)")}
      {independente ? (
        <div class="grelha-3">
          {dinheiroCampo("honorario", "Honorário (Kz)")}
          {escolha("tipo_honorario", "Base do honorário", [["MENSAL", "Por mês"], ["DIA", "Por dia"], ["HORA", "Por hora"]])}
          {texto("local_trabalho", "Local de trabalho")}
        </div>
      ) : <p class="nota">Os independentes não entram no processamento salarial; processam-se em Honorários e Prestações.</p>}
      <div class="grelha-3">
        {dinheiroCampo("salario_base", "Salário base (Kz)")}
        {SUBSIDIOS.map((s) => dinheiroCampo(s.campo, s.rotulo))}
      </div>
      <div class="campo-linha">
        {caixa("desconta_inss", "Desconta INSS")}
        {caixa("desconta_irt", "Desconta IRT")}
        <Campo rotulo="Quota sindical (%)" id="ff-desconto_sindicato">
          <input id="ff-desconto_sindicato" type="number" min={0} max={10} step={0.1} value={f.desconto_sindicato ?? 0}
            onInput={(e) => por("desconto_sindicato", Number((e.target as HTMLInputElement).value) || 0)} />
        </Campo>
      </div>
      <p>Remuneração fixa mensal <strong class="num" data-fixo>{dinheiro(fixoDoFormulario(f))}</strong></p>
      <p class="nota">Horas extra, faltas, prémios, subsídios de férias e de Natal e adiantamentos lançam-se mês a mês em Processamento salarial → Alterações do mês.</p>
    </div>,
    <div class="grelha-3">
      {texto("banco", "Banco", { autoFocus: true, placeholder: "BAI, BFA, BIC, BPC…" })}
      {texto("iban", "IBAN", { placeholder: "AO06 …" })}
      <Campo rotulo="Conta da empresa para pagamento" id="ff-conta">
        <EscolhaConta id="ff-conta" vazio="—" valor={f.conta_empresa_id ?? null} mudar={(v) => por("conta_empresa_id", v)} />
      </Campo>
    </div>,
    <Agregado linhas={f.agregado ?? []} mudar={(a) => por("agregado", a)} />,
  ];

  const titulo = guardada ? guardada.nome || "Funcionário" : "Novo funcionário";
  return (
    <Dialogo titulo={titulo} fechar={fechar} largura={900} alterado={mudou} guardar={guardar}>
      <form class="dialogo-fixo" onSubmit={(e) => { e.preventDefault(); guardar(); }}>
        <nav class="abas" role="tablist" aria-label="Ficha do funcionário">
          {ABAS.map((a, i) => <button type="button" role="tab" aria-selected={i === aba} class={i === aba ? "activa" : ""} onClick={() => setAba(i)}>{a}</button>)}
        </nav>
        <div class="dialogo-fixo-corpo" role="tabpanel" aria-label={ABAS[aba]} key={aba}>{paineis[aba]}</div>
        <div class="dialogo-fixo-rodape linha-botoes">
          {guardada && <Botao variante="secundario" title="Imprime a ficha gravada (FichaFuncionario do DORUNA)" onClick={imprimir}>Imprimir ficha</Botao>}
          <Botao variante="secundario" onClick={fechar}>Cancelar</Botao>
          <Botao type="submit" ocupado={ocupado}>Guardar</Botao>
        </div>
      </form>
      {nova && <NovaDescricao rotulo={nova.rotulo} tabela={nova.tabela} fechar={() => setNova(null)} criada={(id) => por(nova.campo, id)} />}
      {aImprimir && guardada && <AreaImpressao><FichaImpressa f={guardada} tabelas={tabelas.dados} /></AreaImpressao>}
    </Dialogo>
  );
}

function Agregado({ linhas, mudar }: { linhas: Familiar[]; mudar: (a: Familiar[]) => void }) {
  const por = (i: number, campo: keyof Familiar, v: string) => mudar(linhas.map((l, j) => (j === i ? { ...l, [campo]: v } : l)));
  return (
    <div>
      {linhas.map((l, i) => (
        <div class="campo-linha linha-familiar" data-familiar={i}>
          <input aria-label="Nome" placeholder="Nome" value={l.nome} autoFocus={i === 0} onInput={(e) => por(i, "nome", (e.target as HTMLInputElement).value)} />
          <select aria-label="Parentesco" value={l.parentesco} onChange={(e) => por(i, "parentesco", (e.target as HTMLSelectElement).value)}>
            <option value="">Parentesco…</option>
            {PARENTESCOS.map((p) => <option value={p}>{p}</option>)}
          </select>
          <CampoData value={l.data_nascimento} tamanho="sm" title="Data de nascimento" onChange={(e) => por(i, "data_nascimento", e.target.value)} />
          <Botao variante="fantasma" tamanho="sm" aria-label="Remover familiar" onClick={() => mudar(linhas.filter((_, j) => j !== i))}>×</Botao>
        </div>
      ))}
      <Botao variante="secundario" tamanho="sm" onClick={() => mudar([...linhas, { nome: "", parentesco: "", data_nascimento: "" }])}>Adicionar familiar</Botao>
      <p class="nota">O número de dependentes da ficha é actualizado a partir desta lista.</p>
    </div>
  );
}

function NovaDescricao(props: { rotulo: string; tabela: "departamentos" | "funcoes" | "categorias"; fechar: () => void; criada: (id: number) => void }) {
  const [descricao, setDescricao] = useState("");
  const [ocupado, correr] = useAccao();
  const titulo = `Novo(a) ${props.rotulo.toLowerCase()}`;
  const criar = () =>
    correr(async () => {
      const r = await enviar<{ id: number }>(rh.tabelaGuardar(props.tabela, descricao));
      invalidar(["rh-tabelas"]);
      props.criada(r.id);
      props.fechar();
    });
  return (
    <Dialogo titulo={titulo} fechar={props.fechar} largura={400}>
      <Campo rotulo="Descrição" id="nd-descricao">
        <input id="nd-descricao" autoFocus value={descricao} onInput={(e) => setDescricao((e.target as HTMLInputElement).value)}
          onKeyDown={(e) => { if (e.key === "Enter") { e.preventDefault(); e.stopPropagation(); criar(); } }} />
      </Campo>
      <div class="linha-botoes"><Botao ocupado={ocupado} disabled={!descricao.trim()} onClick={criar}>Criar</Botao></div>
    </Dialogo>
  );
}

const Linha = ({ r, v }: { r: string; v: unknown }) => (
  <div class="ficha-linha"><span>{r}</span><strong>{v === null || v === undefined || v === "" ? "—" : String(v)}</strong></div>
);

/** The printed employee sheet, from the saved record. */
export function FichaImpressa({ f, tabelas }: { f: any; tabelas: any }) {
  const empresa = useEmpresa();
  const desc = (tabela: string, id: unknown) => ((tabelas?.[tabela] ?? []) as any[]).find((x) => x.id === id)?.descricao;
  const independente = Number(f.independente) === 1;
  const base = { MENSAL: "mensal", DIA: "por dia", HORA: "por hora" }[f.tipo_honorario as string] ?? "mensal";
  const simNao = (v: unknown) => (Number(v) === 1 ? "Sim" : "Não");
  const agregado: any[] = f.agregado ?? [];
  return (
    <article class="pagina-a4 relatorio-rh ficha-funcionario">
      <CabecalhoRelatorio empresa={empresa.dados} titulo="Ficha do Funcionário" numero={f.numero ? `N.º ${f.numero}` : undefined} />
      <h3>Identificação</h3>
      <Linha r="Nome" v={f.nome} /><Linha r="Sexo" v={SEXOS[f.sexo]} /><Linha r="Data de nascimento" v={f.data_nascimento && data(f.data_nascimento)} />
      <Linha r="Estado civil" v={f.estado_civil} /><Linha r="Nacionalidade" v={f.nacionalidade} /><Linha r="Naturalidade" v={f.naturalidade} />
      <Linha r="BI n.º" v={f.bi_numero} /><Linha r="Emitido em" v={f.bi_local_emissao} /><Linha r="Validade do BI" v={f.bi_validade && data(f.bi_validade)} />
      <Linha r="NIF" v={f.nif} /><Linha r="N.º Segurança Social" v={f.inss_numero} />
      <h3>Contactos</h3>
      <Linha r="Morada" v={f.morada} /><Linha r="Localidade" v={f.localidade} /><Linha r="Município" v={f.municipio} />
      <Linha r="Província" v={f.provincia} /><Linha r="Telefone" v={f.telefone} /><Linha r="Email" v={f.email} />
      <h3>Contrato</h3>
      <Linha r="Departamento" v={desc("departamentos", f.departamento_id)} /><Linha r="Função" v={desc("funcoes", f.funcao_id)} />
      <Linha r="Categoria" v={desc("categorias", f.categoria_id)} /><Linha r="Tipo de contrato" v={f.tipo_contrato} />
      <Linha r="Admissão" v={f.data_admissao && data(f.data_admissao)} />
      <Linha r="Saída" v={f.data_saida && `${data(f.data_saida)}${f.motivo_saida ? ` (${f.motivo_saida})` : ""}`} />
      <Linha r="Local de trabalho" v={f.local_trabalho} /><Linha r="Situação" v={Number(f.ativo) === 1 ? "Activo" : "Inactivo"} />
      <h3>Remuneração</h3>
      {independente
        ? <Linha r="Honorário" v={`${dinheiro(Number(f.honorario) || 0)} (${base})`} />
        : <Linha r="Salário base" v={dinheiro(Number(f.salario_base) || 0)} />}
      {SUBSIDIOS.filter((s) => Number(f[s.campo]) > 0).map((s) => <Linha r={s.rotulo} v={dinheiro(Number(f[s.campo]))} />)}
      {!independente && <Linha r="Total fixo mensal" v={dinheiro(fixoMensal(f))} />}
      <Linha r="Desconta INSS / IRT" v={`${simNao(f.desconta_inss)} / ${simNao(f.desconta_irt)}`} />
      <Linha r="Banco" v={f.banco} /><Linha r="IBAN" v={f.iban} />
      {agregado.length > 0 && <>
        <h3>Agregado familiar</h3>
        <table><thead><tr><th>Nome</th><th>Parentesco</th><th>Data de nascimento</th></tr></thead>
          <tbody>{agregado.map((a) => <tr><td>{a.nome}</td><td>{a.parentesco || "—"}</td><td>{data(a.data_nascimento)}</td></tr>)}</tbody></table>
      </>}
      <Assinaturas nomes={["O Funcionário", "A Entidade Empregadora"]} />
    </article>
  );
}


// The staff records: the list with the fixed monthly payroll, the record in six
// tabs, the household of every employee and the printed list.
import { useState } from "preact/hooks";
import * as rh from "../../chamadas/rh";
import { enviar } from "../../chamadas/chamada";
import { useConsulta } from "../../estado/consultas";
import { useEmpresa } from "../../estado/tabelas";
import { AreaImpressao, cabecalho_relatorio as CabecalhoRelatorio, useImprimir } from "../../impressao/layouts";
import { useAtrasado } from "../../util/atraso";
import { Botao } from "../../ui/botao";
import { Dialogo } from "../../ui/dialogo";
import { exportar_excel } from "../../ui/exportar";
import { CabecalhoPagina, EstadoVazio } from "../../ui/pagina";
import { type Coluna, Tabela } from "../../ui/tabela";
import { contagem, data, dinheiro } from "../../util/formatos";
import { pedirFuncionarios } from "./comum";
import { idade, massaSalarial } from "./funcionario";
import FichaFuncionario from "./FichaFuncionario";

const activo = (f: any) => Number(f.ativo) === 1;
const traco = (v: unknown) => (v === null || v === undefined || v === "" ? "—" : String(v));
const salarioCelula = (f: any) =>
  Number(f.independente) === 1
    ? <span title="Trabalhador por conta própria: honorário">{dinheiro(Number(f.honorario) || 0)} hon.</span>
    : dinheiro(Number(f.salario_base) || 0);

export default function Funcionarios() {
  const [q, setQ] = useState("");
  const qd = useAtrasado(q, 250);
  const [inativos, setInativos] = useState(false);
  const lista = useConsulta<any[]>(["rh-funcionarios", qd, inativos], () => pedirFuncionarios(qd, inativos));
  const [aberto, setAberto] = useState<number | "novo" | null>(null);
  const [agregados, setAgregados] = useState<any[] | null>(null);
  const [aImprimir, imprimir] = useImprimir(4000);
  const empresa = useEmpresa();
  const linhas = Array.isArray(lista.dados) ? lista.dados : [];
  const activos = linhas.filter(activo);
  const massa = massaSalarial(linhas);
  const subtitulo = lista.dados ? `${contagem(activos.length, "activo")} · massa salarial fixa ${dinheiro(massa)}` : "Fichas do pessoal";

  const colunas: Coluna<any>[] = [
    { id: "numero", titulo: "N.º", celula: (f) => traco(f.numero) },
    { id: "nome", titulo: "Nome", celula: (f) => (
      <button type="button" class="ligacao" onClick={() => setAberto(f.id)}>
        <strong>{f.nome}</strong>
        <small><br />{[f.nif && `NIF ${f.nif}`, f.inss_numero && `INSS ${f.inss_numero}`].filter(Boolean).join(" · ")}</small>
      </button>
    ) },
    { id: "departamento", titulo: "Departamento", celula: (f) => traco(f.departamento) },
    { id: "funcao", titulo: "Função", celula: (f) => traco(f.funcao) },
    { id: "data_admissao", titulo: "Admissão", celula: (f) => data(f.data_admissao) },
    { id: "salario_base", titulo: "Salário base", num: true, valor: (f) => Number(Number(f.independente) === 1 ? f.honorario : f.salario_base) || 0, celula: salarioCelula },
    { id: "ativo", titulo: "Estado", valor: (f) => (activo(f) ? 0 : 1), celula: (f) => (activo(f) ? "Activo" : "Inactivo") },
  ];

  const excel = () =>
    exportar_excel("funcionarios.xlsx", [
      ["N.º", "Nome", "NIF", "N.º INSS", "BI", "Departamento", "Função", "Categoria", "Contrato", "Admissão", "Saída", "Salário base", "Conta própria", "Estado"],
      ...linhas.map((f) => [
        f.numero, f.nome, f.nif, f.inss_numero, f.bi_numero, f.departamento, f.funcao, f.categoria, f.tipo_contrato,
        f.data_admissao ? { data: f.data_admissao } : null, f.data_saida ? { data: f.data_saida } : null, { kz: Number(f.salario_base) || 0 },
        Number(f.independente) === 1 ? "Sim" : "Não", activo(f) ? "Activo" : "Inactivo",
      ]),
    ], { titulo: "Funcionários" });

  const abrirAgregados = async () => setAgregados(await enviar(rh.agregados()));

  return (
    <section class="ecra rh-funcionarios">
      <CabecalhoPagina titulo="Funcionários" subtitulo={subtitulo} accoes={<>
        <Botao variante="secundario" disabled={!linhas.length} onClick={excel}>Excel</Botao>
        <Botao variante="secundario" title="Agregado familiar de todos os funcionários" onClick={() => abrirAgregados().catch(() => {})}>Agregados</Botao>
        <Botao variante="secundario" disabled={!linhas.length} onClick={imprimir}>Imprimir lista</Botao>
        <Botao onClick={() => setAberto("novo")}>Novo funcionário</Botao>
      </>} />
      <div class="filtros">
        <input aria-label="Pesquisar funcionários" placeholder="Nome, n.º, NIF ou BI…" value={q} autoFocus
          onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
        <label class="campo-linha marcar">
          <input type="checkbox" checked={inativos} onChange={(e) => setInativos((e.target as HTMLInputElement).checked)} /> Mostrar inactivos
        </label>
      </div>
      {lista.dados && !linhas.length
        ? <EstadoVazio titulo="Sem funcionários" texto="Crie as fichas do pessoal para processar salários." />
        : <Tabela colunas={colunas} linhas={linhas} chave={(f) => f.id} classe={(f) => (activo(f) ? "" : "esbatida")} longa />}
      {aberto !== null && <FichaFuncionario id={aberto === "novo" ? null : aberto} fechar={() => setAberto(null)} />}
      {agregados && <DialogoAgregados linhas={agregados} fechar={() => setAgregados(null)} />}
      {aImprimir && aberto === null && !agregados && (
        <AreaImpressao>
          <article class="pagina-a4 relatorio-rh">
            <CabecalhoRelatorio empresa={empresa.dados} titulo={inativos ? "Lista Geral de Funcionários" : "Lista de Funcionários"} />
            <table>
              <thead><tr><th>N.º</th><th>Nome</th><th>NIF / INSS</th><th>Departamento</th><th>Função</th><th>Admissão</th><th class="num">Salário base</th><th>Estado</th></tr></thead>
              <tbody>{linhas.map((f) => (
                <tr>
                  <td>{traco(f.numero)}</td><td>{f.nome}{Number(f.independente) === 1 ? " (conta própria)" : ""}</td>
                  <td>{[f.nif, f.inss_numero].filter(Boolean).join(" / ") || "—"}</td><td>{traco(f.departamento)}</td><td>{traco(f.funcao)}</td>
                  <td>{data(f.data_admissao)}</td><td class="num">{dinheiro(Number(f.salario_base) || 0)}</td><td>{activo(f) ? "Activo" : "Inactivo"}</td>
                </tr>
              ))}</tbody>
            </table>
            <p>{contagem(linhas.length, "funcionário")} · massa salarial fixa dos activos {dinheiro(massa)}</p>
          </article>
        </AreaImpressao>
      )}
    </section>
  );
}

function DialogoAgregados({ linhas, fechar }: { linhas: any[]; fechar: () => void }) {
  const [aImprimir, imprimir] = useImprimir(4000);
  const empresa = useEmpresa();
  const nomeFuncionario = (a: any) => `${a.funcionario}${Number(a.ativo) === 1 ? "" : " (inactivo)"}`;
  const tabela = (
    <table class="tabela">
      <thead><tr><th>Funcionário</th><th>Nome</th><th>Parentesco</th><th>Nascimento</th><th class="num">Idade</th></tr></thead>
      <tbody>{linhas.map((a) => (
        <tr><td>{nomeFuncionario(a)}</td><td>{a.nome}</td><td>{traco(a.parentesco)}</td><td>{data(a.data_nascimento)}</td><td class="num">{traco(idade(a.data_nascimento))}</td></tr>
      ))}</tbody>
    </table>
  );
  const excel = () =>
    exportar_excel("agregados-familiares.xlsx", [
      ["Funcionário", "Nome", "Parentesco", "Data de nascimento", "Idade"],
      ...linhas.map((a) => [nomeFuncionario(a), a.nome, a.parentesco, a.data_nascimento ? { data: a.data_nascimento } : null, idade(a.data_nascimento)]),
    ], { titulo: "Agregados familiares" });
  return (
    <Dialogo titulo="Agregado familiar dos funcionários" fechar={fechar} largura={860}>
      {linhas.length ? tabela : <p>Nenhum funcionário tem agregado familiar registado.</p>}
      <div class="linha-botoes">
        <Botao variante="secundario" disabled={!linhas.length} onClick={excel} autoFocus>Excel</Botao>
        <Botao variante="secundario" disabled={!linhas.length} onClick={imprimir}>Imprimir</Botao>
        <Botao onClick={fechar}>Fechar</Botao>
      </div>
      {aImprimir && (
        <AreaImpressao>
          <article class="pagina-a4 relatorio-rh">
            <CabecalhoRelatorio empresa={empresa.dados} titulo="Agregado Familiar" />
            {tabela}
            <p>{contagem(linhas.length, "pessoa")}</p>
          </article>
        </AreaImpressao>
      )}
    </Dialogo>
  );
}

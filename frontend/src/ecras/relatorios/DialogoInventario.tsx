// The dialog of the year-end inventory file: the year, its articles and the spreadsheet to hand in.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as r from "../../chamadas/relatorios";
import { useConsulta } from "../../estado/consultas";
import { Botao } from "../../ui/botao";
import { Dialogo } from "../../ui/dialogo";
import { exportar_excel } from "../../ui/exportar";
import { CartaoNumero } from "../../ui/pagina";
import { type Coluna, Tabela } from "../../ui/tabela";
import { data, dinheiro, hoje, quantidade } from "../../util/formatos";
import type { Celula } from "../../util/xlsx";
import { anoInventarioInicial, avisoNegativos } from "./regras";

type Linha = { referencia: string; descricao: string; tipo: string; quantidade: number; unidade: string; valor: number };
type Inventario = {
  empresa: { nif: string; nome: string }; ano: number; data_referencia: string; data_geracao: string;
  software: { nome: string; versao: string; certificado?: string | null }; metodo_custeio: string; provisorio: boolean;
  sem_operacoes: boolean; linhas: Linha[]; total_valor: number; total_artigos: number; negativos: { referencia: string }[];
  por_tipo: { codigo: string; tipo: string; artigos: number; valor: number }[];
};

const COLUNAS: Coluna<Linha>[] = [
  { id: "referencia", titulo: "Identificador" },
  { id: "descricao", titulo: "Descrição" },
  { id: "tipo", titulo: "Tipo" },
  { id: "quantidade", titulo: "Quantidade", num: true, celula: (l) => quantidade(l.quantidade) },
  { id: "unidade", titulo: "Unidade" },
  { id: "valor", titulo: "Valor", num: true, celula: (l) => dinheiro(l.valor) },
];

/** The rows of the file to hand in: the taxpayer's block, the headings at row 9, the lines and the total. */
export function folhaInventario(x: Inventario): Celula[][] {
  const software = `${x.software.nome} ${x.software.versao}` + (x.software.certificado ? ` — programa validado n.º ${x.software.certificado}` : "");
  const linhas: Celula[][] = [
    ["NIF do contribuinte", x.empresa.nif], ["Nome", x.empresa.nome], ["Exercício (período de tributação)", x.ano],
    ["Data de referência do inventário", { data: x.data_referencia }], ["Data de geração do ficheiro", { data: x.data_geracao.slice(0, 10) }],
    ["Software", software], ["Método de custeio", x.metodo_custeio], [],
    ["Identificador do produto", "Descrição", "Tipo de produto", "Método de custeio", "Quantidade", "Unidade de medida", "Valor"],
  ];
  if (!x.linhas.length) return [...linhas, ["Sem operações", `Sem existências a ${data(x.data_referencia)}`]];
  return [
    ...linhas,
    ...x.linhas.map((l) => [l.referencia, l.descricao, l.tipo, x.metodo_custeio, l.quantidade, l.unidade, { kz: l.valor }] as Celula[]),
    ["Total", null, null, null, null, null, { kz: x.total_valor }],
  ];
}

export function DialogoInventario({ fechar }: { fechar: () => void }) {
  const esteAno = Number(hoje().slice(0, 4));
  const [ano, setAno] = useState(() => anoInventarioInicial(hoje()));
  const inv = useConsulta<Inventario>(["saft-inventario", ano], () => enviar(r.saftInventario(ano)));
  const x = inv.dados;
  const negativos = x ? avisoNegativos((x.negativos ?? []).map((n) => n.referencia)) : null;
  const excel = () =>
    x && exportar_excel(`SAFT-Inventario-${x.empresa.nif}-${x.ano}.xlsx`, folhaInventario(x),
      { titulo: `SAF-T de inventários ${x.ano}`, folha: `Inventário ${x.ano}`, linhaCabecalho: 9 });
  return (
    <Dialogo titulo="SAF-T de inventários" fechar={fechar} largura={860}>
      <label class="campo-linha">Exercício
        <select autofocus value={ano} onChange={(e) => setAno(Number((e.target as HTMLSelectElement).value))}>
          {[0, 1, 2, 3, 4].map((i) => <option value={esteAno - i}>{esteAno - i}</option>)}
        </select>
      </label>
      <p>Existências a 31/12/{ano}, valorizadas ao custo médio ponderado. Entrega no Portal do Contribuinte até 15 de Fevereiro de {ano + 1}, mesmo sem existências.</p>
      {x?.provisorio && <p class="caixa-aviso">O exercício de {ano} ainda não terminou: estas são as existências de hoje (inventário provisório). O ficheiro a entregar é o do exercício fechado.</p>}
      {negativos && <p class="caixa-erro">{negativos}</p>}
      <div class="grelha-numeros">
        <CartaoNumero rotulo="Artigos com existências" valor={x ? x.total_artigos : "…"} />
        <CartaoNumero rotulo="Valor do inventário" valor={x ? dinheiro(x.total_valor) : "…"} />
        <CartaoNumero rotulo="Método de custeio" valor={x ? x.metodo_custeio : "…"} />
      </div>
      {x && (
        <div class="filtros">
          {x.por_tipo.map((t) => <span class="distintivo distintivo-neutro">{t.tipo} · {t.artigos} artigo(s) · {dinheiro(t.valor)}</span>)}
        </div>
      )}
      <p class="nota">O tipo de cada artigo muda-se na ficha do artigo ou em lote na lista de artigos.</p>
      {x && (x.sem_operacoes ? (
        <p>Sem existências a {data(x.data_referencia)}: o ficheiro sai como «sem operações».</p>
      ) : (
        <div class="tabela-rolante" style={{ maxHeight: "40vh" }}>
          <Tabela colunas={COLUNAS} linhas={x.linhas} chave={(l) => l.referencia} longa />
        </div>
      ))}
      <p class="nota">Campos da Circular n.º 05/GACA/GJ/DSF/AGT/2026: NIF, período, data de geração, software certificado e, por produto, identificador, descrição, tipo, método de custeio, quantidade, unidade e valor. Antes de carregar, confirme os nomes das colunas no modelo do Portal do Contribuinte.</p>
      <div class="linha-botoes">
        <Botao variante="secundario" onClick={fechar}>Fechar</Botao>
        <Botao disabled={!x} onClick={excel}>Exportar Excel</Botao>
      </div>
    </Dialogo>
  );
}

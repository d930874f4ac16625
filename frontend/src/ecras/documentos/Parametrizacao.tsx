// The editable parameters of the document types, the treasury account of each
// payment mode and the printed-document options.
import { useEffect, useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { type OpcoesDocumento, parametrosModoGuardar, parametrosObter, parametrosOpcoesGuardar, parametrosTipoGuardar } from "../../chamadas/documentos";
import { invalidar, useConsulta } from "../../estado/consultas";
import { navegar } from "../../shell/navegacao";
import { Botao, useOcupado } from "../../ui/botao";
import { Campo, Segmentado } from "../../ui/campos";
import { Dialogo, BotoesDialogo } from "../../ui/dialogo";
import { CabecalhoPagina, Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { contaCorrente, GRUPOS_ROTULO, pedidoTipo, STOCK_ROTULO, type TipoForm } from "./definicoes";
import { contagem } from "../../util/formatos";

type Vista = "documentos" | "venda" | "impresso";
const v = (e: Event) => (e.target as HTMLInputElement).value;
const OPCOES: [keyof OpcoesDocumento, string, string][] = [
  ["mostrar_bancos", "Coordenadas bancárias", "Os IBAN da empresa no fim das facturas e proformas"],
  ["valor_extenso", "Valor por extenso", "O total escrito por extenso, com o prefixo de cada documento"],
  ["assinaturas", "Linhas de assinatura", "Espaço para a assinatura do cliente e da empresa"],
  ["mostrar_operador", "Operador", "O nome de quem emitiu o documento"],
  ["precos_com_iva", "Preços com IVA incluído (retalho)", "As vendas partem do PVP com IVA da ficha do artigo: 3 × 1 000,00 Kz dá 3 000,00 Kz e o IVA sai do total. Sem esta opção, parte-se do preço sem IVA e podem aparecer diferenças de um cêntimo."],
];

export default function Parametrizacao({ consulta }: { consulta?: string }) {
  const pedida = new URLSearchParams(consulta ?? "").get("vista");
  const vista: Vista = pedida === "venda" || pedida === "impresso" ? pedida : "documentos";
  const p = useConsulta<any>(["parametros"], () => enviar(parametrosObter()));
  return (
    <div class="pagina">
      <CabecalhoPagina titulo="Parametrização de Documentos" subtitulo="Textos, vias, validade e formato de cada documento, contas das formas de pagamento e o que aparece no impresso" />
      <Segmentado<Vista> rotulo="Vista" valor={vista} mudar={(x) => navegar(`/parametrizacao?vista=${x}`, true)}
        opcoes={[{ valor: "documentos", rotulo: "Documentos" }, { valor: "venda", rotulo: "Opções de venda" }, { valor: "impresso", rotulo: "Faturas e recibos" }]} />
      {!p.dados ? <Cartao>{p.erro ? p.erro.message : "A carregar…"}</Cartao>
        : vista === "documentos" ? <Tipos tipos={p.dados.tipos ?? []} />
        : vista === "venda" ? <Modos modos={p.dados.modos ?? []} contas={p.dados.contas ?? []} />
        : <Opcoes opcoes={p.dados.opcoes ?? {}} />}
    </div>
  );
}

function Tipos({ tipos }: { tipos: any[] }) {
  const [editar, setEditar] = useState<TipoForm | null>(null);
  return (
    <Cartao>
      <p class="nota">O comportamento fiscal de cada documento (stock, conta corrente, assinatura e SAF-T) é fixo. Aqui altera-se a designação impressa, o número de vias, a validade, a repetição de linhas, o formato do papel e os textos próprios do documento.</p>
      <div class="tabela-rolo">
        <table class="tabela">
          <thead><tr><th>Código</th><th>Descrição</th><th>Grupo</th><th>Stock</th><th>C. corrente</th><th class="num">Vias</th><th>Validade</th><th>Linhas</th><th>Papel</th><th /></tr></thead>
          <tbody>
            {tipos.map((t) => (
              <tr key={t.codigo}>
                <td><code>{t.codigo}</code></td>
                <td>{t.descricao}{t.texto_rodape && <small class="uma-linha"><br />{t.texto_rodape}</small>}</td>
                <td>{GRUPOS_ROTULO[t.grupo] ?? t.grupo}</td>
                <td>{STOCK_ROTULO[String(t.stock)] ?? "—"}</td>
                <td>{contaCorrente(Number(t.conta_corrente))}</td>
                <td class="num">{t.vias}</td>
                <td>{Number(t.validade_dias) ? contagem(t.validade_dias, "dia") : "—"}</td>
                <td>{Number(t.repetir_linhas) ? <Distintivo>Repete</Distintivo> : <Distintivo tom="marca">Soma</Distintivo>}</td>
                <td>{t.formato}</td>
                <td><Botao tamanho="sm" variante="secundario" onClick={() => setEditar({
                  codigo: t.codigo, descricao: t.descricao ?? "", vias: String(t.vias ?? 1), validade_dias: String(t.validade_dias ?? 0),
                  repetir_linhas: !!Number(t.repetir_linhas), prefixo_extenso: t.prefixo_extenso ?? "", texto_rodape: t.texto_rodape ?? "", formato: t.formato || "A4",
                })}>Editar</Botao></td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {editar && <EditorTipo inicial={editar} fechar={() => setEditar(null)} />}
    </Cartao>
  );
}

function EditorTipo(props: { inicial: TipoForm; fechar: () => void }) {
  const [f, setF] = useState(props.inicial);
  const [ocupado, correr] = useOcupado();
  const mudar = (p: Partial<TipoForm>) => setF((x) => ({ ...x, ...p }));
  const gravar = () =>
    correr(async () => {
      await enviar(parametrosTipoGuardar(pedidoTipo(f)));
      mostrarToast("Documento actualizado.");
      invalidar(["parametros"]);
      invalidar(["tabelas"]);
      props.fechar();
    });
  return (
    <Dialogo titulo={`Documento ${f.codigo}`} fechar={props.fechar} guardar={gravar}>
      <form onSubmit={(e) => { e.preventDefault(); gravar(); }}>
        <Campo rotulo="Descrição (impressa no documento)" id="parame-descricao-impressa-no-document"><input id="parame-descricao-impressa-no-document" autofocus value={f.descricao} onInput={(e) => mudar({ descricao: v(e) })} /></Campo>
        <div class="grelha-2">
          <Campo rotulo="Vias de impressão" id="parame-vias-de-impressao"><input id="parame-vias-de-impressao" type="number" min={1} max={4} value={f.vias} onInput={(e) => mudar({ vias: v(e) })} /></Campo>
          <Campo rotulo="Validade (dias)" dica="0 = sem validade" id="parame-validade-dias"><input id="parame-validade-dias" type="number" min={0} max={3650} value={f.validade_dias} onInput={(e) => mudar({ validade_dias: v(e) })} /></Campo>
        </div>
        <Campo rotulo="Papel (A4)" id="parame-papel-a4">
          <select id="parame-papel-a4" value={f.formato} onChange={(e) => mudar({ formato: v(e) })}><option value="A4">A4</option><option value="A5">A5 (meia folha)</option></select>
        </Campo>
        <label class="campo-linha"><input type="checkbox" checked={f.repetir_linhas} onChange={(e) => mudar({ repetir_linhas: (e.target as HTMLInputElement).checked })} /> Duplicar linha (o mesmo artigo cria uma linha nova; desligado, soma a quantidade)</label>
        <Campo rotulo="Prefixo do valor por extenso" dica="Ex.: «São»" id="parame-prefixo-do-valor-por-extenso"><input id="parame-prefixo-do-valor-por-extenso" placeholder="Valor por extenso" value={f.prefixo_extenso} onInput={(e) => mudar({ prefixo_extenso: v(e) })} /></Campo>
        <Campo rotulo="Texto próprio no rodapé" id="parame-texto-proprio-no-rodape"><input id="parame-texto-proprio-no-rodape" placeholder="Ex.: Preços válidos durante 15 dias." value={f.texto_rodape} onInput={(e) => mudar({ texto_rodape: v(e) })} /></Campo>
        <BotoesDialogo fechar={props.fechar} ocupado={ocupado} />
      </form>
    </Dialogo>
  );
}

function Modos({ modos, contas }: { modos: any[]; contas: any[] }) {
  const guardar = async (m: any, conta_id: number, ativo: boolean) => {
    try {
      await enviar(parametrosModoGuardar(m.codigo, conta_id, ativo));
      mostrarToast(`${m.descricao}: gravado.`);
      invalidar(["parametros"]);
      invalidar(["tabelas"]);
    } catch (e) {
      toastErro(e);
    }
  };
  return (
    <Cartao>
      <p class="nota">Cada forma de pagamento entra numa conta da tesouraria: por exemplo, o numerário no Caixa e o Multicaixa e as transferências no banco. As contas criam-se em Contas e Centros de Custo. A mudança vale para os documentos já emitidos e para os novos.</p>
      <table class="tabela">
        <thead><tr><th>Forma de pagamento</th><th>Conta de destino</th><th>Activa</th></tr></thead>
        <tbody>
          {modos.map((m) => (
            <tr key={m.codigo}>
              <td>{m.descricao}<br /><small><code>{m.codigo}</code></small></td>
              <td>
                <select aria-label={`Conta de ${m.descricao}`} value={m.conta_id} onChange={(e) => guardar(m, Number(v(e)), !!Number(m.ativo))}>
                  {contas.map((c) => <option value={c.id}>{c.descricao}</option>)}
                </select>
              </td>
              <td><input type="checkbox" aria-label={`${m.descricao} activa`} checked={!!Number(m.ativo)} disabled={m.codigo === "NU"}
                onChange={(e) => guardar(m, Number(m.conta_id), (e.target as HTMLInputElement).checked)} /></td>
            </tr>
          ))}
        </tbody>
      </table>
    </Cartao>
  );
}

function Opcoes({ opcoes }: { opcoes: Partial<OpcoesDocumento> }) {
  const ler = (): OpcoesDocumento => ({
    mostrar_bancos: !!opcoes.mostrar_bancos, valor_extenso: !!opcoes.valor_extenso, assinaturas: !!opcoes.assinaturas,
    mostrar_operador: !!opcoes.mostrar_operador, precos_com_iva: !!opcoes.precos_com_iva,
  });
  const [o, setO] = useState<OpcoesDocumento>(ler);
  useEffect(() => setO(ler()), [JSON.stringify(opcoes)]);
  const [ocupado, correr] = useOcupado();
  const gravar = () =>
    correr(async () => {
      await enviar(parametrosOpcoesGuardar(o));
      mostrarToast("Opções gravadas.");
      invalidar(["parametros"]);
      invalidar(["documento"]);
      invalidar(["tabelas"]);
    });
  return (
    <Cartao>
      {OPCOES.map(([k, titulo, texto]) => (
        <label class="campo-linha opcao-impresso">
          <input type="checkbox" checked={o[k]} onChange={(e) => setO({ ...o, [k]: (e.target as HTMLInputElement).checked })} />
          <span><strong>{titulo}</strong><br /><small>{texto}</small></span>
        </label>
      ))}
      <p class="nota">O logótipo, os dados da empresa e o rodapé geral estão em Configurações → Empresa. O papel (A4 ou A5) e o texto de cada documento estão no separador Documentos.</p>
      <div class="linha-botoes"><Botao ocupado={ocupado} onClick={gravar}>Gravar</Botao></div>
    </Cartao>
  );
}

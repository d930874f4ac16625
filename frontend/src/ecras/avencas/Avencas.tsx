// Recurring service contracts: the list, the editor and the billing of the
// periods that are due.
import { useState } from "preact/hooks";
import { avencasApagar, avencasEmitir, avencasGuardar, avencasListar } from "../../chamadas/avencas";
import { enviar } from "../../chamadas/chamada";
import { documentosAuxiliares } from "../../chamadas/documentos";
import { invalidar, useConsulta } from "../../estado/consultas";
import { Botao, useOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { CampoData } from "../../ui/CampoData";
import { Dialogo } from "../../ui/dialogo";
import { CabecalhoPagina, Cartao, CartaoNumero, Distintivo, EstadoVazio } from "../../ui/pagina";
import { SeletorArtigo, SeletorEntidade } from "../../ui/seletores";
import { type Coluna, Tabela } from "../../ui/tabela";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { data, dinheiro, hoje, valorSimples } from "../../util/formatos";
import { type AvencaForm, linhaDeServico, PERIODICIDADES, pedidoAvenca, receitaMensal, rotuloEmitir } from "./avencas";

const v = (e: Event) => (e.target as HTMLInputElement).value;
const rotuloPeriodicidade = (p: string) => PERIODICIDADES.find((x) => x.codigo === p)?.rotulo ?? p;

export default function Avencas() {
  const lista = useConsulta<any[]>(["avencas"], () => enviar(avencasListar()));
  const [desactivadas, setDesactivadas] = useState(false);
  const [editar, setEditar] = useState<AvencaForm | null>(null);
  const [facturar, setFacturar] = useState(false);
  const rows = Array.isArray(lista.dados) ? lista.dados : [];
  const devidas = rows.filter((r) => Number(r.por_facturar));
  const activas = rows.filter((r) => Number(r.ativo) && !Number(r.terminada));
  const vistas = desactivadas ? rows : rows.filter((r) => Number(r.ativo));
  const apagar = async (r: any) => {
    const pergunta = Number(r.emitidas) > 0 ? `Desactivar a avença «${r.descricao}»? As facturas emitidas ficam.` : `Apagar a avença «${r.descricao}»?`;
    if (!confirm(pergunta)) return;
    try {
      const x = await enviar<any>(avencasApagar(r.id));
      mostrarToast(x?.desactivada ? "Avença desactivada." : "Avença apagada.");
      lista.refazer();
    } catch (e) {
      toastErro(e);
    }
  };
  const abrir = (r: any) => setEditar({
    id: r.id, entidade: { id: r.entidade_id, nome: r.cliente, nif: r.cliente_nif } as any, descricao: r.descricao ?? "", periodicidade: r.periodicidade,
    proxima: r.proxima ?? "", fim: r.fim ?? "", prazo: r.prazo ?? "", observacoes: r.observacoes ?? "", ativo: r.ativo,
    linhas: (r.linhas ?? []).map((l: any) => ({
      artigo_id: l.artigo_id, artigo: l.artigo ?? "", referencia: l.referencia ?? "", descricao: l.descricao ?? "", quantidade: String(l.quantidade ?? 1),
      preco: l.preco != null ? valorSimples(Number(l.preco)) : "", desconto: String(l.desconto ?? 0),
    })),
  });
  const colunas: Coluna<any>[] = [
    { id: "cliente", titulo: "Cliente", celula: (r) => <>{r.cliente}<br /><small><code>{r.cliente_nif}</code></small></> },
    { id: "descricao", titulo: "Avença", celula: (r) => <>{r.descricao}<br /><small>{(r.linhas ?? []).map((l: any) => l.artigo).join(", ")}</small></> },
    { id: "periodicidade", titulo: "Periodicidade", valor: (r) => rotuloPeriodicidade(r.periodicidade) },
    { id: "proxima", titulo: "Próxima factura", celula: (r) => (Number(r.terminada) ? <Distintivo>Terminada</Distintivo> : (
      <><span style={Number(r.por_facturar) ? { color: "var(--destaque)" } : undefined}>{Number(r.por_facturar) ? "● " : ""}{data(r.proxima)}</span><br /><small>{r.periodo}</small></>
    )) },
    { id: "valor", titulo: "Valor (c/ IVA)", num: true, valor: (r) => Number(r.valor), celula: (r) => dinheiro(Number(r.valor)) },
    { id: "ultimo_documento", titulo: "Última", celula: (r) => r.ultimo_documento || "—" },
    { id: "accoes", titulo: "", cabecalho: <span />, celula: (r) => <>
      <Botao tamanho="sm" variante="secundario" onClick={() => abrir(r)}>Alterar</Botao>
      {Number(r.ativo) > 0 && <Botao tamanho="sm" variante="fantasma" onClick={() => apagar(r)}>Apagar / desactivar</Botao>}
    </> },
  ];
  return (
    <div class="pagina">
      <CabecalhoPagina titulo="Avenças" subtitulo="Serviços facturados todos os meses, trimestres ou anos (contabilidade, segurança, limpeza, manutenção, mensalidades)"
        accoes={<>
          <Botao variante="secundario" disabled={!devidas.length} onClick={() => setFacturar(true)}>Facturar{devidas.length ? ` (${devidas.length})` : ""}</Botao>
          <Botao onClick={() => setEditar({ entidade: null, descricao: "", periodicidade: "MENSAL", proxima: hoje(), fim: "", prazo: "", observacoes: "", ativo: 1, linhas: [] })}>Nova avença</Botao>
        </>} />
      <div class="grelha-numeros">
        <CartaoNumero rotulo="Avenças activas" valor={activas.length} />
        <CartaoNumero rotulo="Por facturar hoje" valor={devidas.length} tom={devidas.length ? "destaque" : "marca"} />
        <CartaoNumero rotulo="Receita recorrente (por mês, com IVA)" valor={<span data-receita>{dinheiro(receitaMensal(rows))}</span>} />
      </div>
      <Cartao>
        <div class="cab-pagina"><h2>Contratos</h2>
          <label class="campo-linha"><input type="checkbox" checked={desactivadas} onChange={(e) => setDesactivadas((e.target as HTMLInputElement).checked)} /> Mostrar desactivadas</label>
        </div>
        {lista.dados && !vistas.length ? (
          <EstadoVazio titulo="Ainda não há avenças" texto="Crie uma avença para cada cliente com serviço contínuo: o Mercalo lembra-o no painel quando chega a altura de facturar." />
        ) : (
          <div class="tabela-rolo">
            <Tabela colunas={colunas} linhas={vistas} chave={(r) => r.id} classe={(r) => (Number(r.ativo) ? "" : "esbatida")} longa />
          </div>
        )}
      </Cartao>
      {editar && <Editor inicial={editar} fechar={() => setEditar(null)} gravado={() => { setEditar(null); lista.refazer(); }} />}
      {facturar && <Facturar devidas={devidas} fechar={() => setFacturar(false)} />}
    </div>
  );
}

function Editor(props: { inicial: AvencaForm; fechar: () => void; gravado: () => void }) {
  const [f, setF] = useState(props.inicial);
  const [ocupado, correr] = useOcupado();
  const aux = useConsulta<any>(["doc-auxiliares"], () => enviar(documentosAuxiliares()), { frescoMs: 300_000 });
  const mudar = (p: Partial<AvencaForm>) => setF((x) => ({ ...x, ...p }));
  const mudarLinha = (i: number, p: any) => mudar({ linhas: f.linhas.map((l, k) => (k === i ? { ...l, ...p } : l)) });
  const gravar = () => {
    if (!f.entidade) return mostrarToast("Escolha o cliente.", "erro");
    correr(async () => {
      await enviar(avencasGuardar(pedidoAvenca(f)));
      mostrarToast("Avença guardada.");
      props.gravado();
    });
  };
  return (
    <Dialogo titulo={f.id ? `Avença — ${props.inicial.descricao}` : "Nova avença"} fechar={props.fechar} largura={820} guardar={gravar}>
      <form onSubmit={(e) => { e.preventDefault(); gravar(); }}>
        <SeletorEntidade tipo="C" valor={f.entidade as any} mudar={(e) => mudar({ entidade: e })} />
        <Campo rotulo="Descrição" dica="Ex.: Contabilidade mensal, Segurança do armazém" id="avenca-descricao"><input id="avenca-descricao" value={f.descricao} onInput={(e) => mudar({ descricao: v(e) })} /></Campo>
        <div class="doc-campos">
          <Campo rotulo="Periodicidade" id="avenca-periodicidade">
            <select id="avenca-periodicidade" value={f.periodicidade} onChange={(e) => mudar({ periodicidade: v(e) })}>{PERIODICIDADES.map((p) => <option value={p.codigo}>{p.rotulo}</option>)}</select>
          </Campo>
          <Campo rotulo="Prazo de pagamento" id="avenca-prazo-de-pagamento">
            <select id="avenca-prazo-de-pagamento" value={f.prazo} onChange={(e) => mudar({ prazo: v(e) })}>
              <option value="">O do cliente</option>{(aux.dados?.prazos ?? []).map((p: any) => <option value={p.codigo}>{p.descricao}</option>)}
            </select>
          </Campo>
          <Campo rotulo="Próxima factura" dica="Data a partir da qual se factura o próximo período" id="avenca-proxima-factura"><CampoData id="avenca-proxima-factura" value={f.proxima} onChange={(e) => mudar({ proxima: e.target.value })} /></Campo>
          <Campo rotulo="Termina em" dica="Vazio = sem fim" id="avenca-termina-em"><CampoData id="avenca-termina-em" value={f.fim} onChange={(e) => mudar({ fim: e.target.value })} /></Campo>
        </div>
        <Campo rotulo="Observações na factura" dica="{periodo} = período facturado (ex.: Novembro 2026)" id="avenca-observacoes-na-factura">
          <input id="avenca-observacoes-na-factura" placeholder="Avença: … — {periodo}" value={f.observacoes} onInput={(e) => mudar({ observacoes: v(e) })} />
        </Campo>
        <fieldset class="cartao">
          <legend>Serviços facturados em cada período</legend>
          {f.linhas.map((l, i) => (
            <div class="doc-campos avenca-linha">
              <input aria-label="Descrição do serviço" title={`${l.referencia} ${l.artigo}`} value={l.descricao} onInput={(e) => mudarLinha(i, { descricao: v(e) })} />
              <input aria-label="Quantidade" inputMode="decimal" value={l.quantidade} onInput={(e) => mudarLinha(i, { quantidade: v(e) })} />
              <input aria-label="Preço" placeholder="Preço do artigo" title="Preço sem IVA (vazio = o do artigo)" inputMode="decimal" value={l.preco} onInput={(e) => mudarLinha(i, { preco: v(e) })} />
              <input aria-label="Desconto %" title="Desconto %" inputMode="decimal" value={l.desconto} onInput={(e) => mudarLinha(i, { desconto: v(e) })} />
              <Botao tamanho="sm" variante="fantasma" onClick={() => mudar({ linhas: f.linhas.filter((_, k) => k !== i) })}>Retirar</Botao>
            </div>
          ))}
          {f.linhas.length > 0 && <p class="nota">Quantidade · preço sem IVA (vazio = o do artigo) · desconto %. Na descrição, {"{periodo}"} é o período facturado.</p>}
          <SeletorArtigo placeholder="Juntar serviço (pesquisar artigo)…" escolher={(a) => mudar({ linhas: [...f.linhas, linhaDeServico(a)] })} />
        </fieldset>
        <div class="linha-botoes">
          <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
          <Botao type="submit" ocupado={ocupado}>Guardar</Botao>
        </div>
      </form>
    </Dialogo>
  );
}

function Facturar(props: { devidas: any[]; fechar: () => void }) {
  const [ticados, setTicados] = useState<number[]>(() => props.devidas.map((r) => Number(r.id)));
  const [resultado, setResultado] = useState<any>(null);
  const [ocupado, correr] = useOcupado();
  const emitir = () =>
    correr(async () => {
      const r = await enviar<any>(avencasEmitir(ticados));
      const n = (r?.emitidos ?? []).length;
      const e = (r?.erros ?? []).length;
      if (n) mostrarToast(`${n} ${n === 1 ? "factura emitida" : "facturas emitidas"}.`);
      if (e) mostrarToast(`${e} ${e === 1 ? "avença não foi facturada" : "avenças não foram facturadas"}.`, "erro");
      invalidar(["avencas"]);
      invalidar(["dashboard"]);
      setResultado(r);
    });
  return (
    <Dialogo titulo="Facturar avenças" fechar={props.fechar} largura={620}>
      {resultado ? (
        <>
          {(resultado.emitidos ?? []).map((x: any) => <p class="ok"><strong>{x.numero}</strong> · {x.avenca} · {x.periodo} <span class="num">{dinheiro(Number(x.total))}</span></p>)}
          {(resultado.erros ?? []).map((x: any) => <p class="campo-msg erro">{x.avenca} · {x.periodo}: {x.erro}</p>)}
          <div class="linha-botoes"><Botao onClick={props.fechar}>Fechar</Botao></div>
        </>
      ) : (
        <>
          <p>Sai uma factura (FT) por período chegado, com a data de hoje e o período na descrição. Os períodos em atraso saem todos, um a um.</p>
          {props.devidas.map((r) => (
            <label class="campo-linha">
              <input type="checkbox" checked={ticados.includes(Number(r.id))}
                onChange={(e) => setTicados((e.target as HTMLInputElement).checked ? [...ticados, Number(r.id)] : ticados.filter((x) => x !== Number(r.id)))} />
              <span>{r.cliente} — {r.descricao} · a partir de {r.periodo}</span>
              <span class="num">{dinheiro(Number(r.valor))}</span>
            </label>
          ))}
          <div class="linha-botoes">
            <Botao variante="secundario" onClick={props.fechar}>Cancelar</Botao>
            <Botao ocupado={ocupado} disabled={!ticados.length} onClick={emitir}>{rotuloEmitir(ticados.length)}</Botao>
          </div>
        </>
      )}
    </Dialogo>
  );
}

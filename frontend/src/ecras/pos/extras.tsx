// Further dialogs of the point of sale: the unknown code, the customer's
// data, the pro-formas to invoice and the batch picker.
import { useState } from "preact/hooks";
import { useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { navegar } from "../../shell/navegacao";
import { chamar } from "../../transporte/chamar";
import { useAtrasado } from "../../util/atraso";
import { Botao } from "../../ui/botao";
import { Dialogo } from "../../ui/dialogo";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { classeDoCodigo, digitoCerto } from "../../util/codigos";
import { data, dinheiro, hoje, quantidade } from "../../util/formatos";
import type { Artigo, Linha } from "../../pos/venda";

const valorCampo = (e: Event) => (e.target as HTMLInputElement).value;

export function CodigoDesconhecido(props: { codigo: string; juntar: (a: Artigo, q: number) => void; fechar: () => void }) {
  const [q, setQ] = useState("");
  const [artigo, setArtigo] = useState<Artigo | null>(null);
  const [unidades, setUnidades] = useState("1");
  const [nome, setNome] = useState("");
  const lista = useConsulta<Artigo[]>(["pos-desconhecido", q], () => chamar("artigos.listar", { q, limite: 20 }), { activa: !!q.trim() && !artigo });
  const errado = digitoCerto(props.codigo) === false;
  const juntar = async () => {
    if (!artigo) return;
    const n = Number(unidades.replace(",", "."));
    try {
      await chamar("artigos.associarCodigo", { artigo_id: artigo.id, codigo: props.codigo, quantidade: Number.isFinite(n) && n > 0 ? n : 1, descricao: nome.trim() || null });
      mostrarToast(`Código ${props.codigo} juntado a «${artigo.descricao}».`);
      const a = await chamar<any>("artigos.codigo", { codigo: props.codigo });
      props.juntar(a ?? artigo, a?.quantidade_lida ?? 1);
    } catch (e) {
      toastErro(e);
    }
  };
  return (
    <Dialogo titulo="Código desconhecido" fechar={props.fechar} largura={520}>
      <p><strong>{props.codigo}</strong> · {classeDoCodigo(props.codigo)}{errado ? " · o último algarismo não bate: pode ter sido mal lido, leia outra vez" : ""}</p>
      {tem("artigos.editar") ? (
        <>
          <p>Nenhum artigo tem este código. Se for outra embalagem ou outro código de um artigo que já existe, junte-o: a partir daí o leitor reconhece-o.</p>
          {artigo ? (
            <p><strong>{artigo.descricao}</strong> <Botao tamanho="sm" variante="fantasma" onClick={() => setArtigo(null)}>Trocar</Botao></p>
          ) : (
            <>
              <input aria-label="Artigo" placeholder="Escolher o artigo a que pertence…" value={q} onInput={(e) => setQ(valorCampo(e))} />
              <ul class="pos-lista">{(lista.dados ?? []).map((a) => <li><button type="button" onClick={() => setArtigo(a)}>{a.descricao} <small>{a.referencia}</small></button></li>)}</ul>
            </>
          )}
          <div class="campo"><label for="cd-unid">Unidades que este código vende</label><input id="cd-unid" value={unidades} onInput={(e) => setUnidades(valorCampo(e))} /><p class="campo-msg dica">Ex.: 12 numa caixa de 12</p></div>
          <div class="campo"><label for="cd-nome">Nome da embalagem (opcional)</label><input id="cd-nome" maxLength={60} placeholder="Caixa de 12" value={nome} onInput={(e) => setNome(valorCampo(e))} /></div>
        </>
      ) : <p>Nenhum artigo tem este código. Peça a quem gere os artigos para o juntar ao artigo certo.</p>}
      <div class="linha-botoes">
        {tem("artigos.criar") && <Botao variante="secundario" onClick={() => navegar(`/artigos?novo=${encodeURIComponent(props.codigo)}`)}>Criar artigo novo</Botao>}
        <Botao variante="secundario" onClick={props.fechar}>Fechar</Botao>
        {tem("artigos.editar") && <Botao disabled={!artigo} onClick={juntar}>Juntar ao artigo</Botao>}
      </div>
    </Dialogo>
  );
}

/** "Alterar dados do cliente": the whole record back to entidades.guardar. */
export function Proformas(props: { abrir: (id: number) => void; fechar: () => void }) {
  const [q, setQ] = useState("");
  const qd = useAtrasado(q, 250);
  const lista = useConsulta<any[]>(["pos-proformas", qd], () => chamar("documentos.listar", { classe: "PROFORMA", estado: "N", q: qd, limite: 100 }));
  const docs = Array.isArray(lista.dados) ? lista.dados : [];
  return (
    <Dialogo titulo="Notas e proformas por facturar" fechar={props.fechar} largura={560}>
      <input aria-label="Pesquisar proformas" placeholder="Pesquisar por número ou cliente…" value={q} onInput={(e) => setQ(valorCampo(e))} />
      {lista.dados && !docs.length && <p>Não há proformas ou orçamentos por facturar.</p>}
      <ul class="pos-lista">
        {docs.map((d) => (
          <li><button type="button" onClick={() => props.abrir(d.id)}><strong>{d.numero_doc}</strong> <small>{d.entidade_nome} · {data(d.data_emissao)}</small></button><span>{dinheiro(d.total)}</span></li>
        ))}
      </ul>
    </Dialogo>
  );
}

export function EscolherLote(props: { linha: Linha; armazem: number; escolher: (lote: string | null) => void; fechar: () => void }) {
  const lotes = useConsulta<any[]>(["pos-lotes", props.linha.artigo.id, props.armazem], () =>
    chamar("lotes.listar", { artigo_id: props.linha.artigo.id, armazem_id: props.armazem }),
  );
  const hojeTexto = hoje();
  const aviso = Number(props.linha.artigo.aviso_validade_dias) || 0;
  const lista = Array.isArray(lotes.dados) ? lotes.dados : [];
  return (
    <Dialogo titulo={`Lote · ${props.linha.descricao || props.linha.artigo.descricao}`} fechar={props.fechar} largura={480}>
      <ul class="pos-lista">
        <li><button type="button" onClick={() => props.escolher(null)}><strong>Automático</strong> <small>Sai primeiro o lote com a validade mais próxima</small></button></li>
        {lista.map((l) => {
          const expirado = !!l.validade && String(l.validade).slice(0, 10) < hojeTexto;
          const dias = l.validade ? Math.round((Date.parse(String(l.validade).slice(0, 10)) - Date.parse(hojeTexto)) / 86_400_000) : null;
          const pouco = Number(l.quantidade) < props.linha.quantidade;
          return (
            <li>
              <button type="button" disabled={expirado} onClick={() => props.escolher(l.lote)}>
                <strong>Lote {l.lote}</strong>{" "}
                <small class={dias !== null && !expirado && dias <= aviso ? "destaque" : ""}>
                  {l.validade ? `Validade ${data(l.validade)}${expirado ? " · expirado" : ` · ${dias} dia(s)`}` : "Sem validade"}
                </small>
              </button>
              <span class={pouco ? "perigo" : ""}>{quantidade(Number(l.quantidade))} {props.linha.artigo.unidade || "un"}{pouco ? " menos do que a linha" : ""}</span>
            </li>
          );
        })}
      </ul>
      {lotes.dados && !lista.length && <p>Sem lotes com stock neste armazém.</p>}
    </Dialogo>
  );
}

export const LINHAS_TECLADO_ECRA = ["1234567890", "QWERTYUIOP", "ASDFGHJKLÇ", "ZXCVBNM-*."];

/** The code text after one key of the on-screen keyboard ("Limpar", "Espaço", "⌫" or a character). */
export function teclaNoCodigo(texto: string, tecla: string): string {
  if (tecla === "Limpar") return "";
  if (tecla === "Espaço") return texto + " ";
  if (tecla === "⌫") return texto.slice(0, -1);
  return texto + tecla;
}

/** The on-screen keyboard of touch terminals: writes into the code field; "Adicionar" reads it. */
export function TecladoEcra(props: { tecla: (t: string) => void; adicionar: () => void; fechar: () => void }) {
  // Pressing a key never takes the focus from the code field.
  const sem = (e: MouseEvent) => e.preventDefault();
  return (
    <div class="pos-teclado-ecra" role="group" aria-label="Teclado no ecrã">
      {LINHAS_TECLADO_ECRA.map((linha) => (
        <div class="pos-teclado-linha">
          {[...linha].map((c) => <button type="button" onMouseDown={sem} onClick={() => props.tecla(c)}>{c}</button>)}
        </div>
      ))}
      <div class="pos-teclado-linha">
        <button type="button" onMouseDown={sem} onClick={() => props.tecla("Limpar")}>Limpar</button>
        <button type="button" class="largo" onMouseDown={sem} onClick={() => props.tecla("Espaço")}>Espaço</button>
        <button type="button" onMouseDown={sem} aria-label="Apagar o último carácter" onClick={() => props.tecla("⌫")}>⌫</button>
        <button type="button" class="btn-primario" onMouseDown={sem} onClick={props.adicionar}>Adicionar</button>
        <button type="button" onMouseDown={sem} title="Fechar o teclado" aria-label="Fechar o teclado" onClick={props.fechar}>×</button>
      </div>
    </div>
  );
}

// The document series: default series, validity, manual series and blocking.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { seriesEliminar, seriesEstado, seriesGuardar, seriesListar } from "../../chamadas/documentos";
import { useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { useTabelas } from "../../estado/tabelas";
import { Botao, useOcupado } from "../../ui/botao";
import { CampoData } from "../../ui/CampoData";
import { Campo } from "../../ui/campos";
import { Dialogo, BotoesDialogo } from "../../ui/dialogo";
import { MenuSuspenso } from "../../ui/menu_suspenso";
import { CabecalhoPagina, Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { data } from "../../util/formatos";
import { marcarManual, novaSerie, pedidoSerie, type SerieForm } from "./definicoes";

const v = (e: Event) => (e.target as HTMLInputElement).value;
const marcado = (e: Event) => (e.target as HTMLInputElement).checked;

export default function Series() {
  const tabelas = useTabelas();
  const [tipo, setTipo] = useState("");
  const [editar, setEditar] = useState<SerieForm | null>(null);
  const lista = useConsulta<any[]>(["series", tipo], () => enviar(seriesListar(tipo || undefined)));
  const gere = tem("sistema.series");
  const tipos: any[] = tabelas.dados?.tipos_documento ?? [];
  const series = Array.isArray(lista.dados) ? lista.dados : [];
  const accao = async (c: Parameters<typeof enviar>[0], ok?: string) => {
    try {
      await enviar(c);
      if (ok) mostrarToast(ok);
      lista.refazer();
    } catch (e) {
      toastErro(e);
    }
  };
  const validade = (s: any) => (!s.data_inicio && !s.data_fim ? "—" : `${s.data_inicio ? data(s.data_inicio) : "—"} a ${s.data_fim ? data(s.data_fim) : "—"}`);
  return (
    <div class="pagina">
      <CabecalhoPagina titulo="Séries de Documentos" subtitulo="Numeração por tipo de documento: série por defeito, período de validade, séries manuais e bloqueio"
        accoes={gere && <Botao onClick={() => setEditar(novaSerie(tipo))}>Nova série</Botao>} />
      <div class="filtros">
        <select aria-label="Tipo de documento" value={tipo} onChange={(e) => setTipo(v(e))}>
          <option value="">Todos os tipos de documento</option>
          {tipos.map((t) => <option value={t.codigo}>{t.codigo} — {t.descricao}</option>)}
        </select>
        <p class="nota">Sem série por defeito, cada posto usa a série automática do ano (ex.: {new Date().getFullYear()}). As séries manuais servem para recuperar documentos emitidos à mão.</p>
      </div>
      <Cartao>
        <table class="tabela">
          <thead><tr><th>Documento</th><th>Série</th><th>Descrição</th><th>Validade</th><th>Posto</th><th class="num">Último n.º</th><th>Último documento</th><th>Estado</th><th>Acções</th></tr></thead>
          <tbody>
            {series.map((s: any) => (
              <tr key={s.id} style={{ opacity: Number(s.ativa) ? 1 : 0.55, cursor: gere ? "pointer" : undefined }}
                onClick={() => gere && setEditar({ ...s, descricao: s.descricao ?? "", data_inicio: s.data_inicio ?? "", data_fim: s.data_fim ?? "" })}>
                <td><code>{s.tipo_codigo}</code> {s.tipo_desc}</td>
                <td><code>{s.serie}</code></td>
                <td>{s.descricao || "—"}</td>
                <td>{validade(s)}</td>
                <td>{s.posto || "Todos"}</td>
                <td class="num">{s.ultimo_numero}</td>
                <td>{data(s.data_ultimo)}</td>
                <td>
                  {Number(s.padrao) > 0 && <Distintivo tom="marca">Por defeito</Distintivo>}
                  {Number(s.manual) > 0 && <Distintivo tom="destaque">Manual</Distintivo>}
                  {!Number(s.ativa) && <Distintivo tom="perigo">Bloqueada</Distintivo>}
                </td>
                <td onClick={(e) => e.stopPropagation()}>
                  {gere && (
                    <MenuSuspenso titulo={`Série ${s.serie}`} itens={[
                      ...(!Number(s.padrao) && !Number(s.manual) ? [{ texto: "Definir como série por defeito", accao: () => accao(seriesEstado(s.id, { padrao: true })) }] : []),
                      { texto: Number(s.ativa) ? "Bloquear série" : "Desbloquear série", accao: () => accao(seriesEstado(s.id, { ativa: !Number(s.ativa) })) },
                      ...(Number(s.documentos) === 0
                        ? [{ texto: "Eliminar (só séries sem documentos)", perigo: true, accao: () => accao(seriesEliminar(s.id), `Série ${s.serie} eliminada.`) }]
                        : []),
                    ]} botao={<Botao tamanho="sm" variante="secundario" aria-haspopup="menu" aria-label={`Acções da série ${s.serie}`}>Acções ▾</Botao>} />
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </Cartao>
      {editar && <EditorSerie inicial={editar} tipos={tipos} postos={tabelas.dados?.postos ?? []} fechar={() => setEditar(null)} gravado={() => { setEditar(null); lista.refazer(); }} />}
    </div>
  );
}

function EditorSerie(props: { inicial: SerieForm; tipos: any[]; postos: any[]; fechar: () => void; gravado: () => void }) {
  const [f, setF] = useState<SerieForm>(props.inicial);
  const [ocupado, correr] = useOcupado();
  const mudar = (p: Partial<SerieForm>) => setF((x) => ({ ...x, ...p }));
  const usada = Number(f.ultimo_numero) > 0;
  const gravar = () =>
    correr(async () => {
      await enviar(seriesGuardar(pedidoSerie(f)));
      mostrarToast("Série guardada.");
      props.gravado();
    });
  return (
    <Dialogo titulo={f.id ? `Série ${props.inicial.serie}` : "Nova série"} fechar={props.fechar} guardar={gravar}>
      <form onSubmit={(e) => { e.preventDefault(); gravar(); }}>
        <Campo rotulo="Documento" id="series-documento">
          <select id="series-documento" value={f.tipo_codigo} disabled={usada} onChange={(e) => mudar({ tipo_codigo: v(e) })}>
            {props.tipos.map((t) => <option value={t.codigo}>{t.codigo} — {t.descricao}</option>)}
          </select>
        </Campo>
        <Campo rotulo="Série *" dica="Letras, números e hífen (ex.: A2026, LJ2)" id="series-serie">
          <input id="series-serie" class="mono" value={f.serie} disabled={usada} onInput={(e) => mudar({ serie: v(e).toUpperCase() })} />
        </Campo>
        <Campo rotulo="Descrição da série *" id="series-descricao-da-serie"><input id="series-descricao-da-serie" value={f.descricao} onInput={(e) => mudar({ descricao: v(e) })} /></Campo>
        <div class="grelha-2">
          <Campo rotulo="Data inicial" id="series-data-inicial"><CampoData id="series-data-inicial" value={f.data_inicio} onChange={(e) => mudar({ data_inicio: e.target.value })} /></Campo>
          <Campo rotulo="Data final" id="series-data-final"><CampoData id="series-data-final" value={f.data_fim} onChange={(e) => mudar({ data_fim: e.target.value })} /></Campo>
        </div>
        {props.postos.length > 1 && (
          <Campo rotulo="Posto" id="series-posto">
            <select id="series-posto" value={f.posto_id ?? ""} onChange={(e) => mudar({ posto_id: Number(v(e)) || null })}>
              <option value="">Todos os postos</option>
              {props.postos.map((p) => <option value={p.id}>{p.descricao}</option>)}
            </select>
          </Campo>
        )}
        <label class="campo-linha"><input type="checkbox" checked={!!Number(f.padrao)} disabled={!!Number(f.manual)} onChange={(e) => mudar({ padrao: marcado(e) ? 1 : 0 })} /> Definir como série por defeito</label>
        <label class="campo-linha"><input type="checkbox" checked={!!Number(f.manual)} onChange={(e) => setF((x) => marcarManual(x, marcado(e)))} /> Série de documentos manuais <small>(recuperação de documentos emitidos à mão)</small></label>
        {f.id && <label class="campo-linha"><input type="checkbox" checked={!!Number(f.ativa)} onChange={(e) => mudar({ ativa: marcado(e) ? 1 : 0 })} /> Série activa</label>}
        <BotoesDialogo fechar={props.fechar} ocupado={ocupado} />
      </form>
    </Dialogo>
  );
}

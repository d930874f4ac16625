// /oficina/viaturas: the customers' vehicles, searched and edited, each opening a new service order.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import * as ch from "../../chamadas/oficina";
import { useConsulta } from "../../estado/consultas";
import { navegar } from "../../shell/navegacao";
import { Botao } from "../../ui/botao";
import { CabecalhoPagina, Distintivo, EstadoVazio } from "../../ui/pagina";
import { useListaLonga } from "../../ui/lista_longa";
import { teclaNaLinha } from "../../ui/tabela";
import { useAtrasado } from "../../ui/seletores";
import { numero } from "../../util/formatos";
import { DialogoViatura } from "./DialogoViatura";

export default function Viaturas() {
  const [q, setQ] = useState("");
  const atrasado = useAtrasado(q.trim());
  const [aberta, setAberta] = useState<any | undefined>(undefined);
  const { dados } = useConsulta<any[]>(["oficina", "viaturas", atrasado], () => enviar(ch.viaturas(atrasado)));
  const lista = dados ?? [];
  const longa = useListaLonga(lista, (v) => v.id);
  return (
    <div class="painel">
      <CabecalhoPagina titulo="Viaturas" subtitulo="Registo de viaturas dos clientes da oficina" accoes={<Botao onClick={() => setAberta(null)}>Nova viatura</Botao>} />
      <div class="barra-filtros">
        <input type="search" aria-label="Procurar viaturas" placeholder="Matrícula, marca, modelo, chassi ou cliente…" value={q} autoFocus onInput={(e) => setQ((e.target as HTMLInputElement).value)} />
      </div>
      {dados && lista.length === 0 ? <EstadoVazio titulo="Sem viaturas" texto="Registe a viatura do cliente para abrir ordens de serviço." /> : (
        <div class="rolar-x"><table class="tabela">
          <thead><tr><th>Matrícula</th><th>Marca / Modelo</th><th>Cor</th><th>Ano</th><th>Cliente</th><th class="num">Km</th><th>Ordens</th><th /></tr></thead>
          {longa.corpo(8, longa.desenhar((v, i) => (
              <tr class="clicavel" tabIndex={0} onClick={() => setAberta(v)} onKeyDown={(e) => teclaNaLinha(e, () => setAberta(v), longa.mover(i))}>
                <td><strong>{v.matricula || "\u2014"}</strong></td><td>{[v.marca, v.modelo].filter(Boolean).join(" ")}</td><td>{v.cor}</td><td>{v.ano}</td>
                <td>{v.cliente}</td><td class="num">{numero(v.km ?? 0, 0)}</td>
                <td>{v.ordens > 0 ? <Distintivo tom="marca">{v.ordens}</Distintivo> : "\u2014"}</td>
                <td><button type="button" class="btn btn-fantasma btn-sm" onClick={(e) => { e.stopPropagation(); navegar(`/oficina/ordens?nova=${v.id}`); }}>Nova ordem de serviço</button></td>
              </tr>
            )))}
        </table></div>
      )}
      {aberta !== undefined && <DialogoViatura viatura={aberta} fechar={() => setAberta(undefined)} />}
    </div>
  );
}

// Tab "Registo de acessos": sign-in events by period, user and event.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { acessosListar, utilizadoresListar } from "../../chamadas/utilizadores";
import { useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { Campo } from "../../ui/campos";
import { CampoData } from "../../ui/CampoData";
import { Distintivo, EstadoVazio } from "../../ui/pagina";
import { contagem, dataHora, hoje } from "../../util/formatos";
import { EVENTOS, diasAntes, evento } from "./registos";

export default function AbaAcessos() {
  const [f, setF] = useState(() => ({ de: diasAntes(new Date(), 6), ate: hoje(), utilizador_id: null as number | null, evento: null as string | null }));
  const gere = tem("sistema.utilizadores");
  const us = useConsulta<any[]>(["utilizadores.listar"], () => enviar(utilizadoresListar()), { activa: gere });
  const r = useConsulta<any[]>(["acessos.listar", f], () => enviar(acessosListar(f)));
  const linhas = r.dados ?? [];
  const falhas = linhas.filter((l) => l.evento === "FALHA").length;
  return (
    <>
      <div class="filtros">
        <Campo rotulo="De" id="ac-de"><CampoData id="ac-de" value={f.de} onChange={(e) => e.target.value && setF({ ...f, de: e.target.value })} /></Campo>
        <Campo rotulo="até" id="ac-ate"><CampoData id="ac-ate" value={f.ate} onChange={(e) => e.target.value && setF({ ...f, ate: e.target.value })} /></Campo>
        {gere && (
          <Campo rotulo="Utilizador" id="ac-ut">
            <select id="ac-ut" value={f.utilizador_id ?? ""} onChange={(e) => { const v = (e.target as HTMLSelectElement).value; setF({ ...f, utilizador_id: v ? Number(v) : null }); }}>
              <option value="">Todos os utilizadores</option>
              {(us.dados ?? []).map((u) => <option value={u.id}>{u.nome || u.login}</option>)}
            </select>
          </Campo>
        )}
        <Campo rotulo="Evento" id="ac-ev">
          <select id="ac-ev" value={f.evento ?? ""} onChange={(e) => setF({ ...f, evento: (e.target as HTMLSelectElement).value || null })}>
            <option value="">Todos os eventos</option>
            {EVENTOS.map(([c, rotulo]) => <option value={c}>{rotulo}</option>)}
          </select>
        </Campo>
      </div>
      {r.erro && <p class="campo-msg erro" role="alert">{r.erro.message}</p>}
      <p>{contagem(linhas.length, "registo")}{falhas > 0 && <span class="texto-perigo"> · {contagem(falhas, "tentativa falhada", "tentativas falhadas")}</span>}</p>
      {r.dados && !linhas.length ? <EstadoVazio titulo="Sem registos no período" /> : (
        <div class="tabela-larga">
        <table class="tabela compacta">
          <thead><tr><th>Data e hora</th><th>Utilizador</th><th>Evento</th><th>Posto</th><th>Detalhe</th></tr></thead>
          <tbody>
            {linhas.map((l) => {
              const e = evento(l.evento);
              return (
                <tr key={l.id}>
                  <td>{dataHora(String(l.data_hora).replace(" ", "T"))}</td>
                  <td>{l.utilizador || "desconhecido"}</td>
                  <td><Distintivo tom={e.tom}>{e.rotulo}</Distintivo></td>
                  <td>{l.posto || "—"}</td>
                  <td>{l.detalhe || "—"}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
        </div>
      )}
    </>
  );
}

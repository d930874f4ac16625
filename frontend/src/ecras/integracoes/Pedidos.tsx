// "Registo de pedidos": the API's recent requests, by key, errors only.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { apiPedidos } from "../../chamadas/integracoes";
import { useConsulta } from "../../estado/consultas";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Cartao, Distintivo } from "../../ui/pagina";
import { dataHora } from "../../util/formatos";

const tomResposta = (c: number) => (c < 300 ? "ok" : c === 429 || c < 500 ? "destaque" : "perigo");

export default function Pedidos({ chaves }: { chaves: any[] }) {
  const [chave, setChave] = useState<number | null>(null);
  const [erros, setErros] = useState(false);
  const p = useConsulta<any[]>(["api.pedidos", chave, erros], () => enviar(apiPedidos(chave, erros)), { intervaloMs: 15_000 });
  const linhas = p.dados ?? [];
  return (
    <Cartao>
      <h2>Registo de pedidos</h2>
      <div class="filtros">
        <Campo rotulo="Chave" id="pd-chave">
          <select id="pd-chave" value={chave ?? ""} onChange={(e) => { const v = (e.target as HTMLSelectElement).value; setChave(v ? Number(v) : null); }}>
            <option value="">Todas as chaves</option>
            {chaves.map((k) => <option value={k.id}>{k.nome} ({k.prefixo}…)</option>)}
          </select>
        </Campo>
        <label class="verificar"><input type="checkbox" checked={erros} onChange={(e) => setErros((e.target as HTMLInputElement).checked)} /><span>Só erros</span></label>
        <Botao variante="secundario" tamanho="sm" ocupado={p.aCarregar} onClick={() => p.refazer()}>Actualizar</Botao>
      </div>
      {!linhas.length ? <p class="nota">{p.dados ? "Sem pedidos registados." : "A carregar…"}</p> : (
        <div class="tabela-larga">
          <table class="tabela compacta">
            <thead><tr><th title="Número do pedido (cabeçalho X-Mercalo-Pedido na resposta)">N.º</th><th>Data e hora</th><th>Chave</th><th>IP</th><th>Pedido</th><th>Resposta</th><th class="num">ms</th><th>Erro</th></tr></thead>
            <tbody>
              {linhas.map((l) => (
                <tr key={l.id}>
                  <td>{l.id}</td>
                  <td>{dataHora(String(l.data_hora).replace(" ", "T"))}</td>
                  <td>{l.chave || "—"}</td>
                  <td>{l.ip}</td>
                  <td><strong>{l.metodo}</strong> {l.caminho}</td>
                  <td><Distintivo tom={tomResposta(l.estado)}>{l.estado}</Distintivo></td>
                  <td class="num">{l.duracao_ms}</td>
                  <td>{l.erro ?? ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </Cartao>
  );
}

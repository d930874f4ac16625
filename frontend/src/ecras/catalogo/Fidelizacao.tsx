// Loyalty points: the rules, the customers' balances and manual adjustments.
import { useEffect, useState } from "preact/hooks";
import {
  fidelizacaoAjustar, fidelizacaoClientes, fidelizacaoConfig, fidelizacaoConfigGuardar, fidelizacaoMovimentos,
} from "../../chamadas/catalogo";
import { enviar } from "../../chamadas/chamada";
import { invalidar, useConsulta } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { Botao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Dialogo } from "../../ui/dialogo";
import { exportar_excel } from "../../ui/exportar";
import { CabecalhoPagina, Cartao, Distintivo, EstadoVazio } from "../../ui/pagina";
import { type Coluna, Tabela } from "../../ui/tabela";
import { mostrarToast } from "../../ui/toasts";
import { useOcupado } from "../../ui/botao";
import { useAtrasado } from "../../util/atraso";
import { centimos, contagem, dataHora, dinheiro, numero, valorSimples } from "../../util/formatos";
import { ajustePossivel, textoRetorno } from "./fidelizacao";

type Config = { ativa: boolean; compra_por_ponto: number; valor_ponto: number; minimo_resgate: number };
const MOVIMENTOS: Record<string, string> = {
  GANHO: "Compra", RESGATE: "Pagamento", ESTORNO: "Nota de crédito", DEVOLUCAO: "Devolvidos", ANULACAO: "Anulação", AJUSTE: "Ajuste",
};

function Regras({ cfg }: { cfg: Config }) {
  const pode = tem("sistema.configuracoes");
  const [r, setR] = useState({ ativa: !!cfg.ativa, compra: valorSimples(cfg.compra_por_ponto ?? 0), valor: valorSimples(cfg.valor_ponto ?? 0), minimo: String(cfg.minimo_resgate ?? 1) });
  const [ocupado, correr] = useOcupado();
  const gravar = () => correr(async () => {
    await enviar(fidelizacaoConfigGuardar({ ativa: r.ativa, compra_por_ponto: centimos(r.compra), valor_ponto: centimos(r.valor), minimo_resgate: Number(r.minimo) }));
    mostrarToast(r.ativa ? "Fidelização activa." : "Regras gravadas (fidelização desactivada).");
    invalidar(["fidelizacao"]);
    invalidar(["tabelas"]);
  });
  return (
    <Cartao>
      <h2>Regras <Distintivo tom={cfg.ativa ? "ok" : "neutro"}>{cfg.ativa ? "Activa" : "Desactivada"}</Distintivo></h2>
      <form onSubmit={(e) => { e.preventDefault(); pode && gravar(); }}>
        <fieldset disabled={!pode} class="sem-borda">
          <label class="marcar"><input type="checkbox" checked={r.ativa} onChange={(e) => setR({ ...r, ativa: (e.target as HTMLInputElement).checked })} /> Fidelização activa</label>
          <div class="grelha-3">
            <Campo rotulo="1 ponto por cada (Kz de compra)" id="fi-compra"><input id="fi-compra" inputMode="decimal" value={r.compra} onInput={(e) => setR({ ...r, compra: (e.target as HTMLInputElement).value })} /></Campo>
            <Campo rotulo="Cada ponto vale (Kz)" id="fi-valor"><input id="fi-valor" inputMode="decimal" value={r.valor} onInput={(e) => setR({ ...r, valor: (e.target as HTMLInputElement).value })} /></Campo>
            <Campo rotulo="Pagar com pontos a partir de (pontos)" id="fi-min"><input id="fi-min" type="number" min={1} value={r.minimo} onInput={(e) => setR({ ...r, minimo: (e.target as HTMLInputElement).value })} /></Campo>
          </div>
          {pode && <Botao type="submit" ocupado={ocupado}>Gravar regras</Botao>}
        </fieldset>
      </form>
      <p class="nota">{textoRetorno(centimos(r.compra), centimos(r.valor))}</p>
    </Cartao>
  );
}

function Pontos({ cliente, valorPonto, fechar }: { cliente: any; valorPonto: number; fechar: () => void }) {
  const mov = useConsulta<any[]>(["fidelizacao", "movimentos", cliente.id], () => enviar(fidelizacaoMovimentos(cliente.id)));
  const [pontos, setPontos] = useState("");
  const [motivo, setMotivo] = useState("");
  const [ocupado, correr] = useOcupado();
  const saldo = (mov.dados ?? []).reduce((s, m) => s + Number(m.pontos ?? 0), 0);
  const ajustar = () => correr(async () => {
    const r = await enviar<{ saldo: number }>(fidelizacaoAjustar(cliente.id, Number(pontos.trim()), motivo));
    mostrarToast(`Novo saldo: ${contagem(r.saldo, "ponto")}.`);
    setPontos("");
    setMotivo("");
    invalidar(["fidelizacao"]);
  });
  return (
    <Dialogo titulo={`Pontos de ${cliente.nome}`} fechar={fechar} largura={760}>
      <p><strong class="num">{numero(saldo, 0)}</strong> pontos · valem {dinheiro(Math.max(0, saldo) * valorPonto)}</p>
      {tem("sistema.configuracoes") && (
        <form class="filtros" onSubmit={(e) => { e.preventDefault(); ajustePossivel(pontos, motivo) && ajustar(); }}>
          <Campo rotulo="Pontos (+ ou −)" id="fi-pontos"><input id="fi-pontos" autoFocus placeholder="ex.: 100 ou -20" value={pontos} onInput={(e) => setPontos((e.target as HTMLInputElement).value)} /></Campo>
          <Campo rotulo="Motivo" id="fi-motivo"><input id="fi-motivo" placeholder="Campanha, correcção…" value={motivo} onInput={(e) => setMotivo((e.target as HTMLInputElement).value)} /></Campo>
          <Botao type="submit" disabled={!ajustePossivel(pontos, motivo)} ocupado={ocupado}>Ajustar</Botao>
        </form>
      )}
      {!mov.dados ? <p class="a-carregar">A carregar…</p> : (
        <table class="tabela">
          <thead><tr><th>Data</th><th>Movimento</th><th>Documento</th><th class="num">Valor</th><th class="num">Pontos</th></tr></thead>
          <tbody>
            {mov.dados.map((m) => (
              <tr key={m.id}>
                <td>{dataHora(m.data_hora)}</td>
                <td>{MOVIMENTOS[m.tipo] ?? m.tipo}{m.tipo === "AJUSTE" && <small class="nota bloco">{m.descricao} · {m.utilizador}</small>}</td>
                <td>{m.numero_doc ?? ""}</td>
                <td class="num">{m.valor ? dinheiro(m.valor) : ""}</td>
                <td class={`num ${m.pontos < 0 ? "perigo" : ""}`}>{m.pontos > 0 ? "+" : ""}{numero(m.pontos, 0)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </Dialogo>
  );
}

export default function Fidelizacao() {
  const cfg = useConsulta<Config>(["fidelizacao", "config"], () => enviar(fidelizacaoConfig()));
  const [texto, setTexto] = useState("");
  const q = useAtrasado(texto.trim(), 300);
  const clientes = useConsulta<any[]>(["fidelizacao", "clientes", q], () => enviar(fidelizacaoClientes(q)));
  const [aberto, setAberto] = useState<any>(null);
  const [versao, setVersao] = useState(0);
  useEffect(() => setVersao((v) => v + 1), [cfg.dados]);
  const valorPonto = Number(cfg.dados?.valor_ponto ?? 0);
  const linhas = clientes.dados ?? [];
  const colunas: Coluna<any>[] = [
    { id: "nome", titulo: "Cliente", celula: (c) => <>{c.nome}<small class="nota bloco">{c.nif ? `NIF ${c.nif}` : ""}{c.telefone ? ` · ${c.telefone}` : ""}</small></> },
    { id: "saldo", titulo: "Saldo", num: true, celula: (c) => numero(c.saldo ?? 0, 0) },
    { id: "vale", titulo: "Vale", num: true, valor: (c) => Math.max(0, c.saldo ?? 0) * valorPonto, celula: (c) => dinheiro(Math.max(0, c.saldo ?? 0) * valorPonto) },
    { id: "ganhos", titulo: "Ganhos", num: true },
    { id: "gastos", titulo: "Usados", num: true },
    { id: "compras", titulo: "Compras", num: true, celula: (c) => dinheiro(c.compras ?? 0) },
    { id: "ultimo", titulo: "Último movimento", celula: (c) => dataHora(c.ultimo) },
  ];
  const exportar = () => exportar_excel("fidelizacao-clientes.xlsx", [
    ["Cliente", "NIF", "Telefone", "Saldo (pontos)", "Valor do saldo", "Pontos ganhos", "Pontos usados", "Compras com pontos", "Último movimento"],
    ...linhas.map((c) => [c.nome, c.nif ?? "", c.telefone ?? "", c.saldo ?? 0, { kz: Math.max(0, c.saldo ?? 0) * valorPonto }, c.ganhos ?? 0,
      c.gastos ?? 0, { kz: c.compras ?? 0 }, c.ultimo ? { data: String(c.ultimo).slice(0, 10) } : ""]),
  ], { titulo: "Fidelização de clientes — saldos de pontos" });
  return (
    <div>
      <CabecalhoPagina titulo="Fidelização de Clientes" subtitulo="Cartão de pontos: os clientes identificados ganham pontos nas compras e pagam com eles no POS"
        accoes={<Botao variante="secundario" onClick={exportar}>Exportar Excel</Botao>} />
      {cfg.dados && <Regras key={versao} cfg={cfg.dados} />}
      <Cartao>
        <h2>Saldos dos clientes</h2>
        <div class="filtros">
          <input type="search" class="largo" placeholder="Procurar por nome ou NIF…" aria-label="Procurar cliente" value={texto}
            onInput={(e) => setTexto((e.target as HTMLInputElement).value)} />
        </div>
        {!clientes.dados ? <p class="a-carregar">A carregar…</p>
          : !linhas.length ? <EstadoVazio titulo="Ainda sem pontos" texto="Os pontos aparecem aqui quando um cliente identificado comprar com a fidelização activa." />
          : <Tabela colunas={colunas} linhas={linhas} chave={(c) => c.id} clicar={setAberto} />}
      </Cartao>
      {aberto && <Pontos cliente={aberto} valorPonto={valorPonto} fechar={() => setAberto(null)} />}
    </div>
  );
}

// Treasury accounts and cost centres (/tesouraria/configuracao).
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { centroGuardar, contaGuardar } from "../../chamadas/tesouraria";
import { invalidar } from "../../estado/consultas";
import { navegar } from "../../shell/navegacao";
import { Botao, useOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { BotoesDialogo, Dialogo } from "../../ui/dialogo";
import { CabecalhoPagina, Cartao, Distintivo } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";
import { centimos, dinheiro, valorSimples } from "../../util/formatos";
import { useCentros, useContas } from "./Tesouraria";
import { teclaNaLinha } from "../../ui/tabela";

export default function Configuracao() {
  const contas = useContas();
  const centros = useCentros();
  const [conta, setConta] = useState<any>(null);
  const [centro, setCentro] = useState<any>(null);
  return (
    <section class="ecra tesouraria-configuracao">
      <CabecalhoPagina titulo="Contas e Centros de Custo" subtitulo="Caixas, contas bancárias e rubricas usadas no fluxo de caixa"
        accoes={<Botao variante="secundario" onClick={() => navegar("/tesouraria")}>Fluxo de caixa</Botao>} />
      <div class="grelha-2">
        <Cartao>
          <div class="campo-linha" style={{ justifyContent: "space-between" }}>
            <h2>Contas (caixa e bancos)</h2>
            <Botao tamanho="sm" autoFocus onClick={() => setConta({ tipo: "BANCO", ativo: 1, saldo_inicial: 0, descricao: "" })}>Nova conta</Botao>
          </div>
          <table class="tabela" aria-label="Contas">
            <thead><tr><th>Conta</th><th>Banco / IBAN</th><th class="num">Saldo</th></tr></thead>
            <tbody>
              {(contas.dados ?? []).map((c) => (
                <tr class="clicavel" tabIndex={0} onClick={() => setConta(c)} onKeyDown={(e) => teclaNaLinha(e, () => setConta(c))}>
                  <td><span aria-hidden="true">{c.tipo === "CAIXA" ? "💵" : "🏦"}</span> {c.descricao} {!Number(c.ativo) && <Distintivo tom="perigo">Inactiva</Distintivo>}</td>
                  <td>{[c.banco, c.iban].filter(Boolean).join(" · ") || "—"}</td>
                  <td class="num">{dinheiro(c.saldo)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </Cartao>
        <Cartao>
          <div class="campo-linha" style={{ justifyContent: "space-between" }}>
            <h2>Centros de custo / rubricas</h2>
            <Botao tamanho="sm" onClick={() => setCentro({ tipo: "DESPESA", ativo: 1, descricao: "" })}>Novo</Botao>
          </div>
          <table class="tabela" aria-label="Centros de custo">
            <thead><tr><th>Descrição</th><th>Tipo</th></tr></thead>
            <tbody>
              {(centros.dados ?? []).map((c) => (
                <tr class="clicavel" tabIndex={0} onClick={() => setCentro(c)} onKeyDown={(e) => teclaNaLinha(e, () => setCentro(c))}>
                  <td>{Number(c.ativo) ? c.descricao : <s>{c.descricao}</s>}</td>
                  <td><Distintivo tom={c.tipo === "DESPESA" ? "perigo" : "ok"}>{c.tipo === "DESPESA" ? "Despesa" : "Receita"}</Distintivo></td>
                </tr>
              ))}
            </tbody>
          </table>
        </Cartao>
      </div>
      {conta && <DialogoConta inicial={conta} fechar={() => setConta(null)} />}
      {centro && <DialogoCentro inicial={centro} fechar={() => setCentro(null)} />}
    </section>
  );
}

function DialogoConta({ inicial, fechar }: { inicial: any; fechar: () => void }) {
  const [f, setF] = useState({ ...inicial, saldo: valorSimples(Number(inicial.saldo_inicial) || 0), ativo: !!Number(inicial.ativo) });
  const [ocupado, correr] = useOcupado();
  const mudar = (k: string) => (e: Event) => setF({ ...f, [k]: (e.target as HTMLInputElement).value });
  const gravar = () => correr(async () => {
    await enviar(contaGuardar({
      id: f.id, descricao: f.descricao, tipo: f.tipo, saldo_inicial: centimos(f.saldo), ativo: !!f.ativo,
      ...(f.tipo === "BANCO" ? { banco: f.banco ?? "", agencia: f.agencia ?? "", numero: f.numero ?? "", iban: String(f.iban ?? "").toUpperCase() } : {}),
    }));
    mostrarToast("Conta guardada.");
    invalidar(["tesouraria"]);
    fechar();
  });
  const texto = (k: string, r: string) => <Campo rotulo={r} id={`ct-${k}`}><input id={`ct-${k}`} value={f[k] ?? ""} onInput={mudar(k)} /></Campo>;
  return (
    <Dialogo titulo={f.id ? "Editar conta" : "Nova conta"} fechar={fechar} guardar={gravar}>
      <form noValidate onSubmit={(e) => (e.preventDefault(), gravar())}>
        <Campo rotulo="Descrição da conta" id="ct-descricao"><input id="ct-descricao" autoFocus value={f.descricao} onInput={mudar("descricao")} /></Campo>
        <Campo rotulo="Tipo" id="ct-tipo">
          <select id="ct-tipo" value={f.tipo} onChange={mudar("tipo")}><option value="CAIXA">Caixa</option><option value="BANCO">Banco</option></select>
        </Campo>
        <Campo rotulo="Saldo inicial (Kz)" id="ct-saldo"><input id="ct-saldo" inputMode="decimal" value={f.saldo} onInput={mudar("saldo")} /></Campo>
        {f.tipo === "BANCO" && <>
          {texto("banco", "Banco")}
          {texto("agencia", "Agência")}
          {texto("numero", "N.º de conta")}
          <Campo rotulo="IBAN" id="ct-iban"><input id="ct-iban" value={f.iban ?? ""} onInput={(e) => setF({ ...f, iban: (e.target as HTMLInputElement).value.toUpperCase() })} /></Campo>
        </>}
        {f.id && <label class="caixa-marcar"><input type="checkbox" checked={f.ativo} onChange={(e) => setF({ ...f, ativo: (e.target as HTMLInputElement).checked })} /> Conta activa</label>}
        <BotoesDialogo fechar={fechar} ocupado={ocupado} />
      </form>
    </Dialogo>
  );
}

function DialogoCentro({ inicial, fechar }: { inicial: any; fechar: () => void }) {
  const [f, setF] = useState({ ...inicial, ativo: !!Number(inicial.ativo) });
  const [ocupado, correr] = useOcupado();
  const gravar = () => correr(async () => {
    await enviar(centroGuardar({ id: f.id, descricao: f.descricao, tipo: f.tipo, ativo: !!f.ativo }));
    mostrarToast("Centro de custo guardado.");
    invalidar(["tesouraria"]);
    fechar();
  });
  return (
    <Dialogo titulo={f.id ? "Editar centro de custo" : "Novo centro de custo"} fechar={fechar} guardar={gravar}>
      <form noValidate onSubmit={(e) => (e.preventDefault(), gravar())}>
        <Campo rotulo="Descritivo" id="cc-descricao"><input id="cc-descricao" autoFocus value={f.descricao} onInput={(e) => setF({ ...f, descricao: (e.target as HTMLInputElement).value })} /></Campo>
        <Campo rotulo="Tipo" id="cc-tipo">
          <select id="cc-tipo" value={f.tipo} onChange={(e) => setF({ ...f, tipo: (e.target as HTMLSelectElement).value })}>
            <option value="DESPESA">Despesa (pagamentos)</option><option value="RECEITA">Receita (entradas)</option>
          </select>
        </Campo>
        {f.id && <label class="caixa-marcar"><input type="checkbox" checked={f.ativo} onChange={(e) => setF({ ...f, ativo: (e.target as HTMLInputElement).checked })} /> Activo</label>}
        <BotoesDialogo fechar={fechar} ocupado={ocupado} />
      </form>
    </Dialogo>
  );
}

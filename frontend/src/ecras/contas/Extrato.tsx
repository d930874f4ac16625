// An entity's current-account statement, with the regularisation and the refund of credit.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { contasCreditos, contasDevolver, contasExtrato, contasRegularizar } from "../../chamadas/tesouraria";
import { tesourariaContas } from "../../chamadas/tesouraria";
import { invalidar, useConsulta } from "../../estado/consultas";
import { AreaImpressao, useImprimir } from "../../impressao/layouts";
import { Botao, useOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { BotoesDialogo, Dialogo } from "../../ui/dialogo";
import { CartaoNumero } from "../../ui/pagina";
import { useListaLonga } from "../../ui/lista_longa";
import { mostrarToast } from "../../ui/toasts";
import { centimos, data, dinheiro } from "../../util/formatos";
import { devolucaoPronta, regularizacaoPronta } from "./contas";

type Grupo = "VENDAS" | "COMPRAS";
const refrescar = () => (invalidar(["contas"]), invalidar(["entidades"]), invalidar(["tesouraria"]));

export default function Extrato({ entidade_id, grupo, fechar }: { entidade_id: number; grupo: Grupo; fechar: () => void }) {
  const x = useConsulta<any>(["contas", "extrato", entidade_id, grupo], () => enviar(contasExtrato(entidade_id, grupo)));
  const [dialogo, setDialogo] = useState<"regularizar" | "devolver" | null>(null);
  const [aImprimir, imprimir] = useImprimir();
  const e = x.dados;
  const compras = (e?.grupo ?? grupo) === "COMPRAS";
  const movs: any[] = e?.movimentos ?? [];
  const lista = useListaLonga(movs, (_, i) => i);
  const descricao = (m: any) => `${m.tipo_desc ?? ""}${m.doc_externo ? ` · ${m.doc_externo}` : ""}`;
  return (
    <Dialogo titulo={e ? `Extracto de conta corrente — ${e.entidade?.nome}` : "Extracto"} fechar={fechar} largura={900}>
      <div class="grelha-numeros">
        <CartaoNumero rotulo="Em dívida" valor={dinheiro(e?.pendente ?? 0)} />
        <CartaoNumero rotulo={compras ? "Crédito junto do fornecedor" : "Crédito a favor do cliente"} tom="ok" valor={dinheiro(e?.credito ?? 0)} />
        <CartaoNumero rotulo="Saldo da conta corrente" valor={dinheiro(e?.saldo ?? 0)} />
      </div>
      {e && !movs.length ? <p class="nota">Sem movimentos de conta corrente.</p> : (
        <div class="lista-rolavel">
          <table class="tabela" aria-label="Extracto">
            <thead><tr><th>Data</th><th>Documento</th><th>Descrição</th><th class="num">Débito</th><th class="num">Crédito</th><th class="num">Saldo</th></tr></thead>
            {lista.corpo(6, lista.desenhar((m) => (
                <tr class={m.origem !== "DOCUMENTO" ? "tingida" : ""}>
                  <td>{data(m.data_emissao)}</td><td>{m.numero_doc}</td><td>{descricao(m)}</td>
                  <td class="num">{Number(m.debito) ? dinheiro(m.debito) : ""}</td><td class="num">{Number(m.credito) ? dinheiro(m.credito) : ""}</td>
                  <td class="num">{dinheiro(m.saldo)}</td>
                </tr>
              )))}
          </table>
        </div>
      )}
      <div class="linha-botoes">
        <Botao variante="secundario" autoFocus disabled={!e} onClick={() => setDialogo("regularizar")}>Regularização…</Botao>
        {!!Number(e?.credito) && <Botao variante="secundario" onClick={() => setDialogo("devolver")}>{compras ? "Receber reembolso…" : "Devolver crédito…"}</Botao>}
        <Botao variante="secundario" disabled={!e} onClick={imprimir}>Imprimir</Botao>
      </div>
      {dialogo === "regularizar" && <Regularizar entidade_id={entidade_id} grupo={compras ? "COMPRAS" : "VENDAS"} fechar={() => setDialogo(null)} />}
      {dialogo === "devolver" && <Devolver entidade_id={entidade_id} grupo={compras ? "COMPRAS" : "VENDAS"} fechar={() => setDialogo(null)} />}
      {aImprimir && e && (
        <AreaImpressao>
          <div class="pagina-relatorio">
            <h2>Extracto de conta corrente</h2>
            <p>{e.entidade?.nome} · NIF {e.entidade?.nif}</p>
            <table class="tabela-impressa">
              <thead><tr><th>Data</th><th>Documento</th><th>Descrição</th><th class="num">Débito</th><th class="num">Crédito</th><th class="num">Saldo</th></tr></thead>
              <tbody>{movs.map((m) => <tr><td>{data(m.data_emissao)}</td><td>{m.numero_doc}</td><td>{descricao(m)}</td>
                <td class="num">{Number(m.debito) ? dinheiro(m.debito) : ""}</td><td class="num">{Number(m.credito) ? dinheiro(m.credito) : ""}</td><td class="num">{dinheiro(m.saldo)}</td></tr>)}</tbody>
            </table>
            <p>Em dívida {dinheiro(e.pendente)} · Crédito {dinheiro(e.credito)} · Saldo {dinheiro(e.saldo)}</p>
          </div>
        </AreaImpressao>
      )}
    </Dialogo>
  );
}

function Regularizar({ entidade_id, grupo, fechar }: { entidade_id: number; grupo: Grupo; fechar: () => void }) {
  const [tipo, setTipo] = useState<"CREDITO" | "DEBITO">("CREDITO");
  const [valor, setValor] = useState("");
  const [just, setJust] = useState("");
  const [ocupado, correr] = useOcupado();
  const pronta = regularizacaoPronta(centimos(valor), just);
  const gravar = () => pronta && correr(async () => {
    await enviar(contasRegularizar(entidade_id, grupo, tipo, centimos(valor), just));
    mostrarToast("Regularização registada.");
    refrescar();
    fechar();
  });
  return (
    <Dialogo titulo="Regularização de conta corrente" fechar={fechar} guardar={gravar}>
      <form noValidate onSubmit={(e) => (e.preventDefault(), gravar())}>
        <Campo rotulo="Tipo" id="rg-tipo">
          <select id="rg-tipo" autoFocus value={tipo} onChange={(e) => setTipo((e.target as HTMLSelectElement).value as any)}>
            <option value="CREDITO">Crédito — abate à dívida</option><option value="DEBITO">Débito — anula crédito a favor</option>
          </select>
        </Campo>
        <Campo rotulo="Valor (Kz)" id="rg-valor"><input id="rg-valor" inputMode="decimal" value={valor} onInput={(e) => setValor((e.target as HTMLInputElement).value)} /></Campo>
        <Campo rotulo="Justificação" id="rg-just">
          <input id="rg-just" placeholder="Ex.: acerto de arredondamentos acordado com o cliente" value={just} onInput={(e) => setJust((e.target as HTMLInputElement).value)} />
        </Campo>
        <p class="nota">{tipo === "CREDITO" ? "Abate a dívida dos documentos mais antigos." : "Consome créditos por utilizar (adiantamentos, notas de crédito)."} Fica registada no extracto e na auditoria; pode ser anulada.</p>
        <BotoesDialogo fechar={fechar} ocupado={ocupado} desactivado={!pronta} />
      </form>
    </Dialogo>
  );
}

function Devolver({ entidade_id, grupo, fechar }: { entidade_id: number; grupo: Grupo; fechar: () => void }) {
  const compras = grupo === "COMPRAS";
  const creditos = useConsulta<any[]>(["contas", "creditos", entidade_id, grupo], () => enviar(contasCreditos(entidade_id, grupo)));
  const contas = useConsulta<any[]>(["tesouraria", "contas"], () => enviar(tesourariaContas()));
  const [escolhido, setEscolhido] = useState<number | null>(null);
  const [valor, setValor] = useState("");
  const [conta, setConta] = useState(0);
  const [descricao, setDescricao] = useState("");
  const [ocupado, correr] = useOcupado();
  const lista = creditos.dados ?? [];
  const credito = escolhido ?? lista[0]?.id ?? null;
  const doc = lista.find((c) => c.id === credito);
  const pronta = devolucaoPronta(credito, centimos(valor), conta || null);
  const gravar = () => pronta && correr(async () => {
    await enviar(contasDevolver(credito!, centimos(valor), conta, descricao));
    mostrarToast(compras ? "Reembolso registado na tesouraria." : "Devolução registada na tesouraria.");
    refrescar();
    fechar();
  });
  return (
    <Dialogo titulo={compras ? "Reembolso do fornecedor" : "Devolução de dinheiro"} fechar={fechar} guardar={gravar}>
      <form noValidate onSubmit={(e) => (e.preventDefault(), gravar())}>
        <Campo rotulo="Documento de origem" id="dv-doc">
          <select id="dv-doc" autoFocus value={credito ?? ""} onChange={(e) => setEscolhido(Number((e.target as HTMLSelectElement).value))}>
            {lista.map((c) => <option value={c.id}>{c.numero_doc} · {c.tipo_desc} · disponível {dinheiro(c.credito_disponivel)}</option>)}
          </select>
        </Campo>
        <Campo rotulo="Valor (Kz)" id="dv-valor"><input id="dv-valor" inputMode="decimal" value={valor} onInput={(e) => setValor((e.target as HTMLInputElement).value)} /></Campo>
        <Campo rotulo={compras ? "Entra na conta" : "Sai da conta"} id="dv-conta">
          <select id="dv-conta" value={conta} onChange={(e) => setConta(Number((e.target as HTMLSelectElement).value))}>
            <option value={0}>Seleccione…</option>
            {(contas.dados ?? []).map((c) => <option value={c.id}>{c.descricao}</option>)}
          </select>
        </Campo>
        <Campo rotulo="Descrição" id="dv-descricao">
          <input id="dv-descricao" placeholder={`Devolução ${doc?.numero_doc ?? ""}`} value={descricao} onInput={(e) => setDescricao((e.target as HTMLInputElement).value)} />
        </Campo>
        <BotoesDialogo fechar={fechar} ocupado={ocupado} desactivado={!pronta} />
      </form>
    </Dialogo>
  );
}

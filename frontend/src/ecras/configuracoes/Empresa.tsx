// Tab "Empresa": the company's data with logo and bank accounts, the
// letterhead sheet, the business mode and the business branch.
import { useEffect, useState } from "preact/hooks";
import { empresaGuardar, type Empresa, baseEscola, FAMILIA_ESCOLA, modoDefinir, ramoDefinir, tabelaGuardar } from "../../chamadas/configuracoes";
import { enviar } from "../../chamadas/chamada";
import { invalidar } from "../../estado/consultas";
import { tem } from "../../estado/sessao";
import { useEmpresa, useTabelas } from "../../estado/tabelas";
import { AreaImpressao, cabecalho_relatorio, useImprimir } from "../../impressao/layouts";
import { MODOS, modoEfectivo } from "../../shell/menu";
import { Botao, BotaoFicheiro } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Confirmacao } from "../../ui/dialogo";
import { Cartao } from "../../ui/pagina";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { prepararLogotipo } from "../../util/fotos";
import { RAMOS, ramoDe } from "../../util/ramos";
import { contagem } from "../../util/formatos";

const VAZIA: Empresa = { nome: "", designacao_comercial: "", nif: "", endereco: "", localidade: "", provincia: "", telefone: "", email: "", regime_iva: "GERAL", rodape: "", logo: null, bancos: [] };
const REGIMES = [["GERAL", "Regime Geral"], ["SIMPLIFICADO", "Regime Simplificado"], ["EXCLUSAO", "Regime de Exclusão"]];

export default function AbaEmpresa() {
  return (
    <>
      <DadosEmpresa />
      <TipoDeGestao />
      <RamoDeActividade />
    </>
  );
}

function DadosEmpresa() {
  const empresa = useEmpresa();
  const [e, setE] = useState<Empresa | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const [imprimir, pedirImpressao] = useImprimir();
  useEffect(() => {
    if (empresa.dados && !e) setE({ ...VAZIA, ...empresa.dados, bancos: [...(empresa.dados.bancos ?? [])] });
  }, [empresa.dados]);
  const d = e ?? VAZIA;
  const mudar = (k: keyof Empresa, v: unknown) => setE({ ...d, [k]: v });
  const texto = (k: keyof Empresa, rotulo: string, extra: Record<string, unknown> = {}) => (
    <Campo rotulo={rotulo} id={`emp-${k}`}>
      <input id={`emp-${k}`} value={String(d[k] ?? "")} onInput={(x) => mudar(k, (x.target as HTMLInputElement).value)} {...extra} />
    </Campo>
  );
  const bancos = d.bancos ?? [];
  const guardar = async () => {
    setOcupado(true);
    try {
      await enviar(empresaGuardar({ ...d, bancos: bancos.filter((b) => b.banco.trim() || b.iban.trim()) }));
      mostrarToast("Dados da empresa guardados.");
      invalidar(["empresa"]);
      invalidar(["documentos"]);
    } catch (x) {
      toastErro(x);
    } finally {
      setOcupado(false);
    }
  };
  const escolherLogo = async (f?: File) => {
    if (!f) return;
    try {
      mudar("logo", await prepararLogotipo(f));
    } catch (x) {
      toastErro(x);
    }
  };
  const contactos = [d.designacao_comercial || d.nome, d.nif && `NIF ${d.nif}`, d.telefone && `Tel. ${d.telefone}`, d.email].filter(Boolean).join(" · ");
  return (
    <Cartao>
      <form onSubmit={(x) => { x.preventDefault(); guardar(); }}>
        <h2>Dados da empresa</h2>
        <div class="campo-linha" style={{ alignItems: "flex-start", gap: "1rem" }}>
          <div class="caixa-logo">{d.logo ? <img src={d.logo} alt="Logótipo" /> : <span class="nota">Sem logótipo</span>}</div>
          <div>
            <strong>Logótipo</strong>
            <p class="nota">Impresso nas facturas A4 e nos talões.</p>
            <BotaoFicheiro variante="secundario" tamanho="sm" aceitar="image/png,image/jpeg" escolher={escolherLogo}>Escolher imagem</BotaoFicheiro>{" "}
            {d.logo && <Botao variante="fantasma" tamanho="sm" onClick={() => mudar("logo", null)}>Remover</Botao>}
          </div>
        </div>
        <div class="linha-campos">
          {texto("nome", "Nome / Razão social", { autoFocus: true })}
          {texto("designacao_comercial", "Designação comercial")}
          {texto("nif", "NIF")}
          {texto("endereco", "Endereço")}
          {texto("localidade", "Localidade")}
          {texto("provincia", "Província")}
          {texto("telefone", "Telefone")}
          {texto("email", "Email", { type: "email" })}
          <Campo rotulo="Regime de IVA" id="emp-regime">
            <select id="emp-regime" value={d.regime_iva || "GERAL"} onChange={(x) => mudar("regime_iva", (x.target as HTMLSelectElement).value)}>
              {REGIMES.map(([v, r]) => <option value={v}>{r}</option>)}
            </select>
          </Campo>
        </div>
        {texto("rodape", "Rodapé dos documentos")}
        <h3>Contas bancárias (impressas nas facturas)</h3>
        {bancos.map((b, i) => (
          <div class="campo-linha">
            <input aria-label="Banco" placeholder="Banco" value={b.banco} onInput={(x) => mudar("bancos", bancos.map((o, j) => (j === i ? { ...o, banco: (x.target as HTMLInputElement).value } : o)))} />
            <input aria-label="IBAN" placeholder="IBAN" value={b.iban} onInput={(x) => mudar("bancos", bancos.map((o, j) => (j === i ? { ...o, iban: (x.target as HTMLInputElement).value } : o)))} />
            <Botao variante="fantasma" tamanho="sm" onClick={() => mudar("bancos", bancos.filter((_, j) => j !== i))}>Remover</Botao>
          </div>
        ))}
        <Botao variante="secundario" tamanho="sm" onClick={() => mudar("bancos", [...bancos, { banco: "", iban: "" }])}>Conta</Botao>
        <div class="linha-botoes">
          <Botao variante="secundario" disabled={!e} title="Folha A4 com o cabeçalho e o rodapé da empresa (PapelTimbrado do DORUNA)" onClick={pedirImpressao}>Papel timbrado</Botao>
          <Botao type="submit" ocupado={ocupado}>Guardar</Botao>
        </div>
      </form>
      {imprimir && (
        <AreaImpressao>
          <div class="pagina-a4 papel-timbrado">
            {cabecalho_relatorio({ empresa: d, titulo: "" })}
            <footer style={{ marginTop: "auto", paddingTop: "2mm", borderTop: "1px solid #000", fontSize: "9pt" }}>
              {d.rodape && <div>{d.rodape}</div>}
              {bancos.length > 0 && <div>{bancos.map((b) => `${b.banco} · IBAN ${b.iban}`).join("   |   ")}</div>}
              <div>{contactos}</div>
            </footer>
          </div>
        </AreaImpressao>
      )}
    </Cartao>
  );
}

function TipoDeGestao() {
  const tabelas = useTabelas();
  const actual = modoEfectivo(tabelas.dados?.modo);
  const [pedido, setPedido] = useState<string | null>(null);
  const [criar, setCriar] = useState(true);
  const pode = tem("sistema.configuracoes");
  const m = MODOS.find((x) => x.id === pedido);
  const temFamilia = (tabelas.dados?.familias ?? []).some((f: any) => String(f.descricao).toLowerCase() === FAMILIA_ESCOLA.toLowerCase());
  const oferecer = pedido === "escola" && !temFamilia;
  const mudar = async () => {
    const r = await enviar(modoDefinir(pedido!, oferecer && criar ? baseEscola(0, 0) : undefined));
    invalidar(["tabelas"]);
    const criados = Array.isArray(r?.artigos) ? r.artigos.length : Number(r?.artigos ?? 0);
    mostrarToast(`Tipo de gestão: ${m!.nome}.` + (criados > 0 ? " Propina mensal e matrícula criadas: ponha os preços em Artigos." : ""));
  };
  return (
    <Cartao>
      <h2>Tipo de gestão</h2>
      <p class="nota">Decide os menus do Mercalo. Mudar não apaga nada: os documentos, artigos e clientes ficam como estão.</p>
      <div class="escolhas">
        {MODOS.map((x) => (
          <button type="button" class="escolha" aria-pressed={x.id === actual} disabled={!x.disponivel || !pode}
            onClick={() => x.id !== actual && (setCriar(true), setPedido(x.id))}>
            <strong>{x.nome}</strong>
            <small>{x.disponivel ? x.descricao : "Em breve"}</small>
          </button>
        ))}
      </div>
      {m && (
        <Confirmacao titulo={`Mudar para ${m.nome}?`} confirmar="Mudar" perigo={false} fechar={() => setPedido(null)}
          accao={() => mudar().catch((x) => { toastErro(x); throw x; })}
          texto={<>
            {"Os menus passam a ser os de "}{pedido === "escola" ? "uma escola" : "uma loja"}{". Nada se apaga: os documentos, artigos e clientes ficam como estão."}
            {oferecer && (
              <label class="verificar">
                <input type="checkbox" checked={criar} onChange={(x) => setCriar((x.target as HTMLInputElement).checked)} />
                <span>Criar também a propina mensal e a matrícula (família «Propinas e emolumentos», isentas de IVA — M21). Os preços põem-se depois em Artigos.</span>
              </label>
            )}
          </>} />
      )}
    </Cartao>
  );
}

function RamoDeActividade() {
  const tabelas = useTabelas();
  const actual = ramoDe(tabelas.dados?.ramo);
  const pode = tem("sistema.configuracoes");
  const [ocupado, setOcupado] = useState(false);
  const existentes = new Set((tabelas.dados?.familias ?? []).map((f: any) => String(f.descricao).toLowerCase()));
  const faltam = actual.familias.filter((f) => !existentes.has(f.toLowerCase()));
  const escolher = async (id: string) => {
    if (id === actual.id) return;
    try {
      await enviar(ramoDefinir(id));
      invalidar(["tabelas"]);
      mostrarToast(`Ramo de actividade: ${ramoDe(id).nome}.`);
    } catch (x) {
      toastErro(x);
    }
  };
  const criarFamilias = async () => {
    setOcupado(true);
    let n = 0;
    try {
      for (const descricao of faltam) {
        await enviar(tabelaGuardar({ tabela: "familias", descricao }));
        n++;
      }
    } catch (x) {
      toastErro(x);
    } finally {
      setOcupado(false);
      invalidar(["tabelas"]);
      if (n) mostrarToast(contagem(n, "família criada", "famílias criadas") + ".");
    }
  };
  return (
    <Cartao>
      <h2>Ramo de actividade</h2>
      <p class="nota">O ramo decide os dados pedidos em cada artigo (ex.: ISBN e autor numa livraria, tamanho e cor na moda), o que se mostra no POS e as sugestões ao criar artigos. Os dados já guardados nos artigos não se perdem ao mudar de ramo.</p>
      <div class="escolhas">
        {RAMOS.map((r) => (
          <button type="button" class="escolha" aria-pressed={r.id === actual.id} disabled={!pode} onClick={() => escolher(r.id)}>
            <strong>{r.nome}</strong>
            <small>{r.descricao}</small>
          </button>
        ))}
      </div>
      <ul class="nota">
        {actual.dicas.map((d) => <li>✓ {d}</li>)}
      </ul>
      {actual.campos.length > 0 && <p class="nota"> Nos artigos: {actual.campos.map((c) => c.rotulo.toLowerCase()).join(", ")}</p>}
      {pode && faltam.length > 0 && (
        <Botao variante="secundario" ocupado={ocupado} title={faltam.join(", ")} onClick={criarFamilias}>Criar famílias sugeridas ({faltam.length})</Botao>
      )}
    </Cartao>
  );
}

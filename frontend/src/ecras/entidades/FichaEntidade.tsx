// The customer or supplier record: identification, commercial terms, contacts
// and personal data, its history, deleting and the printed record sheet.
import { useState } from "preact/hooks";
import { auxiliares, contasPendentes, type Entidade, entidadesEliminar, entidadesGuardar, vendedores } from "../../chamadas/entidades";
import { enviar } from "../../chamadas/chamada";
import { invalidar, useConsulta } from "../../estado/consultas";
import { Botao, useOcupado } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { CampoData } from "../../ui/CampoData";
import { Confirmacao, Dialogo, dicaTecla } from "../../ui/dialogo";
import { alterado, ficha_em_uso } from "../../ui/formulario";
import { esquecerHistorico, HistoricoFicha } from "../../ui/HistoricoFicha";
import { mostrarToast, toastErro } from "../../ui/toasts";
import { centimos, percentagem, valorSimples } from "../../util/formatos";
import { nifValido } from "../../util/nif";
import { mostraCondicoes, respostaEliminar } from "./ficha";
import { FolhaFicha } from "./Impressos";

const PAISES = [["AO", "Angola"], ["PT", "Portugal"], ["ZA", "África do Sul"], ["NA", "Namíbia"], ["CD", "RD Congo"], ["CN", "China"],
  ["BR", "Brasil"], ["AE", "Emirados Árabes"], ["US", "Estados Unidos"], ["IN", "Índia"], ["TR", "Turquia"]];
export const NIF_INVALIDO = "NIF inválido. Em Angola: 10 algarismos (empresas) ou o n.º do BI (ex.: 001234567LA041).";
const CINCO_MIN = 300_000;

export const novaEntidade = (tipo: string): any => ({ tipo, nome: "", nif: "", pais: "AO", nivel_preco: 1, desconto: 0, limite_credito: 0, retencao: "", vendedor_id: 0 });

export function FichaEntidade(props: { inicial: any; tipo: string; fechar: () => void; novo: () => void }) {
  const [f, setF] = useState<any>(() => ({ ...props.inicial }));
  const [limite, setLimite] = useState(() => valorSimples(Number(props.inicial.limite_credito) || 0));
  const [erroNome, setErroNome] = useState<string | null>(null);
  const [ocupado, correr] = useOcupado();
  const [apagar, setApagar] = useState(false);
  const [folha, setFolha] = useState<{ docs: any[]; vez: number } | null>(null);
  const aux = useConsulta<any>(["documentos.auxiliares"], () => enviar(auxiliares()), { frescoMs: CINCO_MIN });
  const vend = useConsulta<any[]>(["rh.vendedores"], () => enviar(vendedores()), { frescoMs: CINCO_MIN });
  const sujo = alterado([f, limite]);
  const existe = !!f.id;
  const nif = String(f.nif ?? "").trim();
  const nifOk = nifValido(nif, f.pais || "AO");
  const outro = ficha_em_uso<{ id: number; nome: string }>("entidades.nifUsado", "nif", nifOk ? nif : "", f.id, props.inicial.nif);
  const retencoes: any[] = aux.dados?.retencoes ?? [];
  const listaVend = vend.dados ?? [];
  const mudar = (k: string) => (e: Event) => setF({ ...f, [k]: (e.target as HTMLInputElement).value });

  const guardar = async (novo = false) => {
    if (ocupado) return;
    if (!String(f.nome ?? "").trim()) {
      setErroNome("Escreva o nome ou a razão social.");
      document.getElementById("en-nome")?.focus();
      return;
    }
    if (!nifOk) {
      document.getElementById("en-nif")?.focus();
      return;
    }
    if (outro) {
      mostrarToast(`O NIF ${nif} já está na ficha «${outro.nome}».`, "erro");
      return;
    }
    const e: Entidade = {
      ...f, nif, pais: String(f.pais || "AO").toUpperCase(), nivel_preco: Number(f.nivel_preco) || 1,
      desconto: Number(String(f.desconto ?? 0).replace(",", ".")) || 0, limite_credito: centimos(limite),
      vendedor_id: Number(f.vendedor_id) || 0, retencao: f.retencao ?? "",
    };
    const feito = await correr(() => enviar(entidadesGuardar(e)));
    if (!feito) return;
    mostrarToast("Guardado.");
    invalidar(["entidades"]);
    esquecerHistorico("entidades");
    if (novo) props.novo();
    else props.fechar();
  };

  const imprimirFicha = async () => {
    let docs: any[] = [];
    try {
      docs = (await enviar(contasPendentes(props.tipo === "F" ? "F" : "C", { entidade_id: f.id }))).documentos ?? [];
    } catch {
      docs = [];
    }
    setFolha({ docs, vez: (folha?.vez ?? 0) + 1 });
  };

  const titulo = existe ? f.nome || "Editar" : props.tipo === "F" ? "Novo fornecedor" : "Novo cliente";
  const texto = (k: string, rotulo: string, extra: Record<string, unknown> = {}) => (
    <Campo rotulo={rotulo} id={`en-${k}`}>
      <input id={`en-${k}`} value={f[k] ?? ""} onInput={mudar(k)} autoComplete="off" {...extra} />
    </Campo>
  );
  return (
    <Dialogo titulo={titulo} fechar={props.fechar} largura={780} alterado={sujo} guardar={() => guardar()}>
      <HistoricoFicha entidade="entidades" id={f.id}>
        <form class="ficha-entidade" noValidate onSubmit={(e) => (e.preventDefault(), guardar())}>
          <div class="grelha-2">
            <Campo rotulo="Nome / Razão social" id="en-nome" erro={erroNome}>
              <input id="en-nome" autoFocus value={f.nome ?? ""} autoComplete="off"
                onInput={(e) => (setErroNome(null), mudar("nome")(e))} />
            </Campo>
            <Campo rotulo="NIF" id="en-nif" dica="Vazio = 999999999 (consumidor final)"
              erro={!nifOk ? NIF_INVALIDO : outro ? `Este NIF já está na ficha «${outro.nome}».` : null}>
              <input id="en-nif" value={f.nif ?? ""} onInput={mudar("nif")} autoComplete="off" aria-invalid={!nifOk || !!outro} />
            </Campo>
            <Campo rotulo="Tipo" id="en-tipo">
              <select id="en-tipo" value={f.tipo} onChange={mudar("tipo")}>
                <option value="C">Cliente</option><option value="F">Fornecedor</option><option value="A">Cliente e fornecedor</option>
              </select>
            </Campo>
            {texto("endereco", "Endereço")}
            {texto("localidade", "Localidade")}
            {texto("provincia", "Província")}
            <Campo rotulo="País" id="en-pais" dica="Código de 2 letras (SAF-T)">
              <input id="en-pais" list="en-paises" maxLength={2} value={f.pais ?? ""}
                onInput={(e) => setF({ ...f, pais: (e.target as HTMLInputElement).value.toUpperCase().slice(0, 2) })} />
              <datalist id="en-paises">{PAISES.map(([c, n]) => <option value={c}>{n}</option>)}</datalist>
            </Campo>
            {texto("telefone", "Telefone", { type: "tel" })}
            {texto("email", "Email", { type: "email" })}
            {mostraCondicoes(f.tipo) && (
              <>
                <Campo rotulo="Nível de preço" id="en-nivel">
                  <select id="en-nivel" value={f.nivel_preco ?? 1} onChange={mudar("nivel_preco")}>
                    {[1, 2, 3, 4].map((n) => <option value={n}>PVP {n}</option>)}
                  </select>
                </Campo>
                {texto("desconto", "Desconto habitual (%)", { inputMode: "decimal" })}
                <Campo rotulo="Limite de crédito (Kz)" id="en-limite">
                  <input id="en-limite" inputMode="decimal" value={limite} onInput={(e) => setLimite((e.target as HTMLInputElement).value)} />
                </Campo>
              </>
            )}
            <Campo rotulo="Retenção na fonte habitual" id="en-retencao"
              dica="Vem escolhida nas facturas e nos recibos desta entidade (ex.: empresas que retêm o Imposto Industrial ao pagar)">
              <select id="en-retencao" value={f.retencao ?? ""} onChange={mudar("retencao")}>
                <option value="">Nenhuma</option>
                {retencoes.map((r) => <option value={r.codigo}>{r.descricao} ({percentagem(Number(r.percentagem))})</option>)}
              </select>
            </Campo>
            {mostraCondicoes(f.tipo) && listaVend.length > 0 && (
              <Campo rotulo="Vendedor habitual" id="en-vendedor"
                dica="Vem escolhido nas vendas a este cliente (POS, facturas, avenças) e conta nas comissões">
                <select id="en-vendedor" value={f.vendedor_id ?? 0} onChange={mudar("vendedor_id")}>
                  <option value={0}>Nenhum</option>
                  {listaVend.map((v) => <option value={v.id}>{v.nome}</option>)}
                </select>
              </Campo>
            )}
          </div>
          <h3>Contactos e dados pessoais</h3>
          <div class="grelha-2">
            {texto("pessoa_contacto", /^\d{10}$/.test(nif) ? "Pessoa de contacto" : "Pessoa de contacto (se for empresa)", { maxLength: 120 })}
            {texto("telefone2", "Telefone alternativo", { maxLength: 40 })}
            <Campo rotulo="Data de nascimento" id="en-nascimento" dica="Para particulares (aniversários e ficha)">
              <CampoData id="en-nascimento" value={f.data_nascimento ?? ""} onChange={(e) => setF({ ...f, data_nascimento: e.target.value })} />
            </Campo>
            <Campo rotulo="Sexo" id="en-sexo">
              <select id="en-sexo" value={f.sexo ?? ""} onChange={mudar("sexo")}>
                <option value="">—</option><option value="F">Feminino</option><option value="M">Masculino</option>
              </select>
            </Campo>
            {texto("documento_identificacao", "N.º do BI, passaporte ou cartão de residente", { maxLength: 40 })}
            {texto("nacionalidade", "Nacionalidade", { maxLength: 60, placeholder: "Angolana" })}
            {texto("profissao", "Profissão", { maxLength: 80 })}
          </div>
          <div class="linha-botoes">
            {existe && <Botao variante="perigo" onClick={() => setApagar(true)}>Eliminar</Botao>}
            {existe && <Botao variante="secundario" onClick={imprimirFicha}>Imprimir ficha</Botao>}
            {!existe && <Botao variante="secundario" ocupado={ocupado} onClick={() => guardar(true)}>Guardar e novo</Botao>}
            <Botao type="submit" ocupado={ocupado} title={dicaTecla("S")}>Guardar</Botao>
          </div>
        </form>
      </HistoricoFicha>
      {apagar && (
        <Confirmacao titulo={`Eliminar «${f.nome}»?`} confirmar="Eliminar" fechar={() => setApagar(false)}
          texto={<>
            Se a ficha nunca foi usada, é apagada.<br />
            Se já tem documentos, avenças, viaturas ou pontos, fica só desactivada: sai das listas e da escolha nos documentos, os documentos antigos continuam com ela e pode reactivá-la em «Inactivos».<br />
            Fica registado na auditoria.
          </>}
          accao={async () => {
            try {
              const r = respostaEliminar(await enviar(entidadesEliminar(f.id)));
              mostrarToast(r.texto, "ok", r.descricao ? 9000 : undefined, r.descricao);
              invalidar(["entidades"]);
              esquecerHistorico("entidades");
              props.fechar();
            } catch (x) {
              toastErro(x);
            }
          }} />
      )}
      {folha && <FolhaFicha key={folha.vez} entidade={f} docs={folha.docs} retencoes={retencoes} />}
    </Dialogo>
  );
}

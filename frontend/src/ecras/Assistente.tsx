// The first-run wizard: business mode, company and administrator, review.
import { useState } from "preact/hooks";
import { MODOS } from "../shell/menu";
import { chamar } from "../transporte/chamar";
import { Botao } from "../ui/botao";
import { Campo, CampoSenha } from "../ui/campos";
import { DialogoRestauro } from "../ui/DialogoRestauro";
import { Distintivo, Logo } from "../ui/pagina";
import { mostrarToast } from "../ui/toasts";
import { type DadosAssistente, MOEDAS_POS, pedidoInicializar, problemaDosDados } from "./assistente_dados";
import { OBRIGATORIO } from "./Moldura";

const PASSOS = ["Tipo de gestão", "Dados", "Rever e começar"];
const REGIMES = [
  ["GERAL", "Regime Geral"],
  ["SIMPLIFICADO", "Regime Simplificado"],
  ["EXCLUSAO", "Regime de Exclusão"],
];

export default function Assistente(props: { concluido: () => void }) {
  const [passo, setPasso] = useState(0);
  const [tentou, setTentou] = useState(false);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const [caminhoCopia, setCaminhoCopia] = useState("");
  const [restaurar, setRestaurar] = useState(false);
  const [d, setD] = useState<DadosAssistente>({
    modo: "loja", nome: "", nif: "", regime: "GERAL", endereco: "", telefone: "", propina: "", matricula: "",
    moedas: {}, login: "admin", senha: "", confirmar: "",
  });
  const mudar = (k: keyof DadosAssistente) => (e: Event) => setD({ ...d, [k]: (e.target as HTMLInputElement).value });
  const escola = d.modo === "escola";

  function seguinte() {
    setErro(null);
    if (passo === 1) {
      setTentou(true);
      if (!d.nome.trim() || !d.nif.trim() || !d.login.trim() || d.senha.length < 4) return;
      const p = problemaDosDados(d);
      if (p) return setErro(p);
    }
    setPasso(passo + 1);
  }

  async function concluir() {
    setOcupado(true);
    setErro(null);
    try {
      await chamar("setup.inicializar", pedidoInicializar(d));
      mostrarToast("Sistema configurado. Inicie sessão.");
      props.concluido();
    } catch (e) {
      setErro((e as Error).message);
    } finally {
      setOcupado(false);
    }
  }


  const moedasTexto = () => {
    const m = MOEDAS_POS.filter((x) => d.moedas[x.codigo]?.activa);
    return m.length ? "Kwanza e " + m.map((x) => `${x.nome} (${d.moedas[x.codigo].cambio} Kz)`).join(", ") : "Só kwanzas";
  };
  const regimeNome = REGIMES.find(([k]) => k === d.regime)?.[1];
  const linhas: [string, string][] = [
    ["Tipo de gestão", MODOS.find((m) => m.id === d.modo)!.nome],
    [escola ? "Escola" : "Empresa", d.nome],
    ["NIF", d.nif],
    ["Regime de IVA", regimeNome ?? ""],
    ...(escola
      ? ([["Propina mensal", d.propina || "a definir"], ["Matrícula", d.matricula || "a definir"]] as [string, string][])
      : ([["Moedas no POS", moedasTexto()]] as [string, string][])),
    ["Administrador", d.login],
  ];

  return (
    <div class="assistente">
      <header class="assistente-cab">
        <Logo tamanho={40} />
        <div>
          <h1>Bem-vindo ao Mercalo</h1>
          <p>Três passos e começa a facturar. O resto ajusta-se depois em Configurações.</p>
        </div>
      </header>
      <ol class="pilulas">
        {PASSOS.map((p, i) => (
          <li>
            <button type="button" class={i === passo ? "actual" : i < passo ? "feito" : ""} disabled={i >= passo}
              onClick={() => setPasso(i)}>{i + 1}. {p}</button>
          </li>
        ))}
      </ol>

      {passo === 0 && (
        <section>
          <h2>Que tipo de gestão vai fazer?</h2>
          <div class="modos">
            {MODOS.map((m) => (
              <label class={`modo ${d.modo === m.id ? "escolhido" : ""} ${m.disponivel ? "" : "indisponivel"}`}>
                <input type="radio" name="modo" value={m.id} checked={d.modo === m.id} disabled={!m.disponivel}
                  onChange={() => setD({ ...d, modo: m.id })} />
                <strong>{m.nome}</strong> {!m.disponivel && <Distintivo tom="destaque">Em breve</Distintivo>}
                <span>{m.descricao}</span>
              </label>
            ))}
          </div>
          <div class="cartao">
            <h3>Já tem uma cópia de segurança do Mercalo?</h3>
            <Campo rotulo="Caminho da cópia (.db ou .mcc)" id="copia">
              <input id="copia" placeholder="E:\Copias Mercalo\mercalo-….mcc" value={caminhoCopia}
                onInput={(e) => setCaminhoCopia((e.target as HTMLInputElement).value)} />
            </Campo>
            <Botao variante="secundario" disabled={!caminhoCopia.trim()} onClick={() => setRestaurar(true)}>Restaurar</Botao>
            {restaurar && <DialogoRestauro metodo="setup.restaurar" ficheiro={caminhoCopia.trim()} descricao={caminhoCopia.trim()} fechar={() => setRestaurar(false)} />}
          </div>
        </section>
      )}

      {passo === 1 && (
        <section class="grelha-2">
          <div class="cartao">
            <h3>{escola ? "Escola" : "Empresa"}</h3>
            <Campo rotulo={escola ? "Nome da escola" : "Nome / Razão social"} id="as-nome" erro={tentou && !d.nome.trim() ? OBRIGATORIO : null}>
              <input id="as-nome" value={d.nome} onInput={mudar("nome")} />
            </Campo>
            <Campo rotulo="NIF" id="as-nif" erro={tentou && !d.nif.trim() ? OBRIGATORIO : null}>
              <input id="as-nif" value={d.nif} onInput={mudar("nif")} />
            </Campo>
            <Campo rotulo="Regime de IVA" id="as-regime">
              <select id="as-regime" value={d.regime} onChange={mudar("regime")}>
                {REGIMES.map(([k, n]) => <option value={k}>{n}</option>)}
              </select>
            </Campo>
            <Campo rotulo="Endereço" id="as-endereco"><input id="as-endereco" value={d.endereco} onInput={mudar("endereco")} /></Campo>
            <Campo rotulo="Telefone" id="as-telefone"><input id="as-telefone" value={d.telefone} onInput={mudar("telefone")} /></Campo>
          </div>
          <div>
            {escola ? (
              <div class="cartao">
                <h3>Propina</h3>
                <p class="nota">Isentas de IVA (art. 12.º, n.º 1, al. l) do CIVA — M21). Pode deixar em branco e definir depois em Artigos.</p>
                <Campo rotulo="Propina mensal (Kz)" id="as-propina"><input id="as-propina" placeholder="a definir" value={d.propina} onInput={mudar("propina")} /></Campo>
                <Campo rotulo="Matrícula (Kz)" id="as-matricula"><input id="as-matricula" placeholder="a definir" value={d.matricula} onInput={mudar("matricula")} /></Campo>
              </div>
            ) : (
              <div class="cartao">
                <h3>Moedas no POS</h3>
                <p class="nota">O POS recebe sempre kwanzas. Marque só as moedas que aceita em numerário (o troco sai em kwanzas).</p>
                {MOEDAS_POS.map((m) => {
                  const s = d.moedas[m.codigo] ?? { activa: false, cambio: "" };
                  const por = (v: Partial<typeof s>) => setD({ ...d, moedas: { ...d.moedas, [m.codigo]: { ...s, ...v } } });
                  return (
                    <div class="moeda">
                      <label class="interruptor">
                        <input type="checkbox" checked={s.activa} onChange={(e) => por({ activa: (e.target as HTMLInputElement).checked })} />
                        <span>{m.codigo} {m.nome} ({m.simbolo})</span>
                      </label>
                      {s.activa && (
                        <label class="cambio">Kz por 1
                          <input inputMode="decimal" value={s.cambio} onInput={(e) => por({ cambio: (e.target as HTMLInputElement).value })} />
                        </label>
                      )}
                    </div>
                  );
                })}
              </div>
            )}
            <div class="cartao">
              <h3>Administrador</h3>
              <Campo rotulo="Utilizador" id="as-login" erro={tentou && !d.login.trim() ? OBRIGATORIO : null}>
                <input id="as-login" value={d.login} onInput={mudar("login")} autocapitalize="off" />
              </Campo>
              <Campo rotulo="Senha" id="as-senha" erro={tentou && d.senha.length < 4 ? "Pelo menos 4 caracteres." : null}>
                <CampoSenha id="as-senha" valor={d.senha} mudar={(v) => setD({ ...d, senha: v })} autoComplete="new-password" />
              </Campo>
              <Campo rotulo="Confirmar senha" id="as-confirmar">
                <CampoSenha id="as-confirmar" valor={d.confirmar} mudar={(v) => setD({ ...d, confirmar: v })} autoComplete="new-password" />
              </Campo>
            </div>
          </div>
        </section>
      )}

      {passo === 2 && (
        <section class="cartao">
          <h2>Confira antes de começar</h2>
          <dl class="revisao">
            {linhas.map(([k, v]) => (<><dt>{k}</dt><dd>{v || "—"}</dd></>))}
          </dl>
          <Botao variante="fantasma" onClick={() => setPasso(1)}>Alterar dados</Botao>
        </section>
      )}

      {erro && <div class="caixa-erro" role="alert">{erro}</div>}
      <footer class="linha-botoes">
        {passo > 0 && <Botao variante="secundario" onClick={() => setPasso(passo - 1)}>Anterior</Botao>}
        {passo < 2 ? <Botao onClick={seguinte}>Seguinte</Botao> : <Botao ocupado={ocupado} onClick={concluir}>Concluir e começar</Botao>}
      </footer>
    </div>
  );
}

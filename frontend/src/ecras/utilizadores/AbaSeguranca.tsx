// Tab "Segurança": the authentication policy.
import { useState } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { type Politica, segurancaGuardar, segurancaObter } from "../../chamadas/utilizadores";
import { invalidar, useConsulta } from "../../estado/consultas";
import { Botao, useAccao } from "../../ui/botao";
import { Campo } from "../../ui/campos";
import { Cartao } from "../../ui/pagina";
import { mostrarToast } from "../../ui/toasts";

const NUMEROS: [keyof Politica, string, string, number, number][] = [
  ["senha_min", "Comprimento mínimo da senha", "Aplica-se às senhas novas e às mudadas", 4, 32],
  ["tentativas", "Tentativas antes de bloquear a conta", "0 = nunca bloqueia", 0, 20],
  ["bloqueio_min", "Minutos de bloqueio da conta", "Ou até o administrador a desbloquear", 1, 1440],
  ["inatividade_min", "Bloquear a sessão sem actividade (min)", "0 = nunca; a sessão retoma-se com a senha ou o PIN", 0, 480],
];

export default function AbaSeguranca() {
  const c = useConsulta<Politica>(["seguranca.obter"], () => enviar(segurancaObter()));
  if (c.erro) return <p class="campo-msg erro" role="alert">{c.erro.message}</p>;
  if (!c.dados) return <p class="a-carregar">A carregar…</p>;
  return <Formulario inicial={c.dados} guardado={c.refazer} />;
}

function Formulario({ inicial, guardado }: { inicial: Politica; guardado: () => void }) {
  const [f, setF] = useState<Record<string, any>>(() => ({ ...inicial }));
  const [ocupado, accao] = useAccao();
  const guardar = () => accao("guardar", async () => {
    const n = (k: string) => Math.trunc(Number(f[k]) || 0);
    await enviar(segurancaGuardar({ senha_min: n("senha_min"), tentativas: n("tentativas"), bloqueio_min: n("bloqueio_min"),
      inatividade_min: n("inatividade_min"), login_pin: !!f.login_pin, dois_passos_internet: !!f.dois_passos_internet }));
    mostrarToast("Política de segurança guardada.");
    invalidar(["politica"]);
    guardado();
  });
  return (
    <Cartao>
      <form onSubmit={(e) => { e.preventDefault(); guardar(); }}>
        <div class="grelha-2">
          {NUMEROS.map(([k, rotulo, dica, min, max]) => (
            <Campo rotulo={rotulo} id={`sg-${k}`} dica={dica}>
              <input id={`sg-${k}`} autoFocus={k === "senha_min"} type="number" min={min} max={max} step={1} value={f[k]}
                onInput={(e) => setF({ ...f, [k]: (e.target as HTMLInputElement).value })} />
            </Campo>
          ))}
        </div>
        <label class="verificar">
          <input type="checkbox" checked={!!f.login_pin} onChange={(e) => setF({ ...f, login_pin: (e.target as HTMLInputElement).checked })} />
          <span>Permitir entrar só com o PIN<br /><small class="nota">Útil nos terminais POS para trocar de operador depressa. Cada PIN é único; após 5 PIN errados o posto espera 5 minutos.</small></span>
        </label>
        <label class="verificar">
          <input type="checkbox" checked={!!f.dois_passos_internet} onChange={(e) => setF({ ...f, dois_passos_internet: (e.target as HTMLInputElement).checked })} />
          <span>Exigir a verificação em dois passos a quem entra pela Internet<br /><small class="nota">Pelo subdomínio da empresa só entra quem tiver ligado a verificação (menu da conta → Verificação em dois passos). Na rede da loja nada muda. Pela Internet, o PIN nunca serve para entrar.</small></span>
        </label>
        <div class="linha-botoes"><Botao type="submit" ocupado={!!ocupado}>Guardar</Botao></div>
      </form>
    </Cartao>
  );
}

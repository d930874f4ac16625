// Help pages reached from the sign-in frame.
import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { Logo } from "../ui/pagina";

export function PaginaAjuda(props: { titulo: string; voltar: () => void; children: ComponentChildren }) {
  return (
    <div class="ajuda">
      <div class="ajuda-topo"><Logo tamanho={28} /><span>Mercalo</span></div>
      <header class="ajuda-cab">
        <button type="button" class="ligacao clara" onClick={props.voltar}>← Voltar</button>
        <h1>{props.titulo}</h1>
      </header>
      <div class="ajuda-corpo">{props.children}</div>
    </div>
  );
}

const SECCOES: { id: string; titulo: string; perguntas: [string, string][] }[] = [
  { id: "entrar", titulo: "Entrar", perguntas: [
    ["Como entro no Mercalo?", "Com o utilizador e a senha que o administrador lhe deu. Se lhe deu uma senha provisória, o Mercalo pede logo uma senha só sua. Nos postos da loja com a entrada por PIN ligada, pode entrar só com o PIN no teclado numérico."],
    ["Esqueci-me da senha. O que faço?", "Se tem a verificação em dois passos ligada, carregue em «Esqueci-me da senha» no ecrã de entrada: confirma com o código da aplicação de autenticação (ou um código de recuperação) e escolhe uma senha nova. Sem ela, peça ao administrador: em Sistema → Utilizadores e Permissões, «Redefinir senha» dá-lhe uma senha provisória."],
    ["A minha conta ficou bloqueada. Como a desbloqueio?", "Depois de várias tentativas falhadas seguidas (5, por omissão), a conta fica bloqueada durante alguns minutos (15, por omissão); a mensagem diz até que horas. Espere esse tempo, ou peça ao administrador para a desbloquear na lista de utilizadores."],
    ["O que é o PIN de operador?", "Um código curto para os operadores de caixa entrarem depressa e retomarem a sessão nos postos da loja. Define-se na ficha do utilizador. Pela Internet não se usa: aí entra-se sempre com o utilizador e a senha."],
    ["O que é a verificação em dois passos?", "Além da senha, o Mercalo pede o código de 6 algarismos de uma aplicação de autenticação (Google Authenticator, Microsoft Authenticator…). Liga-se no menu do utilizador → Verificação em dois passos; guarde os códigos de recuperação num sítio seguro — servem quando o telemóvel não está à mão."],
  ] },
  { id: "aparelhos", titulo: "Aparelhos e rede", perguntas: [
    ["O que é a chave de rede?", "É a chave que liga um telemóvel, tablet, terminal POS ou outro computador ao servidor Mercalo da loja. Encontra-a no computador servidor, em Configurações → Rede. Só se pede da primeira vez em cada aparelho."],
    ["Estou fora da loja. Posso entrar?", "Sim, se a loja tiver o acesso pela Internet ligado (Configurações → Rede → Acesso pela Internet): abra o endereço da empresa e entre com o utilizador e a senha. O computador servidor tem de estar ligado e com Internet; o administrador pode exigir a verificação em dois passos a quem entra assim."],
    ["O que faz «Ocultar valores»?", "Esconde os valores em kwanzas do painel (vendas, contas a receber e a pagar, recebimentos), para quem está do outro lado do balcão não os ver. Fica guardado neste aparelho; volta-se a mostrá-los no próprio painel, no botão «Mostrar valores»."],
  ] },
  { id: "seguranca", titulo: "Segurança", perguntas: [
    ["Como protejo a minha conta?", "Use uma senha só sua e não a partilhe; ligue a verificação em dois passos; bloqueie a sessão quando se afastar do posto (o cadeado no menu ou na barra do POS) e termine a sessão em aparelhos que não são seus."],
    ["Os dados ficam guardados no telemóvel ou no browser?", "Não. Os dados ficam só no servidor da loja. No browser, cada pedido vai cifrado com a chave de rede (também pela Internet, por cima do HTTPS); a chave em si não fica guardada no aparelho, e «Desligar este aparelho» apaga a ligação."],
    ["Recebi um pedido para dar a minha senha. É do Mercalo?", "Não. O Mercalo, o administrador e o suporte nunca pedem a sua senha nem os códigos de dois passos — nem por telefone, email ou WhatsApp. Entre sempre pelo programa ou pelo endereço da sua empresa, e mude a senha se a tiver dado a alguém."],
  ] },
];

export default function Ajuda(props: { seccao: string; voltar: () => void }) {
  const [aberta, setAberta] = useState<string | null>(
    props.seccao ? SECCOES.find((s) => s.id === props.seccao)?.perguntas[0][0] ?? null : null,
  );
  useEffect(() => {
    if (props.seccao) document.getElementById(`ajuda-${props.seccao}`)?.scrollIntoView();
  }, []);
  return (
    <PaginaAjuda titulo="Perguntas frequentes" voltar={props.voltar}>
      {SECCOES.map((s) => (
        <section id={`ajuda-${s.id}`} class="ajuda-seccao">
          <h2>{s.titulo}</h2>
          {s.perguntas.map(([p, r]) => (
            <details open={aberta === p} onToggle={(e) => (e.target as HTMLDetailsElement).open && setAberta(p)}>
              <summary>{p}</summary>
              <p>{r}</p>
            </details>
          ))}
        </section>
      ))}
    </PaginaAjuda>
  );
}

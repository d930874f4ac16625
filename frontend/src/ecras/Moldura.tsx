// The frame shared by pairing, sign-in, forced password change and account mismatch.
import type { ComponentChildren } from "preact";
import { Logo } from "../ui/pagina";
import { ajudaAberta } from "../shell/navegacao";

const CARTOES = [
  ["Integrações", "Loja online ligada", "As encomendas do site entram como notas de encomenda e facturas.", "integracoes"],
  ["Ponto de venda", "Venda em qualquer aparelho", "Telemóvel, tablet ou terminal POS, pela rede da loja.", "pos"],
  ["Gestão", "Números em tempo real", "Vendas por loja, por mês e por artigo, prontas a imprimir.", "gestao"],
];

export function Moldura(props: {
  empresa?: string | null;
  linha?: string;
  titulo?: string;
  texto?: ComponentChildren;
  // The help section "Perguntas frequentes" opens on (all sections when absent).
  ajuda?: string;
  children: ComponentChildren;
}) {
  return (
    <div class="moldura">
      <aside class="moldura-painel">
        <div class="moldura-marca">
          <Logo tamanho={40} />
          <span>Mercalo</span>
        </div>
        <div class="moldura-cartoes">
          {CARTOES.map(([etiqueta, titulo, texto, imagem]) => (
            <div class="moldura-cartao">
              <div class={`ecra-miniatura ecra-${imagem}`} aria-hidden="true">
                <i /><i /><i /><i />
              </div>
              <div>
                <small>{etiqueta}</small>
                <strong>{titulo}</strong>
                <p>{texto}</p>
              </div>
            </div>
          ))}
        </div>
      </aside>
      <main class="moldura-coluna">
        <div class="moldura-barra">
          <Logo tamanho={28} />
          <span>Mercalo</span>
          {props.empresa && <em>{props.empresa}</em>}
        </div>
        {props.empresa && <div class="moldura-empresa">{props.empresa}</div>}
        <div class="moldura-form">
          <p class="moldura-linha">{props.linha ?? "Bem-vindo ao"}</p>
          <h1 class="moldura-titulo">{props.titulo ?? "Mercalo"}</h1>
          <hr />
          {props.texto && <p class="moldura-texto">{props.texto}</p>}
          {props.children}
        </div>
        <footer class="moldura-rodape">
          <button type="button" class="ligacao" onClick={() => (ajudaAberta.value = props.ajuda ?? "")}>
            Perguntas frequentes
          </button>
          <button type="button" class="ligacao" onClick={() => (ajudaAberta.value = "seguranca")}>Segurança</button>
        </footer>
      </main>
    </div>
  );
}

export const OBRIGATORIO = "Este campo é obrigatório";

// "Como ligar": copyable examples of calls on this installation's address.
import { Botao } from "../../ui/botao";
import { Cartao } from "../../ui/pagina";
import { copiarComAviso } from "./copiar";
import { exemplos } from "./endereco";

export default function Exemplos({ endereco }: { endereco: string }) {
  return (
    <Cartao>
      <h2>Como ligar</h2>
      <p class="nota">Valores em cêntimos de Kz (1 140,00 Kz = 114000). As listas vêm por páginas: repita o pedido com desde_id igual ao seguinte da resposta até mais ser falso. A descrição completa (para o Postman ou o Swagger) está em {endereco}/openapi.json.</p>
      {exemplos(endereco).map(([titulo, comando]) => (
        <div class="exemplo-api">
          <h3>{titulo}</h3>
          <pre class="selecionavel" data-exemplo={titulo}>{comando}</pre>
          <Botao variante="fantasma" tamanho="sm" onClick={() => copiarComAviso(comando, "Exemplo copiado")}>Copiar</Botao>
        </div>
      ))}
    </Cartao>
  );
}

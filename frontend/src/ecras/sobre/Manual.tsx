// The manual view: the short manual, the menu map and the keyboard shortcuts.
import { SECCOES } from "../../shell/menu";
import { Cartao } from "../../ui/pagina";

const MANUAL: [string, string][] = [
  ["Navegação", "Prima Ctrl+K (⌘K no Mac) em qualquer ecrã para ir para um ecrã ou encontrar um documento, cliente ou artigo. Marque com a estrela os ecrãs que mais usa: ficam em Favoritos, no topo do menu. O menu pode recolher-se (fica só com os ícones) e, no menu do utilizador (canto superior direito), escolhe o tema claro ou escuro e tabelas compactas."],
  ["Primeiros passos", "Preencha a empresa (Configurações), crie os utilizadores e as permissões, configure o posto e a impressora e, se vem do DORUNA antigo, use «Importar dados do DORUNA» antes de começar a facturar."],
  ["Documentos", "Todos os documentos (facturas, recibos, notas de crédito, guias, compras e stock) usam o mesmo ecrã. As séries são automáticas por posto e ano. Um documento emitido não se altera: anula-se com motivo ou corrige-se com nota de crédito."],
  ["POS", "O caixa tem de estar aberto para vender. No fecho conte o dinheiro: o sistema mostra a diferença para o valor esperado. Os talões podem sair na impressora térmica (ESC/POS) ou pelo diálogo de impressão."],
  ["Stock", "O stock muda em cada documento. Artigos com lotes saem pelo lote que expira primeiro. Use o Inventário para acertar contagens e o Recálculo de Stock se suspeitar de existências erradas."],
  ["Tesouraria", "Recebimentos e pagamentos dos documentos entram sozinhos no fluxo de caixa. Movimentos manuais, transferências entre contas e centros de custo estão em Tesouraria."],
  ["Recursos humanos", "Lance as alterações do mês (horas extra, faltas, subsídios), simule, processe e pague pela tesouraria. Confirme a tabela de IRT na Configuração Salarial antes do primeiro processamento."],
  ["SAF-T e AGT", "Exporte o SAF-T (facturação, aquisição ou Estado) em Gestão de Finanças. Carregue a chave privada da empresa em Configurações para assinar os documentos."],
  ["Cópias de segurança", "É feita uma cópia automática por dia (as últimas 14 ficam guardadas). Faça também cópias manuais para um disco externo ou para a nuvem."],
];

const ATALHOS_GESTAO: [string, string][] = [
  ["Ctrl+K", "Pesquisar ou ir para: ecrãs, documentos, clientes, NIF e artigos (⌘K no Mac)"],
  ["↑ / ↓", "Escolher um resultado da pesquisa; Enter abre"],
  ["Esc", "Fechar a pesquisa, menus e janelas"],
];

const ATALHOS_POS: [string, string][] = [
  ["F2", "Pesquisar artigo / ler código de barras (3*código = 3 unidades)"], ["F3", "Quantidade da linha"],
  ["F4", "Escolher cliente"], ["F5", "Novo cliente / alterar dados do cliente"], ["F6", "Desconto da linha"],
  ["F7", "Alterar preço (permissão ou PIN de supervisor)"], ["F8", "Desconto global (% ou valor)"],
  ["F9", "Descrição da linha"], ["F10", "Suspender documento"], ["F11", "Abrir documentos suspensos"],
  ["F12", "Pagamento e finalizar"], ["Del", "Apagar linha (permissão ou PIN)"], ["↑ / ↓", "Mudar de linha"],
  ["Ctrl+G", "Abrir a gaveta (impressora térmica)"], ["Alt+N", "Abrir outra venda em paralelo (a actual fica à espera)"],
  ["Alt+← / Alt+→", "Passar para a venda anterior / seguinte"],
];

function Atalhos({ titulo, linhas }: { titulo: string; linhas: [string, string][] }) {
  return (
    <Cartao>
      <h2>{titulo}</h2>
      <table class="tabela compacta">
        <tbody>{linhas.map(([k, t]) => <tr><td><kbd>{k}</kbd></td><td>{t}</td></tr>)}</tbody>
      </table>
    </Cartao>
  );
}

export default function Manual() {
  return (
    <div class="grelha-2">
      <Cartao>
        <h2>Manual rápido</h2>
        {MANUAL.map(([t, x]) => <><h3>{t}</h3><p>{x}</p></>)}
      </Cartao>
      <Cartao>
        <h2>Menus</h2>
        {SECCOES.map((s) => (
          <p><strong>{s.titulo}</strong><br />
            {s.entradas.filter((en) => en.rota).map((en, i) => <>{i > 0 && " · "}<a href={`#${en.rota}`}>{en.rotulo}</a></>)}
          </p>
        ))}
      </Cartao>
      <Atalhos titulo="Atalhos da gestão" linhas={ATALHOS_GESTAO} />
      <Atalhos titulo="Atalhos do POS" linhas={ATALHOS_POS} />
    </div>
  );
}

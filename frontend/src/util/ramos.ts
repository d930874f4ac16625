// Business-branch profiles: article attributes, summary, suggested families
// and selling points of each branch.

export type CampoRamo = { id: string; rotulo: string; largo?: boolean; tipo?: "numero" | "sim"; dica?: string };
export type Ramo = {
  id: string;
  nome: string;
  descricao: string;
  campos: CampoRamo[];
  resumo: string[];
  familias: string[];
  dicas: string[];
  rotuloCodigo?: string;
  novoArtigo?: Record<string, unknown>;
  vendasComNome?: string;
  variantes?: { id: string; rotulo: string; sugestoes: string[] }[];
};

const MARCA: CampoRamo = { id: "marca", rotulo: "Marca" };
const MODELO: CampoRamo = { id: "modelo", rotulo: "Modelo" };
const REF_OEM: CampoRamo = { id: "ref_fabricante", rotulo: "Ref. do fabricante (OEM)" };
const tamanhos = ["XS", "S", "M", "L", "XL", "XXL", ...Array.from({ length: 10 }, (_, i) => String(36 + i))];

export const RAMOS: Ramo[] = [
  { id: "comercio", nome: "Comércio geral / loja", descricao: "Loja de bairro, cantina, bazar, comércio misto.",
    campos: [MARCA], resumo: ["marca"], familias: ["Geral"],
    dicas: ["POS com leitor de códigos de barras", "Stock, compras e contas correntes", "Promoções e fidelização"] },
  { id: "supermercado", nome: "Supermercado, mercearia, minimercado", descricao: "Muitos artigos, leitor de códigos, balança e validades.",
    campos: [MARCA, { id: "origem", rotulo: "Origem / país" }], resumo: ["marca"],
    familias: ["Mercearia", "Bebidas", "Laticínios", "Talho", "Peixaria", "Padaria", "Frutas e legumes", "Congelados", "Higiene", "Limpeza"],
    dicas: ["Etiquetas da balança (peso ou preço no código EAN-13)", "Vários códigos de barras por artigo (unidade, pack, caixa)", "Lotes e validades com aviso", "Vendas em paralelo e várias caixas em rede"] },
  { id: "livraria", nome: "Livraria e papelaria", descricao: "Livros com ISBN, autor e editora; material escolar e de escritório.",
    campos: [{ id: "autor", rotulo: "Autor(es)", largo: true }, { id: "editora", rotulo: "Editora" }, { id: "ano", rotulo: "Ano de edição", tipo: "numero" },
      { id: "edicao", rotulo: "Edição", dica: "Ex.: 3.ª edição" }, { id: "coleccao", rotulo: "Colecção" }, { id: "idioma", rotulo: "Idioma" },
      { id: "paginas", rotulo: "Páginas", tipo: "numero" }],
    resumo: ["autor", "editora"], rotuloCodigo: "ISBN / código de barras",
    familias: ["Literatura", "Escolar", "Infantil", "Técnico e universitário", "Religião", "Jornais e revistas", "Papelaria", "Material escolar"],
    dicas: ["O ISBN é o código de barras do livro: é conferido e o ISBN-10 passa a ISBN-13", "Pesquisa no POS por título, autor, editora ou ISBN", "Encomendas a fornecedores e devoluções (notas de crédito)"] },
  { id: "farmacia", nome: "Farmácia e parafarmácia", descricao: "Medicamentos com lote e validade, princípio activo e receita.",
    campos: [{ id: "dci", rotulo: "Princípio activo (DCI)", largo: true }, { id: "dosagem", rotulo: "Dosagem", dica: "Ex.: 500 mg" },
      { id: "forma", rotulo: "Forma farmacêutica", dica: "Comprimidos, xarope…" }, { id: "laboratorio", rotulo: "Laboratório" },
      { id: "receita", rotulo: "Sujeito a receita médica", tipo: "sim", dica: "O POS avisa para confirmar a receita" }],
    resumo: ["dci", "dosagem"], novoArtigo: { controla_lote: true },
    familias: ["Medicamentos", "Genéricos", "Parafarmácia", "Higiene e cosmética", "Bebé e mamã", "Ortopedia", "Dispositivos médicos"],
    dicas: ["Lotes e validades (sai primeiro o que expira primeiro)", "Pesquisa pelo princípio activo", "Aviso de receita médica no POS"] },
  { id: "moda", nome: "Moda, vestuário e calçado", descricao: "Tamanhos e cores, marcas e colecções.",
    campos: [MARCA, MODELO, { id: "tamanho", rotulo: "Tamanho" }, { id: "cor", rotulo: "Cor" }, { id: "coleccao", rotulo: "Colecção / estação" }, { id: "material", rotulo: "Material" }],
    resumo: ["tamanho", "cor"],
    variantes: [{ id: "tamanho", rotulo: "Tamanhos", sugestoes: tamanhos },
      { id: "cor", rotulo: "Cores", sugestoes: ["Preto", "Branco", "Azul", "Vermelho", "Verde", "Cinzento", "Bege", "Castanho", "Rosa", "Amarelo"] }],
    familias: ["Homem", "Senhora", "Criança", "Calçado", "Acessórios", "Desporto"],
    dicas: ["Gerar variantes: um artigo por tamanho e cor, cada um com o seu stock", "Pesquisa no POS pelo modelo, tamanho ou cor", "Trocas com nota de crédito"] },
  { id: "electronica", nome: "Electrónica, informática e telemóveis", descricao: "Marca e modelo, n.º de série ou IMEI e garantia na factura.",
    campos: [MARCA, MODELO, { id: "garantia_meses", rotulo: "Garantia (meses)", tipo: "numero", dica: "Fica escrita na linha da factura" },
      { id: "pede_serie", rotulo: "Pedir o n.º de série / IMEI na venda", tipo: "sim" }],
    resumo: ["marca", "modelo"], familias: ["Telemóveis", "Informática", "Acessórios", "Electrodomésticos", "Áudio e vídeo", "Reparações"],
    dicas: ["N.º de série / IMEI pedido no POS e escrito na factura", "Garantia impressa na linha", "Reparações como serviços (ordens de trabalho)"] },
  { id: "ferragens", nome: "Ferragens e materiais de construção", descricao: "Medidas, marcas, venda ao metro, ao kg e à unidade.",
    campos: [MARCA, { id: "medida", rotulo: "Medida / dimensões" }, { id: "material", rotulo: "Material" }], resumo: ["medida", "marca"],
    familias: ["Cimento e inertes", "Ferro e aço", "Canalização", "Electricidade", "Tintas", "Ferramentas", "Fixação", "Madeiras"],
    dicas: ["Quantidades com casas decimais (metro, kg, m²)", "Preços por nível (balcão, revendedor, obra)", "Guias de transporte para entregas"] },
  { id: "autopecas", nome: "Peças auto e acessórios", descricao: "Referência do fabricante e viaturas a que serve.",
    campos: [MARCA, REF_OEM, { id: "aplicacao", rotulo: "Aplicação (viaturas)", largo: true, dica: "Ex.: Toyota Hilux 2015-2022" }],
    resumo: ["ref_fabricante", "aplicacao"], familias: ["Motor", "Travões", "Suspensão", "Filtros", "Óleos e lubrificantes", "Eléctrica", "Pneus", "Carroçaria"],
    dicas: ["Pesquisa pela ref. do fabricante ou pela viatura", "Vários códigos por artigo (equivalências)", "Oficina: viaturas e ordens de reparação"] },
  { id: "restauracao", nome: "Restauração, café, bar e pastelaria", descricao: "Mesas e pedidos em paralelo, pratos sem stock próprio.",
    campos: [{ id: "alergenos", rotulo: "Alergénios", largo: true, dica: "Ex.: glúten, leite, frutos secos" }], resumo: [],
    novoArtigo: { controla_stock: false }, vendasComNome: "Mesa",
    familias: ["Pratos", "Entradas", "Sobremesas", "Bebidas", "Cafetaria", "Pastelaria", "Vinhos"],
    dicas: ["Cada mesa ou pedido é uma venda em paralelo, com nome («Mesa 4»)", "Botões grandes por família no POS táctil", "Telemóveis e tablets dos empregados pelo browser"] },
  { id: "servicos", nome: "Prestação de serviços", descricao: "Consultoria, contabilidade, advocacia, limpeza, segurança, manutenção, formação…",
    campos: [{ id: "duracao_min", rotulo: "Duração habitual (min)", tipo: "numero" }], resumo: [], novoArtigo: { tipo: "S", unidade: "H" },
    familias: ["Consultoria", "Avenças", "Manutenção", "Formação", "Deslocações", "Projectos"],
    dicas: ["Avenças: contratos que se facturam todos os meses (ou trimestre, ou ano) de uma vez", "Retenção na fonte nas facturas", "Contas correntes e avisos de vencimento"] },
  { id: "beleza", nome: "Salão de beleza, barbearia, estética e clínica", descricao: "Serviços com duração, profissional e produtos.",
    campos: [{ id: "duracao_min", rotulo: "Duração (min)", tipo: "numero" }], resumo: [], novoArtigo: { tipo: "S" }, vendasComNome: "Cliente",
    familias: ["Cabelo", "Barbearia", "Unhas", "Estética", "Massagens", "Produtos"],
    dicas: ["Cada cliente em atendimento é uma venda em paralelo, com nome", "Vendedor por documento e comissões de cada profissional", "Fidelização com pontos"] },
  { id: "oficina", nome: "Oficina auto", descricao: "Viaturas, ordens de reparação, peças e mão de obra.",
    campos: [MARCA, REF_OEM, { id: "aplicacao", rotulo: "Aplicação (viaturas)", largo: true }], resumo: ["ref_fabricante"],
    familias: ["Mão de obra", "Peças", "Óleos e lubrificantes", "Pneus", "Diagnóstico"],
    dicas: ["Módulo Oficina: viaturas e ordens de reparação", "Mecânico por linha", "Facturar a ordem de reparação"] },
  { id: "grossista", nome: "Distribuição e venda por grosso", descricao: "Embalagens, níveis de preço por cliente e encomendas.",
    campos: [MARCA, { id: "embalagem", rotulo: "Embalagem", dica: "Ex.: cx 12 × 1 L" }], resumo: ["embalagem", "marca"],
    familias: ["Bebidas", "Mercearia", "Higiene", "Limpeza"],
    dicas: ["4 níveis de preço por cliente", "Código de barras por embalagem (vende a caixa)", "Encomendas, guias de transporte e sugestão de compras"] },
];

/** The branch of an id; an unknown id counts as "comercio". */
export const ramoDe = (id: unknown): Ramo => RAMOS.find((r) => r.id === id) ?? RAMOS[0];

/** An article's attributes: its atributos object (a JSON text is parsed); anything else is empty. */
export function atributosDe(artigo: { atributos?: unknown }): Record<string, unknown> {
  let a = artigo?.atributos;
  if (typeof a === "string") {
    try {
      a = JSON.parse(a);
    } catch {
      return {};
    }
  }
  return a && typeof a === "object" && !Array.isArray(a) ? (a as Record<string, unknown>) : {};
}

/** The values of the branch's summary attributes that are not empty and not yes/no, joined by " · ". */
export function resumoDoArtigo(ramo: Ramo, artigo: { atributos?: unknown }): string {
  const a = atributosDe(artigo);
  return ramo.resumo
    .map((id) => a[id])
    .filter((v) => v !== undefined && v !== null && v !== "" && typeof v !== "boolean")
    .map(String)
    .join(" · ");
}

/** "S/N <serial>" and "Garantia <n> mês|meses", joined by " · ". */
export function linhaExtra(serie?: string | null, garantiaMeses?: number | null): string {
  const partes: string[] = [];
  if (serie) partes.push(`S/N ${serie}`);
  if (garantiaMeses && garantiaMeses > 0) partes.push(`Garantia ${garantiaMeses} ${garantiaMeses === 1 ? "mês" : "meses"}`);
  return partes.join(" · ");
}

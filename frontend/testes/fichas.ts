// A plain article record as the dialog holds it, for the call builders' tables.
import type { FichaArtigo } from "../src/chamadas/catalogo";

export const fichaDeArtigo = (extra: Partial<FichaArtigo> = {}): FichaArtigo => ({
  descricao: "Sumo de manga 1L",
  tipo: "P",
  taxa_iva_id: 1,
  custo: 50000,
  precos: [87719, 0, 0, 0],
  pvps: [100000, 0, 0, 0],
  controla_stock: true,
  permite_negativo: false,
  controla_lote: false,
  composto: false,
  ...extra,
});

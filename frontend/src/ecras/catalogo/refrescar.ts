// What the catalogue screens refresh after a change of articles: their list and the POS grid.
import { invalidar } from "../../estado/consultas";

export function refrescarArtigos(): void {
  invalidar(["artigos"]);
  invalidar(["pos-grelha"]);
}

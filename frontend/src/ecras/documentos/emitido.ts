// Issuing from a form: one key per form, so that a repeated request answers
// with the document already issued; the key is renewed once it is.
import type { MutableRef } from "preact/hooks";
import { enviar } from "../../chamadas/chamada";
import { documentosEmitir, type Emitir } from "../../chamadas/documentos";
import { invalidar } from "../../estado/consultas";
import { mostrarToast } from "../../ui/toasts";

/** Issues the request, says "<numero_doc> emitido.", refreshes the cached queries and gives the new document. */
export async function emitirDocumento(pedido: Emitir, chave: MutableRef<string>): Promise<{ id: number; numero_doc: string }> {
  const r = await enviar<any>(documentosEmitir({ ...pedido, idempotencia: chave.current }));
  const d = r.documento ?? r;
  chave.current = crypto.randomUUID();
  mostrarToast(`${d.numero_doc} emitido.`);
  invalidar();
  return { id: Number(d.id), numero_doc: d.numero_doc };
}

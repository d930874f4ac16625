// Copying a key, a secret, the address or an example: the toast names what was copied.
import { copiar } from "../../transporte/chamar";
import { mostrarToast, toastErro } from "../../ui/toasts";

export const copiarComAviso = (texto: string, rotulo: string): Promise<void> => copiar(texto).then(() => mostrarToast(`${rotulo}.`), toastErro);

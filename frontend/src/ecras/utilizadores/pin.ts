// The PIN field of the user dialog: digits, and "-" to remove the PIN.
import { PIN_MAX } from "../../ui/TecladoPin";

/** What the field keeps of a typed text: only digits and "-", at most eight characters. */
export const mascaraPin = (texto: string): string => texto.replace(/[^0-9-]/g, "").slice(0, PIN_MAX);

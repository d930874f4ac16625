// A writing button's call: busy while it runs, a second press meanwhile does
// nothing, a failure goes to a toast (the form stays as it was).
import { useRef, useState } from "preact/hooks";
import { toastErro } from "./toasts";

export function useUmaVez(): [boolean, (f: () => Promise<unknown>) => Promise<void>] {
  const [ocupado, setOcupado] = useState(false);
  const corre = useRef(false);
  return [ocupado, async (f) => {
    if (corre.current) return;
    corre.current = true;
    setOcupado(true);
    try {
      await f();
    } catch (e) {
      toastErro(e);
    } finally {
      corre.current = false;
      setOcupado(false);
    }
  }];
}

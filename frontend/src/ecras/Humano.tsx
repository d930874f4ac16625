// The robot check (Cloudflare Turnstile), shown when the policy carries a site key.
import { useEffect, useRef } from "preact/hooks";

declare global {
  interface Window {
    turnstile?: { render(el: HTMLElement, o: object): string; reset(id: string): void };
  }
}

let carregado: Promise<void> | null = null;
function carregarScript(): Promise<void> {
  if (!carregado)
    carregado = new Promise((ok, falha) => {
      const s = document.createElement("script");
      s.src = "https://challenges.cloudflare.com/turnstile/v0/api.js?render=explicit";
      s.async = true;
      s.onload = () => ok();
      s.onerror = () => falha(new Error("robot check"));
      document.head.appendChild(s);
    });
  return carregado;
}

export function VerificacaoHumana(props: { chave: string; repor: number; token: (t: string | null) => void }) {
  const caixa = useRef<HTMLDivElement>(null);
  const id = useRef<string | null>(null);
  useEffect(() => {
    carregarScript()
      .then(() => {
        if (!caixa.current || !window.turnstile || id.current) return;
        id.current = window.turnstile.render(caixa.current, {
          sitekey: props.chave,
          language: "pt",
          size: "flexible",
          callback: (t: string) => props.token(t),
          "expired-callback": () => props.token(null),
          "error-callback": () => props.token(null),
        });
      })
      .catch(() => {});
  }, [props.chave]);
  useEffect(() => {
    if (props.repor && id.current && window.turnstile) window.turnstile.reset(id.current);
    props.token(null);
  }, [props.repor]);
  return <div class="humano" ref={caixa} />;
}

// The till's icons, drawn inline: emoji and symbol glyphs depend on the
// system's fonts and show as empty boxes where none has them.
import type { ComponentChildren } from "preact";

function Icone({ children }: { children: ComponentChildren }) {
  return (
    <svg class="icone" width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"
      stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">
      {children}
    </svg>
  );
}

export const IconeApagar = () => (
  <Icone>
    <path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3" />
  </Icone>
);

export const IconeEditar = () => (
  <Icone>
    <path d="M4 20h4L19 9a2.8 2.8 0 0 0-4-4L4 16v4zM13.5 6.5l4 4" />
  </Icone>
);

export const IconeTeclado = () => (
  <Icone>
    <rect x="2" y="6" width="20" height="12" rx="2" />
    <path d="M6 10h.01M10 10h.01M14 10h.01M18 10h.01M7 14h10" />
  </Icone>
);

export const IconeCamara = () => (
  <Icone>
    <path d="M4 8h3l2-3h6l2 3h3v11H4z" />
    <circle cx="12" cy="13" r="3.5" />
  </Icone>
);

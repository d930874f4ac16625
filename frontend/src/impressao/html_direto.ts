// The HTML of a printed cell written straight from its elements (a figure in a
// span of its class, a name beside a small note), the same a Preact render of
// them would leave in the page, without rendering them: a long table's hundred
// thousand cells cost a render each otherwise. What it cannot write the same (a
// component, a style, a property that is not a plain attribute, an element
// the parser reads in a way of its own) is left to a render.
import { type ComponentChildren, Fragment, type VNode } from "preact";
import { escapar as texto } from "./em_fatias";

/** Elements written straight: text-level ones and plain blocks, none read by the parser in a way of its own. */
const ELEMENTOS = new Set(["span", "small", "b", "strong", "i", "em", "u", "s", "sub", "sup", "mark", "abbr", "code", "div", "p", "br"]);
const VAZIOS = new Set(["br"]);

// How Preact gives each prop to the page: through the element's property (`id`, `title`: null leaves the
// attribute empty) or as an attribute (null or false leave none, but for an aria- or data- one).
const PROPRIEDADES: Record<string, string> = { id: "id", title: "title", lang: "lang", className: "class" };
const ATRIBUTOS = /^(class|role|colspan|rowspan|colSpan|rowSpan|(aria|data)-[a-z][a-z0-9-]*)$/;

const valor = (t: string): string => (/[&"]/.test(t) ? t.replace(/&/g, "&amp;").replace(/"/g, "&quot;") : t);

/** The HTML of `v` as a render of it would give it; null when only a render gives it. */
export function htmlDireto(v: ComponentChildren): string | null {
  if (typeof v === "string") return texto(v);
  if (typeof v === "number") return String(v);
  if (v === null || v === undefined || typeof v === "boolean") return "";
  if (Array.isArray(v)) {
    let html = "";
    for (const x of v) {
      const h = htmlDireto(x);
      if (h === null) return null;
      html += h;
    }
    return html;
  }
  return htmlDoElemento(v as VNode<Record<string, unknown>>);
}

function htmlDoElemento(no: VNode<Record<string, unknown>>): string | null {
  // A vnode is an object Preact made (its `constructor` left undefined): anything else (a signal) goes to a render.
  if (typeof no !== "object" || no.constructor !== undefined || !("props" in no)) return null;
  if (no.type === Fragment) return htmlDireto(no.props.children as ComponentChildren);
  if (typeof no.type !== "string" || !ELEMENTOS.has(no.type)) return null;
  let abertura = "<" + no.type;
  const escritos = new Set<string>();
  for (const nome in no.props) {
    if (nome === "children") continue;
    const x = no.props[nome];
    if (nome[0] === "o" && nome[1] === "n") continue; // a handler: no attribute
    if (x === undefined) continue;
    if (typeof x !== "string" && typeof x !== "number" && typeof x !== "boolean" && x !== null) return null;
    const propriedade = PROPRIEDADES[nome];
    let atributo: string;
    let escrito: string;
    if (propriedade) {
      atributo = propriedade;
      escrito = x === null ? "" : String(x);
    } else if (ATRIBUTOS.test(nome)) {
      atributo = nome.toLowerCase();
      if (x === null || (x === false && nome[4] !== "-")) continue;
      escrito = String(x);
    } else return null;
    // One attribute given twice (`class` and `className`): which value the page keeps is the render's to say.
    if (escritos.has(atributo)) return null;
    escritos.add(atributo);
    abertura += ` ${atributo}="${valor(escrito)}"`;
  }
  if (VAZIOS.has(no.type)) return no.props.children == null ? abertura + ">" : null;
  const dentro = htmlDireto(no.props.children as ComponentChildren);
  return dentro === null ? null : `${abertura}>${dentro}</${no.type}>`;
}

// The style sheet's :has() rules ask for elements by what they are (a class,
// an id), never by a :not() or :empty inside the parentheses: with one of
// those, every node put anywhere in the page (a printout of thousands of pages
// built in the hidden print area) makes the browser look through the whole
// page again for the rule's element at the next frame.
import { readFileSync } from "node:fs";
import { expect, it } from "vitest";

// What each :has( holds, up to its closing parenthesis.
function argumentosDeHas(css: string): string[] {
  const args: string[] = [];
  for (let i = css.indexOf(":has("); i >= 0; i = css.indexOf(":has(", i + 1)) {
    let nivel = 0;
    let j = i + 4;
    for (; j < css.length; j++) {
      if (css[j] === "(") nivel++;
      else if (css[j] === ")" && --nivel === 0) break;
    }
    args.push(css.slice(i + 5, j));
  }
  return args;
}

it("no :has() of the style sheet holds a :not() or :empty", () => {
  const css = readFileSync(`${process.cwd()}/src/estilos.css`, "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
  const args = argumentosDeHas(css);
  expect(args.length).toBeGreaterThan(0);
  expect(args.filter((a) => /:not\(|:empty/.test(a))).toEqual([]);
});

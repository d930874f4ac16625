// Draws the PNG icons from favicon.svg with the system's chromium (run by hand
// when the icon changes; the PNGs are kept in public/icons).
import { readFileSync } from "node:fs";
import { chromium } from "playwright-core";

const svg = readFileSync(new URL("../public/favicon.svg", import.meta.url), "utf8");
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium" });
const page = await browser.newPage();
for (const [nome, lado, margem, fundo] of [
  ["icon-192.png", 192, 0, "transparent"],
  ["icon-512.png", 512, 0, "transparent"],
  ["maskable-512.png", 512, 0.1, "#0b433e"],
  ["apple-touch-icon.png", 180, 0, "#0b433e"],
]) {
  await page.setViewportSize({ width: lado, height: lado });
  const dentro = Math.round(lado * (1 - 2 * margem));
  await page.setContent(
    `<body style="margin:0;background:${fundo};display:flex;align-items:center;justify-content:center;width:${lado}px;height:${lado}px">` +
      svg.replace("<svg ", `<svg width="${dentro}" height="${dentro}" `) + "</body>",
  );
  await page.screenshot({ path: new URL(`../public/icons/${nome}`, import.meta.url).pathname, omitBackground: fundo === "transparent" });
}
await browser.close();

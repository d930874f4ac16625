import { defineConfig } from "vite";

export default defineConfig({
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  build: { target: "es2020", assetsInlineLimit: 0, reportCompressedSize: false, chunkSizeWarningLimit: 600 },
  // A worker's modules may load others on demand (the sealed channel's script library).
  worker: { format: "es" },
  test: {
    include: ["testes/**/*.test.{ts,tsx}"], setupFiles: ["testes/preparar.ts"], environment: "node", testTimeout: 60_000,
    // The files share their workers: a fresh process, DOM library and test
    // libraries for each file cost more than most files' tests. The setup
    // file gives each file the fresh modules and globals it would have had.
    isolate: false,
    // Preact and its signals keep hooks and state in their modules: each file
    // loads them afresh with the app's modules instead of sharing one copy.
    server: { deps: { inline: [/preact/] } },
  },
} as any);

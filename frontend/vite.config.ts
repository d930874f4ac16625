import { defineConfig } from "vite";

export default defineConfig({
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  build: { target: "es2020", assetsInlineLimit: 0, reportCompressedSize: false, chunkSizeWarningLimit: 600 },
  // A worker's modules may load others on demand (the sealed channel's script library).
  worker: { format: "es" },
  test: { include: ["testes/**/*.test.{ts,tsx}"], setupFiles: ["testes/preparar.ts"], environment: "node", testTimeout: 60_000 },
} as any);

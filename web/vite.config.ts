import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { readFileSync } from "node:fs";
import { endpointsFromEnv } from "./src/config/endpoints.ts";

// The program's version, as web/package.json carries it (a CTest keeps it
// equal to project(VERSION) in native/CMakeLists.txt).
const { version } = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8")) as { version: string };

// Outside addresses are build settings from the environment; a product
// value that is not https (or not an address) stops the build here.
const { endpoints, problems: endpointProblems } = endpointsFromEnv(process.env);
if (endpointProblems.length) throw new Error(`endpoint settings refused:\n${endpointProblems.join("\n")}`);

// Absolute paths: every window's document is "/index.html" whatever its
// query or deep link, so relative chunk paths would break on "/a/b".
export default defineConfig({
  base: "/",
  plugins: [react()],
  // "#/x" is web/src/x (tsconfig.json's paths say the same to tsc); vitest
  // and the e2e build read this file too.
  resolve: {
    alias: [{ find: /^#\//, replacement: fileURLToPath(new URL("./src/", import.meta.url)) }],
  },
  define: { __RAVO_PROGRAM_VERSION__: JSON.stringify(version), __RAVO_ENDPOINTS__: JSON.stringify(endpoints) },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    rolldownOptions: {
      output: {
        entryFileNames: "_velk/static/js/web/[name]-[hash].js",
        chunkFileNames: "_velk/static/js/web/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
        hashCharacters: "hex",
        // The bridge package is its own chunk, "__common", shared by every
        // window's entry and loaded only where the desktop shell runs. The
        // rich-text editor and the packages only it uses are another, fetched
        // the first time a description is edited richly (its loader stays
        // with the caller).
        codeSplitting: {
          groups: [
            { name: "__common", test: /[\\/]src[\\/]platform[\\/]bridge[\\/]/ },
            {
              name: "rich-editor",
              // Only what the test names: React, the texts and the theme the
              // editor also uses stay where the page already has them.
              includeDependenciesRecursively: false,
              test: /[\\/]src[\\/]features[\\/]chat[\\/]rich[\\/](?!load\.ts$)|[\\/]node_modules[\\/](?:@tiptap|prosemirror-[^\\/]+|marked|linkifyjs|orderedmap|rope-sequence|w3c-keyname|fast-equals|use-sync-external-store)[\\/]/,
            },
          ],
        },
      },
    },
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
  },
});

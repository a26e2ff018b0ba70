// Fails the product build when a test-only hook reached web/dist (or the
// folder named as the argument, where the build wrote it): the test routes of
// the e2e server, the e2e build's module handle and its endpoint override
// exist only in web/dist-e2e. Also when Studio text reached the entry script.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";

const root = process.argv[2]
  ? resolve(process.argv[2])
  : new URL("../dist/", import.meta.url).pathname;
const forbidden = ["/__test/", "__RAVO_E2E__", "__RAVO_E2E_ENDPOINTS__", "ravo_e2e_voice_hosts_v1"];
const found = [];
(function walk(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path);
    else {
      const text = readFileSync(path, "latin1");
      for (const mark of forbidden) if (text.includes(mark)) found.push(`${path}: ${mark}`);
    }
  }
})(root);
// The Studio is its own chunk, loaded on first use: its texts must not have
// been pulled into the entry script that index.html loads.
const html = readFileSync(join(root, "index.html"), "utf8");
for (const m of html.matchAll(/<script[^>]*type="module"[^>]*src="([^"]+)"/g)) {
  const entry = join(root, m[1].replace(/^\//, ""));
  const text = readFileSync(entry, "utf8");
  const leaked = text.match(/["'`]studio\.[A-Za-z0-9_.]+/);
  if (leaked) found.push(`${entry}: Studio text ${leaked[0].slice(1)} in the entry chunk`);
}
if (found.length) {
  console.error(`check-dist: test-only or misplaced code in the product build:\n${found.join("\n")}`);
  process.exit(1);
}

// Fails the product build when a test-only hook reached web/dist (or the
// folder named as the argument, where the build wrote it): the test routes of
// the e2e server, the e2e build's module handle and its endpoint override
// exist only in web/dist-e2e.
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
if (found.length) {
  console.error(`check-dist: test-only code in the product build:\n${found.join("\n")}`);
  process.exit(1);
}

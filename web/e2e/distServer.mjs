// The web build as the desktop program serves it, for the browser tests:
// web/dist on a loopback port, every HTML answer with the Content-Security-
// Policy the program sends for it (printed by build/bin/print_web_csp), unknown paths
// answered with the document, and a stand-in for the command bridge at
// POST /__ipc/{command}: "echo" answers its body, anything else the
// "Command {name} not found" text; a call without the page's token is
// refused as the program refuses it.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const distDir = join(web, "dist");
const binDir = process.env.RAVO_BIN_DIR ?? join(web, "..", "build", "bin");

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".ico": "image/x-icon",
  ".png": "image/png",
  ".woff2": "font/woff2",
};

// With a path, the policy the program sends with that one document.
export function programCsp(path) {
  const tool = join(binDir, "print_web_csp");
  if (!existsSync(tool)) throw new Error(`${tool} is missing: build the native tree first`);
  return execFileSync(tool, path ? [path] : [], { encoding: "utf8" }).trim();
}

const SCREEN_FRAME = "/screen-frame.html";

function fileFor(urlPath) {
  let path = decodeURIComponent(urlPath);
  if (path.length > 1 && path.endsWith("/")) path = path.slice(0, -1);
  for (const candidate of [path, `${path}.html`, `${path}/index.html`, "/index.html"]) {
    const file = normalize(join(distDir, candidate));
    if (!file.startsWith(distDir + "/")) continue;
    if (existsSync(file) && statSync(file).isFile()) return file;
  }
  return null;
}

function readBody(request) {
  return new Promise((done) => {
    const chunks = [];
    request.on("data", (c) => chunks.push(c));
    request.on("end", () => done(Buffer.concat(chunks)));
  });
}

// Starts on a free port; resolves with {origin, csp, token, close()}.
export async function startDistServer(token) {
  const csp = programCsp();
  const frameCsp = programCsp(SCREEN_FRAME);
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://localhost");
    if (request.method === "POST" && url.pathname.startsWith("/__ipc/")) {
      const body = await readBody(request);
      const name = decodeURIComponent(url.pathname.slice("/__ipc/".length));
      if (request.headers["x-ravo-token"] !== token) {
        response.writeHead(403, { "Content-Type": "application/json" }).end('"bridge call refused"');
      } else if (name === "echo") {
        response.writeHead(200, { "Content-Type": request.headers["content-type"] ?? "application/json" }).end(body);
      } else {
        response.writeHead(400, { "Content-Type": "application/json" }).end(JSON.stringify(`Command ${name} not found`));
      }
      return;
    }
    if (request.method !== "GET" && request.method !== "HEAD") {
      response.writeHead(405).end();
      return;
    }
    const file = fileFor(url.pathname);
    if (file === null) {
      response.writeHead(404).end(`asset not found: ${url.pathname}`);
      return;
    }
    const type = types[extname(file)] ?? "application/octet-stream";
    const headers = { "Content-Type": type };
    if (extname(file) === ".html") headers["Content-Security-Policy"] = file === join(distDir, SCREEN_FRAME) ? frameCsp : csp;
    response.writeHead(200, headers).end(request.method === "HEAD" ? undefined : readFileSync(file));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    csp,
    close: () => new Promise((done) => server.close(done)),
  };
}

// The shell's init script with this page's values, as the program injects it.
export function shellInitScript(values) {
  const source = readFileSync(join(web, "..", "native", "src", "platform", "gtk", "shell_init.js"), "utf8");
  return `${source.trimEnd()}(${JSON.stringify(values)});\n`;
}

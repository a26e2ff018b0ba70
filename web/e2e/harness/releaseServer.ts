// The release places the program talks to, on loopback: the release mirror
// (VERSION and each version's manifest), the code host's release list, the
// updater's two manifest endpoints and the signed artifact. Each path
// answers as the test sets it, including the ways such servers fail.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export type PathMode =
  | { mode: "ok"; body: string | Buffer; type?: string }
  | { mode: "status"; status: number }
  | { mode: "hang" }
  | { mode: "html" }
  // Without a length: the body in chunks.
  | { mode: "chunked"; body: string | Buffer }
  // With its length, the first `sendFirst` bytes, the rest only after
  // `release(path)`. The last of the first bytes goes out on its own a
  // moment later: the updater reports progress at most every 100 ms, and
  // this late byte makes it report all that arrived before the stall.
  | { mode: "stall"; body: Buffer; sendFirst: number };

export interface ReleaseServer {
  origin: string;
  url(path: string): string;
  set(path: string, mode: PathMode): void;
  release(path: string): void;
  hits(path: string): number;
  close(): Promise<void>;
}

export async function startReleaseServer(): Promise<ReleaseServer> {
  const modes = new Map<string, PathMode>();
  const hits = new Map<string, number>();
  const waiting = new Map<string, Array<() => void>>();
  const open = new Set<ServerResponse>();
  const handle = (req: IncomingMessage, res: ServerResponse) => {
    const path = new URL(req.url ?? "/", "http://x").pathname;
    hits.set(path, (hits.get(path) ?? 0) + 1);
    open.add(res);
    res.on("close", () => open.delete(res));
    res.setHeader("Access-Control-Allow-Origin", "*");
    res.setHeader("Access-Control-Allow-Headers", "Cache-Control, Accept");
    if (req.method === "OPTIONS") return void res.writeHead(204).end();
    const mode = modes.get(path);
    if (!mode) return void res.writeHead(404, { "Content-Type": "application/json" }).end('{"message":"Not Found"}');
    switch (mode.mode) {
      case "ok": {
        const body = typeof mode.body === "string" ? Buffer.from(mode.body) : mode.body;
        res.writeHead(200, { "Content-Type": mode.type ?? "application/json", "Content-Length": body.length }).end(body);
        return;
      }
      case "status":
        res.writeHead(mode.status, { "Content-Type": "text/plain" }).end(`status ${mode.status}`);
        return;
      case "hang":
        return;
      case "html":
        res.writeHead(200, { "Content-Type": "text/html" }).end("<!doctype html><title>Portal</title><p>Sign in to the network</p>");
        return;
      case "chunked": {
        const body = typeof mode.body === "string" ? Buffer.from(mode.body) : mode.body;
        res.writeHead(200, { "Content-Type": "application/octet-stream" });
        const step = Math.max(1, Math.ceil(body.length / 4));
        for (let i = 0; i < body.length; i += step) res.write(body.subarray(i, i + step));
        res.end();
        return;
      }
      case "stall": {
        res.writeHead(200, { "Content-Type": "application/gzip", "Content-Length": mode.body.length });
        let sent = mode.sendFirst - 1;
        res.write(mode.body.subarray(0, sent));
        const late = setTimeout(() => {
          res.write(mode.body.subarray(sent, mode.sendFirst));
          sent = mode.sendFirst;
        }, 250);
        const list = waiting.get(path) ?? [];
        list.push(() => {
          clearTimeout(late);
          res.end(mode.body.subarray(sent));
        });
        waiting.set(path, list);
        return;
      }
    }
  };
  const server: Server = createServer(handle);
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    origin,
    url: (path) => origin + path,
    set: (path, mode) => void modes.set(path, mode),
    release(path) {
      for (const go of waiting.get(path) ?? []) go();
      waiting.delete(path);
    },
    hits: (path) => hits.get(path) ?? 0,
    close: () =>
      new Promise<void>((resolve) => {
        for (const res of open) res.destroy();
        server.close(() => resolve());
      }),
  };
}

export const json = (value: unknown): PathMode => ({ mode: "ok", body: JSON.stringify(value) });
export const text = (value: string): PathMode => ({ mode: "ok", body: value, type: "text/plain" });

// A deterministic filler, so the artifact has a size worth a progress bar
// and the same size on every run.
function filler(bytes: number): Buffer {
  const out = Buffer.alloc(bytes);
  let x = 0x2545f491;
  for (let i = 0; i < bytes; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
}

export interface SignedRelease {
  version: string;
  artifact: Buffer;
  // Base64 of the .minisig file, as the manifest carries it.
  signature: string;
  // Base64 of the public key file, as the updater setting carries it.
  publicKey: string;
  dispose(): void;
}

// quillora-desktop-{version}/bin/quillora-desktop (a script) and a filler,
// packed with tar and signed with a fresh minisign key, as a release is.
export function makeSignedRelease(version: string, fillerBytes = 2 * 1048576): SignedRelease {
  const dir = mkdtempSync(join(tmpdir(), "ravo-e2e-release-"));
  const top = `quillora-desktop-${version}`;
  mkdirSync(join(dir, top, "bin"), { recursive: true });
  writeFileSync(join(dir, top, "bin", "quillora-desktop"), "#!/bin/sh\nexit 0\n");
  chmodSync(join(dir, top, "bin", "quillora-desktop"), 0o755);
  writeFileSync(join(dir, top, "payload.bin"), filler(fillerBytes));
  const archive = join(dir, `${top}.tar.gz`);
  execFileSync("tar", ["--mtime=@0", "--owner=0", "--group=0", "--numeric-owner", "-czf", archive, "-C", dir, top], {
    env: { ...process.env, GZIP: "-n" },
  });
  const pub = join(dir, "key.pub");
  const sec = join(dir, "key.sec");
  execFileSync("minisign", ["-G", "-W", "-f", "-p", pub, "-s", sec], { stdio: "ignore" });
  execFileSync("minisign", ["-S", "-s", sec, "-m", archive, "-t", `quillora-desktop ${version} linux-x86_64`], { stdio: "ignore" });
  const release = {
    version,
    artifact: readFileSync(archive),
    signature: readFileSync(`${archive}.minisig`).toString("base64"),
    publicKey: readFileSync(pub).toString("base64"),
    dispose: () => rmSync(dir, { recursive: true, force: true }),
  };
  return release;
}

// A per-user installation holding `version`: root/versions/{version}/bin
// with the launcher, and current -> versions/{version}.
export function makeInstallRoot(version: string): { root: string; dispose(): void } {
  const base = mkdtempSync(join(tmpdir(), "ravo-e2e-install-"));
  const root = join(base, "root");
  mkdirSync(join(root, "versions", version, "bin"), { recursive: true, mode: 0o700 });
  writeFileSync(join(root, "versions", version, "bin", "quillora-desktop"), "#!/bin/sh\nexit 0\n");
  chmodSync(join(root, "versions", version, "bin", "quillora-desktop"), 0o755);
  symlinkSync(join("versions", version), join(root, "current"));
  return { root, dispose: () => rmSync(base, { recursive: true, force: true }) };
}

// The manifest an update endpoint serves for `release` at `url`.
export function manifestFor(release: SignedRelease, url: string, notes: string, pubDate = "2026-01-01T20:00:00Z") {
  return {
    version: release.version,
    notes,
    pub_date: pubDate,
    platforms: { "linux-x86_64": { url, signature: release.signature } },
  };
}

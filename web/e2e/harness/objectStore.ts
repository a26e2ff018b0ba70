// A loopback object store for the direct upload path: the S3-like service a
// Hub hands out addresses of. The Hub learns its address only through its
// storage settings; the page reaches it only with the addresses and headers
// the Hub signed. It keeps every object in memory with its digest, and notes
// of each PUT which headers came with it, so a test can tell that no Hub
// credential reached the store.
import { createHash } from "node:crypto";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export interface StoredPut {
  key: string;
  alt: boolean;
  sha256: string;
  size: number;
  headerNames: string[];
  authorization: boolean;
  cookie: boolean;
  status: number;
}

// What a faulted PUT answers instead of storing: a status, a 2xx JSON body
// that still reports failure, or no answer at all.
export type StoreFault =
  | { kind: "status"; status: number }
  | { kind: "json"; body: Record<string, unknown> }
  | { kind: "hang" };

export interface StoreFaultRule {
  fault: StoreFault;
  // Which of the two addresses a presign gives: the first, the alternative
  // ("?alt=1") or either.
  target?: "primary" | "alt" | "any";
  times?: number;
}

export interface ObjectStore {
  // The endpoint the Hub's storage settings name.
  endpoint: string;
  bucket: string;
  puts: StoredPut[];
  objects: Map<string, Buffer>;
  fault(rule: StoreFaultRule): void;
  stop(): Promise<void>;
}

const sha256 = (bytes: Buffer) => createHash("sha256").update(bytes).digest("hex");

function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

export async function startObjectStore(bucket = "ravo-e2e"): Promise<ObjectStore> {
  const objects = new Map<string, Buffer>();
  const puts: StoredPut[] = [];
  const rules: StoreFaultRule[] = [];
  const hung = new Set<ServerResponse>();

  const takeFault = (alt: boolean): StoreFault | null => {
    const index = rules.findIndex((r) => r.target === undefined || r.target === "any" || (r.target === "alt") === alt);
    if (index < 0) return null;
    const rule = rules[index];
    if (rule.times !== undefined && --rule.times <= 0) rules.splice(index, 1);
    return rule.fault;
  };

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://store");
    const prefix = `/${bucket}/`;
    if (!url.pathname.startsWith(prefix)) {
      res.writeHead(404).end();
      return;
    }
    const key = decodeURIComponent(url.pathname.slice(prefix.length));
    const alt = url.searchParams.get("alt") === "1";
    if (req.method === "PUT") {
      const bytes = await readBody(req);
      const headerNames = Object.keys(req.headers).sort();
      const record: StoredPut = {
        key,
        alt,
        sha256: sha256(bytes),
        size: bytes.length,
        headerNames,
        authorization: "authorization" in req.headers,
        cookie: "cookie" in req.headers,
        status: 200,
      };
      puts.push(record);
      const fault = takeFault(alt);
      if (fault?.kind === "hang") {
        record.status = 0;
        hung.add(res);
        return;
      }
      if (fault?.kind === "status") {
        record.status = fault.status;
        res.writeHead(fault.status, { "content-type": "application/xml" }).end("<Error><Code>AccessDenied</Code></Error>");
        return;
      }
      if (fault?.kind === "json") {
        res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(fault.body));
        return;
      }
      objects.set(key, bytes);
      res.writeHead(200, { etag: `"${record.sha256.slice(0, 32)}"` }).end();
      return;
    }
    if (req.method === "HEAD" || req.method === "GET") {
      if (key === "") {
        res.writeHead(403).end();
        return;
      }
      const bytes = objects.get(key);
      if (!bytes) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, {
        "content-type": "application/octet-stream",
        "content-length": String(bytes.length),
        "x-store-sha256": sha256(bytes),
      });
      res.end(req.method === "GET" ? bytes : undefined);
      return;
    }
    res.writeHead(405).end();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    endpoint: `http://127.0.0.1:${port}`,
    bucket,
    puts,
    objects,
    fault: (rule) => rules.push({ ...rule }),
    async stop() {
      for (const res of hung) res.destroy();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

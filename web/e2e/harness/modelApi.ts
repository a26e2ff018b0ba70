// The outside model APIs on loopback: the Responses, Chat Completions and
// Messages routes under /v1, each checking its own authentication headers
// and refusing a request that carries a referrer or a cookie. The key picks
// what the model answers, so a test scripts a case by the key it types:
// "plan", "fenced", "truncated", "401", "oversize", "token", "slow".
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";

export interface ModelRequest {
  path: string;
  headers: Record<string, string>;
  body: string;
}

export interface ModelApi {
  base: string;
  requests: ModelRequest[];
  close(): Promise<void>;
}

const PLAN = { title: "发布新版官网", steps: ["整理官网改版需求", "完成页面设计与开发", "上线前检查并发布说明"] };

function answer(path: string, text: string, cut: boolean): unknown {
  if (path.endsWith("/responses")) return { status: cut ? "incomplete" : "completed", output: [{ type: "message", content: [{ type: "output_text", text }] }] };
  if (path.endsWith("/messages")) return { stop_reason: cut ? "max_tokens" : "end_turn", content: [{ type: "text", text }] };
  return { choices: [{ finish_reason: cut ? "length" : "stop", message: { role: "assistant", content: text } }] };
}

export async function startModelApi(): Promise<ModelApi> {
  const requests: ModelRequest[] = [];
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      const path = req.url ?? "";
      const headers = Object.fromEntries(Object.entries(req.headers).map(([k, v]) => [k, String(v)]));
      requests.push({ path, headers, body: Buffer.concat(chunks).toString("utf8") });
      const send = (status: number, body: unknown) => {
        res.writeHead(status, { "content-type": "application/json" });
        res.end(JSON.stringify(body));
      };
      if (req.method !== "POST" || !["/v1/responses", "/v1/chat/completions", "/v1/messages"].includes(path)) return send(404, { error: "not_found" });
      if (headers.referer !== undefined || headers.cookie !== undefined) return send(400, { error: "referrer or cookie sent" });
      let key = "";
      if (path === "/v1/messages") {
        if (headers["anthropic-version"] !== "2023-06-01") return send(400, { error: "anthropic-version" });
        key = headers["x-api-key"] ?? "";
      } else {
        key = /^Bearer (.+)$/.exec(headers.authorization ?? "")?.[1] ?? "";
      }
      const plan = JSON.stringify(PLAN);
      if (key === "401") return send(401, { error: "invalid key" });
      if (key === "oversize") {
        // Chunked, so no length says how big it is.
        res.writeHead(200, { "content-type": "application/json" });
        res.write(JSON.stringify(answer(path, "x".repeat(600000), false)));
        return res.end();
      }
      if (key === "slow") return setTimeout(() => send(200, answer(path, plan, false)), 5000);
      if (key === "truncated") return send(200, answer(path, plan, true));
      if (key === "token") return send(200, answer(path, JSON.stringify({ ...PLAN, steps: [...PLAN.steps, "用 utsv_abcdefgh12345678 登录"] }), false));
      if (key === "fenced") return send(200, answer(path, "```json\n" + plan + "\n```", false));
      return send(200, answer(path, plan, false));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    base: `http://127.0.0.1:${port}/v1`,
    requests,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

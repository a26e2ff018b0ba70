import { describe, expect, it } from "vitest";
import type { ChatRow } from "../model/chatRow";
import { proactiveItemsForAgent } from "../model/proactive";
import { rowSecretRequest } from "./request";

describe("a row's secret request", () => {
  it.each<[string, ChatRow, ReturnType<typeof rowSecretRequest>]>([
    ["from the row's metadata", { meta: { secret_request: { key: "GH_TOKEN", node_id: "n1", label: "GitHub" } } }, { key: "GH_TOKEN", nodeId: "n1", label: "GitHub", requestId: null, saved: false }],
    ["from the metadata text, the node from the sender", { from_node_id: "n2", meta_json: '{"secret_request":{"key":"API_KEY","status":"saved"}}' }, { key: "API_KEY", nodeId: "n2", label: null, requestId: null, saved: true }],
    ["not for a key name a store refuses", { meta: { secret_request: { key: "gh-token", node_id: "n1" } } }, null],
    ["not without the asking node", { meta: { secret_request: { key: "GH_TOKEN" } } }, null],
    ["not from broken metadata text", { meta_json: "{secret_request" }, null],
    ["not for an ordinary row", { content: "hello" }, null],
  ])("%s", (_name, row, expected) => {
    expect(rowSecretRequest(row)).toEqual(expected);
  });
});

describe("a node's message asking for a secret", () => {
  it.each([
    ["metadata as an object", { meta: { secret_request: { key: "GH_TOKEN", node_id: "n1" } } }],
    ["metadata as text", { meta_json: JSON.stringify({ secret_request: { key: "GH_TOKEN", node_id: "n1" } }) }],
  ])("keeps the request on its conversation row (%s)", (_name, meta) => {
    const [row] = proactiveItemsForAgent([{ message_id: "m1", from: "codex", content: "需要令牌", ...meta }], "codex", "ann");
    expect(rowSecretRequest(row)).toMatchObject({ key: "GH_TOKEN", nodeId: "n1" });
  });
});

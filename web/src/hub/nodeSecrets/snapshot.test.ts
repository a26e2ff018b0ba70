// @vitest-environment node
import { describe, expect, it } from "vitest";
import { isSecretRequestId, matchVaultKeysForRequest, parseSecretSnapshot, validSecretKey, validSecretValue, type SecretScope } from "./snapshot";

const node: SecretScope = { networkId: "net", nodeId: "node_a" };
const machine: SecretScope = { networkId: "net", daemonId: "node_d" };
const snap = (extra: Record<string, unknown> = {}) => ({
  network_id: "net",
  daemon_node_id: "node_d",
  node_id: "node_a",
  revision: 4,
  activation: "next_start",
  keys: [
    { key: "GITHUB_PAT", source: "node" },
    { key: "OPENAI_API_KEY", source: "daemon" },
  ],
  ...extra,
});

describe("secret store snapshots", () => {
  it("reads a snapshot of its own scope", () => {
    expect(parseSecretSnapshot(snap(), node)?.keys).toHaveLength(2);
  });

  it.each([
    ["an extra key", snap({ extra: 1 }), node],
    ["a revision of 2^53", snap({ revision: 2 ** 53 }), node],
    ["a negative revision", snap({ revision: -1 }), node],
    ["257 keys", snap({ keys: Array.from({ length: 257 }, (_, i) => ({ key: `K${i}`, source: "node" })) }), node],
    ["a repeated key", snap({ keys: [{ key: "A", source: "node" }, { key: "A", source: "daemon" }] }), node],
    ["a node key in a machine's store", snap(), machine],
    ["another node", snap({ node_id: "node_b" }), node],
    ["another network", snap({ network_id: "other" }), node],
    ["an unknown activation", snap({ activation: "soon" }), node],
    ["a lower-case key", snap({ keys: [{ key: "gh", source: "node" }] }), node],
  ])("refuses %s", (_name, value, scope) => {
    expect(parseSecretSnapshot(value, scope)).toBeNull();
  });

  it.each([
    ["a put at the next revision", snap({ revision: 5 }), { op: "put", key: "GITHUB_PAT", baseRevision: 4 }, true],
    ["a put still at the old revision", snap(), { op: "put", key: "GITHUB_PAT", baseRevision: 4 }, false],
    ["a put two revisions on", snap({ revision: 6 }), { op: "put", key: "GITHUB_PAT", baseRevision: 4 }, false],
    ["a put whose key only the machine holds", snap({ revision: 5 }), { op: "put", key: "OPENAI_API_KEY", baseRevision: 4 }, false],
    ["a delete with the key gone", snap({ revision: 5 }), { op: "delete", key: "NPM_TOKEN", baseRevision: 4 }, true],
    ["a delete with the key still there", snap({ revision: 5 }), { op: "delete", key: "GITHUB_PAT", baseRevision: 4 }, false],
  ] as const)("after %s", (_name, value, change, ok) => {
    expect(parseSecretSnapshot(value, node, change) !== null).toBe(ok);
  });
});

describe("secret names, values and request ids", () => {
  const e = "é"; // two UTF-8 bytes
  it.each([
    [e.repeat(4096), true],
    [e.repeat(4096) + "a", false],
    ["a".repeat(8192), true],
    ["\ud800".repeat(2730), true],
    ["\ud800".repeat(2731), false],
    ["a\0b", false],
    ["", false],
  ])("value %#", (value, ok) => {
    expect(validSecretValue(value)).toBe(ok);
  });

  it.each([
    ["GH_TOKEN", true],
    ["_X", true],
    ["A".repeat(128), true],
    ["A".repeat(129), false],
    ["1A", false],
    ["gh_token", false],
    ["GH-TOKEN", false],
  ])("key %s", (key, ok) => {
    expect(validSecretKey(key)).toBe(ok);
  });

  it.each([
    ["nsk_0f1e2d3c-4b5a-6978-8899-aabbccddeeff", node, true],
    ["dsk_0f1e2d3c-4b5a-6978-8899-aabbccddeeff", node, false],
    ["dsk_0f1e2d3c-4b5a-6978-8899-aabbccddeeff", machine, true],
    ["nsk_0F1E2D3C-4B5A-6978-8899-AABBCCDDEEFF", node, false],
    ["nsk_0f1e2d3c", node, false],
  ])("request id %s", (id, scope, ok) => {
    expect(isSecretRequestId(id, scope)).toBe(ok);
  });
});

describe("vault suggestions for a requested secret", () => {
  it.each([
    ["GH_TOKEN", ["GITHUB_PAT", "NPM_TOKEN", "OPENAI_API_KEY"], { exact: null, similar: ["GITHUB_PAT"] }],
    ["CLAUDE_KEY", ["ANTHROPIC_API_KEY", "CLAUDE_KEY", "OPENAI_API_KEY"], { exact: "CLAUDE_KEY", similar: ["ANTHROPIC_API_KEY"] }],
    ["API_KEY", ["OPENAI_API_KEY", "API_KEY"], { exact: "API_KEY", similar: [] }],
    [
      "GITHUB_ORG_DEPLOY_TOKEN",
      ["GITHUB_DEPLOY", "GITHUB_ORG_DEPLOY", "GH_ORG", "GITHUB", "GITLAB_DEPLOY", "bad name"],
      { exact: null, similar: ["GITHUB_ORG_DEPLOY", "GH_ORG", "GITHUB_DEPLOY"] },
    ],
  ])("%s", (key, vault, out) => {
    expect(matchVaultKeysForRequest(key, vault)).toEqual(out);
  });
});

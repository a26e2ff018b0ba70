import { describe, expect, it } from "vitest";
import type { SecretActivation, SecretScope } from "#/hub/nodeSecrets/snapshot";
import type { StoreFailure, StoreOperation, StoreResult } from "#/hub/nodeSecrets/stores";
import { saveChatSecret, selectChatSecretScopes, type ChatSecretSave, type SecretNodeRecord } from "./saveWalk";

const NODE: SecretNodeRecord = { nodeId: "n1", alias: "codex", daemonId: "d1", canEdit: true, online: true, hotCapable: false };
const SAVE: ChatSecretSave = { networkId: "net", nodeId: "n1", key: "GITHUB_TOKEN", source: { kind: "paste", value: "ghp_secret_value" }, alsoVault: false };

type Answer = StoreFailure | SecretActivation;
const ready = (activation: SecretActivation, revision = 4): StoreResult => ({
  kind: "ready",
  snapshot: { network_id: "net", daemon_node_id: null, node_id: null, revision, activation, keys: [] },
  pending: [],
});
const answer = (a: Answer, revision?: number): StoreResult =>
  (["next_start", "hot_applied", "hot_pending_idle", "shadowed"] as string[]).includes(a) ? ready(a as SecretActivation, revision) : { kind: a as StoreFailure };

// Answers per "scope op": "d list", "d put", "n list", "n put", "n reload".
function fakeStores(answers: Record<string, Answer>, node: SecretNodeRecord | null = NODE, vault: "saved" | "refused" = "saved") {
  const calls: string[] = [];
  const deps = {
    readNode: async () => node,
    store: async (scope: SecretScope, op: StoreOperation) => {
      const name = `${scope.daemonId ? "d" : "n"} ${op.op}`;
      calls.push(op.op === "put" ? `${name}@${op.revision}${"vaultKey" in op ? `:${op.vaultKey}` : ""}` : name);
      return answer(answers[name] ?? "unsupported", 4);
    },
    putVault: async (key: string) => {
      calls.push(`vault ${key}`);
      return vault === "saved" ? ({ kind: "saved", version: 1 } as const) : ({ kind: "refused", status: 500, code: null } as const);
    },
  };
  return { deps, calls };
}

describe("secret scopes of a request", () => {
  it.each([
    ["net", "n1", "d1", [{ networkId: "net", daemonId: "d1" }, { networkId: "net", nodeId: "n1" }]],
    ["net", "n1", null, [{ networkId: "net", nodeId: "n1" }]],
    ["", "n1", "d1", []],
  ] as const)("network %s node %s daemon %s", (net, node, daemon, scopes) => {
    expect(selectChatSecretScopes(net, node, daemon)).toEqual(scopes);
  });
});

describe("saving a secret request from a conversation", () => {
  it.each([
    // name, answers, expected outcome, store calls
    ["the machine's store takes it at its revision", { "d list": "next_start", "d put": "next_start" }, { kind: "saved", activation: "next_start" }, ["d list", "d put@4"]],
    ["a forbidden list stops the walk", { "d list": "forbidden", "n list": "next_start" }, { kind: "stopped", reason: "forbidden" }, ["d list"]],
    ["an invalid list stops the walk", { "d list": "invalid" }, { kind: "stopped", reason: "invalid" }, ["d list"]],
    ["any other list failure moves to the node's store", { "d list": "unsupported", "n list": "next_start", "n put": "hot_applied" }, { kind: "saved", activation: "hot_applied" }, ["d list", "n list", "n put@4"]],
    ["an unconfirmed put is never tried elsewhere", { "d list": "next_start", "d put": "unconfirmed", "n list": "next_start" }, { kind: "stopped", reason: "unconfirmed" }, ["d list", "d put@4"]],
    ["the last failure is told after the last store", { "d list": "unsupported", "n list": "unconfirmed" }, { kind: "stopped", reason: "unconfirmed" }, ["d list", "n list"]],
  ] as const)("%s", async (_name, answers, outcome, calls) => {
    const fake = fakeStores(answers as Record<string, Answer>);
    expect(await saveChatSecret(fake.deps, SAVE)).toMatchObject(outcome);
    expect(fake.calls).toEqual(calls);
  });

  it.each([
    ["another node's record", { ...NODE, nodeId: "n2" }, "mismatch"],
    ["a record without the right to change the node", { ...NODE, canEdit: false }, "forbidden"],
    ["no record at all", null, "nodeUnreadable"],
  ] as const)("stops before any store on %s", async (_name, node, reason) => {
    const fake = fakeStores({ "d list": "next_start", "d put": "next_start" }, node);
    expect(await saveChatSecret(fake.deps, SAVE)).toEqual({ kind: "stopped", reason });
    expect(fake.calls).toEqual([]);
  });

  it("names the vault key and stops when the store cannot map it", async () => {
    const fake = fakeStores({ "d list": "next_start", "d put": "unsupported", "n list": "next_start" });
    expect(await saveChatSecret(fake.deps, { ...SAVE, source: { kind: "vault", vaultKey: "GH_PAT" } })).toEqual({ kind: "stopped", reason: "unsupported" });
    expect(fake.calls).toEqual(["d list", "d put@4:GH_PAT"]);
  });

  it("takes the activation from a reload on an online node that loads keys hot", async () => {
    const fake = fakeStores({ "d list": "next_start", "d put": "next_start", "n reload": "hot_applied" }, { ...NODE, hotCapable: true });
    expect(await saveChatSecret(fake.deps, SAVE)).toMatchObject({ kind: "saved", activation: "hot_applied", remember: true });
    expect(fake.calls).toEqual(["d list", "d put@4", "n reload"]);
  });

  it("does not remember a shadowed key as saved", async () => {
    const fake = fakeStores({ "d list": "next_start", "d put": "shadowed" });
    expect(await saveChatSecret(fake.deps, SAVE)).toMatchObject({ kind: "saved", activation: "shadowed", remember: false });
  });

  it.each([
    ["saved", "stored"],
    ["refused", "failed"],
  ] as const)("stores a pasted value in the vault after the node took it (%s)", async (vault, told) => {
    const fake = fakeStores({ "d list": "next_start", "d put": "next_start" }, NODE, vault);
    expect(await saveChatSecret(fake.deps, { ...SAVE, alsoVault: true })).toMatchObject({ kind: "saved", vault: told });
    expect(fake.calls).toEqual(["d list", "d put@4", "vault GITHUB_TOKEN"]);
  });

  it("never writes the vault when the node did not take the value", async () => {
    const fake = fakeStores({ "d list": "next_start", "d put": "invalid" });
    await saveChatSecret(fake.deps, { ...SAVE, alsoVault: true });
    expect(fake.calls).not.toContain("vault GITHUB_TOKEN");
  });
});

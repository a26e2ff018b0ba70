import { describe, expect, it } from "vitest";
import { nodeAvatarToSend, urlFieldText, type AvatarChoice } from "./avatarRules";
import { forkableSession, forkDraft, forkSourceOfDraft, registerSessionForkOpener, sessionForkOpener } from "./forkEntry";
import { MachineAliasCache } from "./machineAliasCache";
import { buildTree } from "#/features/org/tree";
import { daemonsOnMachine, departmentFact, otherNetworkToRead, wantsHostSupervisors } from "./pageReads";

describe("reading the node in the network of its row", () => {
  it.each([
    ["a row without a network", { network_id: "" }, null, "net_a", null],
    ["a row of the account's own network", { network_id: "net_a" }, null, "net_a", null],
    ["another network, node not found", { network_id: "net_b" }, null, "net_a", "net_b"],
    ["another network, the found node is the own network's namesake", { network_id: "net_b" }, { network_id: "net_a" }, "net_a", "net_b"],
    ["another network, the found node is already that network's", { network_id: "net_b" }, { network_id: "net_b" }, "net_a", null],
    ["an account without a chosen network", { network_id: "net_b" }, null, "", "net_b"],
  ])("%s", (_what, session, node, own, expected) => expect(otherNetworkToRead(session, node, own)).toBe(expected));
});

describe("the department fact", () => {
  const tree = buildTree([
    { id: "eng", name: "研发", parentId: null, sort: 0 },
    { id: "app", name: "App", parentId: "eng", sort: 0 },
  ] as never);
  it.each([
    ["a nested department names its path", tree, { department_id: "app" }, { kind: "path", path: "研发 / App" }],
    ["no department where the network has some", tree, {}, { kind: "unassigned" }],
    ["a department the tree no longer holds", tree, { department_id: "gone" }, { kind: "unassigned" }],
    ["a network without departments", buildTree([]), { department_id: "app" }, { kind: "none" }],
    ["no organisation read (yet)", null, { department_id: "app" }, { kind: "none" }],
  ])("%s", (_what, t, node, expected) => expect(departmentFact(t, node as never)).toEqual(expected));
});

describe("host daemons of the node's machine", () => {
  it.each([
    ["overview", { lifecycle_controllable: false }, true],
    ["overview", {}, true],
    ["overview", { lifecycle_controllable: true }, false],
    ["overview", null, false],
    ["logs", { lifecycle_controllable: false }, false],
  ] as const)("read in %s for %j: %s", (section, node, wanted) => expect(wantsHostSupervisors(section, node)).toBe(wanted));

  const daemons = [
    { daemon_node_id: "d1", name: "zeta", hostname: "Build-Box.local", online: false },
    { daemon_node_id: "d2", name: "alpha", hostname: "build-box", online: true },
    { daemon_node_id: "d3", name: "beta", hostname: "other-box", online: true },
    { daemon_node_id: "d4", hostname: "build-box.lan", online: false },
  ];
  it("matches hostnames up to the first dot in any case, online first", () => {
    expect(daemonsOnMachine(daemons, " BUILD-BOX.example ").map((d) => [d.name, d.online])).toEqual([
      ["alpha", true],
      ["d4", false],
      ["zeta", false],
    ]);
  });
  it("names no daemon for a node without a hostname", () => expect(daemonsOnMachine(daemons, "")).toEqual([]));
});

describe("node avatar to send", () => {
  it.each<[string, AvatarChoice, unknown]>([
    ["a preset", { kind: "preset", file: "avatar-03.webp" }, { ok: true, value: "/avatars/avatar-03.webp" }],
    ["a file outside the pool", { kind: "preset", file: "../../etc/passwd" }, { ok: false, problem: "preset" }],
    ["an outside address, trimmed", { kind: "url", text: "  https://img.example/a.png " }, { ok: true, value: "https://img.example/a.png" }],
    ["an address with credentials", { kind: "url", text: "https://u:p@img.example/a.png" }, { ok: false, problem: "credentials" }],
    ["a data address", { kind: "url", text: "data:image/png;base64,AAAA" }, { ok: false, problem: "scheme" }],
    ["an empty field", { kind: "url", text: "  " }, { ok: false, problem: "empty" }],
    ["the default", { kind: "default" }, { ok: true, value: null }],
  ])("%s", (_what, choice, expected) => expect(nodeAvatarToSend(choice)).toEqual(expected));

  it.each([
    ["https://img.example/a.png", "https://img.example/a.png"],
    ["/avatars/avatar-01.webp", ""],
    [null, ""],
  ])("the address field for %j is %j", (stored, field) => expect(urlFieldText(stored)).toBe(field));
});

describe("session fork", () => {
  it.each([
    [{ session_id: "ses_1", opencode_generation: "V2", runtime: "codex" }, true],
    [{ session_id: "ses_1", runtime: "opencode-cli" }, true],
    [{ session_id: "ses_1", agent: "OpenCode 1.2" }, true],
    [{ session_id: "  ", runtime: "opencode-cli" }, false],
    [{ session_id: "ses_1", runtime: "codex-app-server", opencode_generation: "v1" }, false],
    [null, false],
  ])("%j forkable: %s", (session, forkable) => expect(forkableSession(session)).toBe(forkable));

  it("an earlier opener's release does not drop a newer one", () => {
    const first = () => {};
    const second = () => {};
    const releaseFirst = registerSessionForkOpener(first);
    const releaseSecond = registerSessionForkOpener(second);
    releaseFirst();
    expect(sessionForkOpener()).toBe(second);
    releaseSecond();
    expect(sessionForkOpener()).toBeNull();
  });

  it("the creation draft carries the whole fork source and nothing partial", () => {
    const source = { alias: "dev", nodeId: "n1", networkId: "net_a", sessionId: "ses_1" };
    expect(forkSourceOfDraft(forkDraft(source))).toEqual(source);
    expect(forkSourceOfDraft(forkDraft({ ...source, alias: "" }))).toEqual({ ...source, alias: "" });
    for (const broken of [undefined, {}, { fork: "n1" }, { fork: { ...source, sessionId: " " } }, { fork: { ...source, networkId: 7 } }]) expect(forkSourceOfDraft(broken)).toBeNull();
  });
});

describe("machine alias cache listeners", () => {
  it("a saved alias tells the views that show it, and a released one hears nothing", () => {
    const cache = new MachineAliasCache(async () => null, () => 0);
    const cfg = { serverUrl: "http://h", token: "t" };
    let heard = 0;
    const stop = cache.subscribe(() => (heard += 1));
    cache.put(cfg, "box", "Build box");
    stop();
    cache.put(cfg, "box", "Other");
    expect([heard, cache.peek(cfg, "box")?.alias]).toEqual([1, "Other"]);
  });
});

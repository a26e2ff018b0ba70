import { describe, expect, it } from "vitest";
import type { ChatRow } from "../model/chatRow";
import { departmentPath, messageAvatarAuthor, messageAvatarTarget, type AvatarAuthor } from "./sender";

describe("the author behind an avatar", () => {
  const ctx = { alias: "codex", userId: "u-ann", outgoing: false };
  it.each<[string, Partial<ChatRow>, "question" | "reply", boolean, AvatarAuthor | null]>([
    ["a reply of the conversation's agent", { content: "hi", result: "ok" }, "reply", false, { name: "codex" }],
    ["the reply to an agent's own send comes from its target node", { to_node_id: "n-review", to_name: "reviewer" }, "reply", true, { nodeId: "n-review" }],
    ["or its target's name without a node id", { to_name: "reviewer" }, "reply", true, { name: "reviewer" }],
    ["an own local row is the user", { _localId: "l1", from_node_id: "n-x" }, "question", false, { userId: "u-ann" }],
    ["a foreign row by its node", { from_node_id: "n-ops", from_name: "ops" }, "question", false, { nodeId: "n-ops" }],
    ["a foreign row by its name", { from_name: "bea" }, "question", false, { name: "bea" }],
    ["never the name api", { from_name: "api" }, "question", false, null],
  ])("%s", (_, row, part, outgoing, want) => {
    expect(messageAvatarAuthor(row as ChatRow, part, { ...ctx, outgoing })).toEqual(want);
  });
});

describe("the sender within the network", () => {
  const nodes = [
    { node_id: "n1", alias: "codex" },
    { node_id: "n2", alias: "twin" },
    { node_id: "n3", alias: "twin" },
    { node_id: "n4", alias: "bea" },
  ];
  const members = [
    { userId: "u1", username: "ann", displayName: "Ann" },
    { userId: "u2", username: "bea", displayName: "Bea" },
  ];
  it.each<[string, AvatarAuthor | null, string | null]>([
    ["a node id matching one node", { nodeId: "n1" }, "node:n1"],
    ["a node id matching none", { nodeId: "n9" }, null],
    ["a user id matching one member", { userId: "u1" }, "member:u1"],
    ["both ids at once", { nodeId: "n1", userId: "u1" }, null],
    ["a unique alias", { name: "codex" }, "node:n1"],
    ["two nodes with one alias", { name: "twin" }, null],
    ["a name that is a node's alias and a member's user name", { name: "bea" }, null],
    ["a unique user name", { name: "ann" }, "member:u1"],
    ["nothing", null, null],
  ])("%s", (_, author, want) => {
    const target = messageAvatarTarget(author, nodes, members);
    expect(target ? (target.kind === "node" ? `node:${target.node.node_id}` : `member:${target.member.userId}`) : null).toBe(want);
  });

  it("joins the department path from the top and survives a loop in the parents", () => {
    const tree = [
      { id: "root", name: "研发", parentId: null },
      { id: "web", name: "前端", parentId: "root" },
      { id: "a", name: "A", parentId: "b" },
      { id: "b", name: "B", parentId: "a" },
    ];
    expect(departmentPath("web", tree)).toBe("研发 / 前端");
    expect(departmentPath("a", tree)).toBe("B / A");
    expect(departmentPath("gone", tree)).toBeNull();
  });
});

import { describe, expect, it } from "vitest";
import { canManageUsers } from "./rights";

describe("canManageUsers", () => {
  const networks = [
    { network_id: "n1", member_role: "member" },
    { network_id: "n2", member_role: "owner" },
    { network_id: "n3", member_role: "admin" },
  ];
  it.each([
    ["a Hub administrator", { user: { role: "admin" } }, undefined, true],
    ["a member of the account's network", { networks }, "n1", false],
    ["the owner of the account's network", { networks }, "n2", true],
    ["an admin of the account's network", { networks }, "n3", true],
    ["the Hub's current network when the account names none", { networks, current_network: { network_id: "n2" } }, undefined, true],
    ["the account's network wins over the Hub's current one", { networks, current_network: "n2" }, "n1", false],
    ["nothing known", null, "n2", false],
  ])("%s", (_, me, networkId, expected) => expect(canManageUsers(me, networkId)).toBe(expected));
});

// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { AuthMe } from "#/hub/account/authMe";
import { networkRoleOf } from "./networkRole";

const me: AuthMe = {
  current_network: "n2",
  networks: [
    { network_id: "n1", member_role: "owner" },
    { network_id: "n2", member_role: "member" },
    { network_id: "n3", member_role: "owner" },
  ],
};

describe("network role for the tour's Hub steps", () => {
  it.each<[string, AuthMe, string | undefined, string]>([
    ["the window's network, owned", me, "n3", "owner"],
    ["the window's network, a member there although owner elsewhere", me, "n2", "other"],
    ["no network of the window: who-am-I's current one", me, undefined, "other"],
    ["a blank network of the window counts as none", { ...me, current_network: "n1" }, "  ", "owner"],
    ["a network the answer does not list", me, "n9", "other"],
    ["an answer without networks", {}, "n1", "other"],
  ])("%s", (_, answer, networkId, role) => {
    expect(networkRoleOf(answer, networkId)).toBe(role);
  });
});

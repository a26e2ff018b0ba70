// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { AuthMe } from "./authMe";
import { reconcileNetworkId } from "./networks";

const granted = (id: string) => ({ network_id: id, agent_access: "granted" });
const limited = (id: string) => ({ network_id: id, agent_access: "none" });

describe("reconcileNetworkId", () => {
  it.each<[string, AuthMe | null, string | undefined, string | undefined]>([
    ["no answer", null, "n1", "n1"],
    ["no default network at all", { networks: [] }, "n1", "n1"],
    ["the default is the current one", { networks: [granted("n1")] }, "n1", "n1"],
    ["the Hub names a current network", { current_network: "n2", networks: [granted("n1"), granted("n2")] }, "n1", "n2"],
    ["the Hub names it as an object", { current_network: { network_id: "n2" }, networks: [] }, "n1", "n2"],
    ["no listed network has an id", { networks: [{ network_id: "" }, { name: "x" }] as AuthMe["networks"] }, "n1", "n1"],
    ["no current network", { networks: [granted("n2")] }, undefined, "n2"],
    ["a blank current network", { networks: [granted("n2")] }, "  ", "n2"],
    ["current not listed, Hub administrator", { user: { role: "admin" }, networks: [granted("n2")] }, "n9", "n9"],
    ["current not listed, member", { user: { role: "member" }, networks: [granted("n2")] }, "n9", "n2"],
    ["granted elsewhere but not in the current one", { networks: [limited("n1"), granted("n2")] }, "n1", "n2"],
    ["nothing granted anywhere", { networks: [limited("n2"), limited("n1")] }, "n1", "n1"],
  ])("%s", (_name, me, current, expected) => {
    expect(reconcileNetworkId(me, current)).toBe(expected);
  });
});

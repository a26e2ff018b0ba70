// @vitest-environment node
import { describe, expect, it } from "vitest";
import quoted from "./agentOrgQuoted.fixture.json";
import { AGENT_ORG_TEXTS } from "./agentOrg";

// The Chinese texts the organisation screen was given, byte for byte: a
// "fixed" comma or semicolon (half-width ↔ full-width) fails here.
describe("organisation texts", () => {
  const chinese = Object.values(AGENT_ORG_TEXTS).map(([zh]) => zh);
  it.each(quoted as string[])("holds %j exactly", (text) => {
    expect(chinese).toContain(text);
  });

  it("gives both languages the same placeholders", () => {
    for (const [key, [zh, en]] of Object.entries(AGENT_ORG_TEXTS)) {
      const names = (s: string) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
      expect(names(en), key).toEqual(names(zh));
      expect(en.trim(), key).not.toBe("");
    }
  });
});

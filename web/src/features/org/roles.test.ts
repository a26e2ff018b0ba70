// @vitest-environment node
import { describe, expect, it } from "vitest";
import { roleOf } from "./roles";

describe("roleOf", () => {
  // [tags, departments deepest first, alias, expected]
  it.each([
    [[], [], "qa_bot", "qa"],
    [[], [], "qa-bot", "qa"],
    [[], [], "qa测试员", "qa"],
    [[], [], "aqa", "general"],
    [[], [], "modern", "general"],
    [[], [], "rn端助手", "client"],
    [[], [], "PM负责", "pm"],
    [[], [], "UIUX helper", "client"],
    [[], [], "ui/ux helper", "client"],
    [[], [], "ci-cd", "general"],
    [[], [], "cicd bot", "ops"],
    [[], ["服务器组", "平台"], "x", "ops"],
    [[], ["服务端"], "x", "eng"],
    [["前端"], ["安全组", "平台"], "x", "client"],
    [[], ["安全组", "研发"], "writer", "sec"],
    [[], ["平台"], "coder", "eng"],
    [[], ["平台"], "devtools", "general"],
    [[], ["平台"], "dev", "eng"],
    [[], ["测试"], "x", "qa"],
    [[], [], "", "general"],
    [[], ["某部门", "研发中心"], "helper", "eng"],
  ])("tags %j, departments %j, alias %j → %s", (tags, departments, alias, expected) => {
    expect(roleOf({ tags, departmentsDeepestFirst: departments, alias })).toBe(expected);
  });

  it("reads the description with the tags, before every department", () => {
    expect(roleOf({ description: "负责发版与部署", departmentsDeepestFirst: ["设计组", "产品"], alias: "x" })).toBe("ops");
  });

  it("tries roles in their fixed order within one source", () => {
    // Both sec and eng words: sec comes first.
    expect(roleOf({ tags: ["backend", "vault"], departmentsDeepestFirst: [], alias: "x" })).toBe("sec");
  });
});

import { describe, expect, it } from "vitest";
import { projectMenuItems, tagMenuItems } from "./sideMenu";

const ids = (items: Array<{ id: string }>) => items.map((i) => i.id);
const key = (k: string) => k;

describe("sidebar row menus", () => {
  it.each([
    ["a tree Hub, an editable project", { tree: true, canEdit: true }, ["newProject", "newChild", "copyName", "rename", "color", "archive"]],
    ["no tree", { tree: false, canEdit: true }, ["newProject", "copyName", "rename", "color", "archive"]],
    ["a project the viewer may not edit", { tree: true, canEdit: false }, ["newProject", "newChild", "copyName"]],
  ] as const)("project: %s", (_, o, want) => expect(ids(projectMenuItems(o, key))).toEqual(want));

  it.each([
    ["a manager on a tree Hub", { manage: true, tree: true }, ["newChild", "copyName", "rename", "color", "delete"]],
    ["a manager without the tree", { manage: true, tree: false }, ["copyName", "rename", "color", "delete"]],
    ["a viewer who may not manage tags", { manage: false, tree: true }, ["copyName"]],
  ] as const)("tag: %s", (_, o, want) => expect(ids(tagMenuItems(o, key))).toEqual(want));
});

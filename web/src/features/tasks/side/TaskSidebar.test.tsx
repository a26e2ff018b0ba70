// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const catalogReply = vi.hoisted(() => ({ body: null as unknown }));
vi.mock("#/hub/requirements/tags", async (orig) => {
  const real = await orig<typeof import("#/hub/requirements/tags")>();
  const { readTagCatalog } = await import("#/hub/requirements/tagCatalog");
  return { ...real, fetchTagCatalog: vi.fn(async () => readTagCatalog(catalogReply.body)) };
});

import type { Project } from "#/hub/requirements/projects";
import type { Task } from "#/hub/requirements/rows";
import { setLanguagePreference } from "#/i18n/translate";
import { enterTaskScope, patchTaskBoard, taskBoardState, taskScopeKey } from "../store/boardStore";
import { TaskSidebar } from "./TaskSidebar";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "n1", username: "ann", profileId: "p1" };
const scope = taskScopeKey(cfg);
const project = (id: string, name: string, parentId: string | null = null): Project => ({ id, name, color: "#2563eb", sort: 0, archived: false, canEdit: true, parentId });
const task = (id: string, extra: Partial<Task>): Task => ({ id, name: id, priority: "normal", assignee: "", due: "", column: "pool", createdAt: "", ...extra });

beforeEach(() => {
  setLanguagePreference("zh");
  localStorage.clear();
  localStorage.setItem("ravo.taskSidebar.tagsCollapsed", "0");
  catalogReply.body = { tags: ["bug", "ui", "docs"], parents: { ui: "bug" }, can_manage: true };
  enterTaskScope(scope);
  patchTaskBoard(scope, {
    projects: [project("app", "客户端"), project("set", "设置页", "app"), project("idle", "空项目")],
    capabilities: ["tag_ops", "tag_tree"],
    items: [task("1", { projectId: "set", tags: ["ui"] }), task("2", { projectId: null, tags: ["docs"] })],
  });
});

afterEach(() => {
  cleanup();
  enterTaskScope("");
});

describe("the task sidebar", () => {
  it("a project row filters by that project; a tag row by the tag and what lies under it", async () => {
    render(<TaskSidebar cfg={cfg} />);
    expect(await screen.findByTestId("task-side-tag-bug")).toBeTruthy();
    expect(screen.getByTestId("task-side-project-app").textContent).toContain("1");
    expect(screen.queryByTestId("task-side-project-idle")).toBeNull();
    fireEvent.click(screen.getByTestId("task-side-project-app"));
    expect(taskBoardState().filter.project).toBe("app");
    fireEvent.click(screen.getByTestId("task-side-project-none-row"));
    expect(taskBoardState().filter.project).toBe("__none__");
    fireEvent.click(screen.getByTestId("task-side-tag-bug"));
    expect(taskBoardState().filter).toMatchObject({ tag: "bug", tagDescendants: ["ui"] });
    expect(screen.getByTestId("task-side-tag-bug").getAttribute("aria-current")).toBe("true");
  });

  it("members without tasks are listed under other members, never the viewer, and only once the viewer is known", async () => {
    const person = (id: string, name: string) => ({ kind: "user" as const, id, networkId: "n1", name, unavailable: false, displayName: null, role: "member" as const, online: true });
    patchTaskBoard(scope, { people: [person("u-me", "ann"), person("u-bo", "bo"), person("u-cy", "cy")], items: [task("1", { owner: { kind: "user", id: "u-cy" } })] });
    const { unmount } = render(<TaskSidebar cfg={cfg} />);
    expect(await screen.findByTestId("task-side-other-owners")).toBeTruthy();
    expect(screen.queryByTestId("task-side-other-members")).toBeNull();
    unmount();
    patchTaskBoard(scope, { meId: "u-me" });
    render(<TaskSidebar cfg={cfg} />);
    expect(await screen.findByTestId("task-side-other-members")).toBeTruthy();
    expect(screen.getByTestId("task-side-owner-user:u-bo").textContent).toContain("bo");
    expect(screen.queryByTestId("task-side-owner-user:u-me")).toBeNull();
    expect(screen.getByTestId("task-side-owner-user:u-cy").textContent).toContain("1");
  });

  it("a collapsed tag hides its children and is remembered", async () => {
    render(<TaskSidebar cfg={cfg} />);
    fireEvent.click(await screen.findByTestId("task-side-tag-twisty-bug"));
    expect(screen.queryByTestId("task-side-tag-ui")).toBeNull();
    expect(JSON.parse(localStorage.getItem("ravo.taskSideCollapsedTags") ?? "[]")).toEqual(["bug"]);
  });

  it("another account's board lends it no projects and no counts, only its own catalog read", async () => {
    await act(async () => {
      render(<TaskSidebar cfg={{ ...cfg, token: "other" }} />);
    });
    expect(screen.queryByTestId("task-side-projects")).toBeNull();
    expect(screen.getByTestId("task-side-scope-all").textContent).toContain("0");
    expect(screen.getByTestId("task-side-tag-bug").textContent).toContain("0");
  });
});

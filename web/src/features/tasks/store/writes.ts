// The board's writes: applied at once, replaced by the Hub's task, rolled
// back on failure and shown. Each is sent once; the refresh is the only
// retry, and only for reads.
import type { HubConfig } from "#/hub/config";
import { RequirementsHubError } from "#/hub/requirements/errors";
import type { CreateInput, RequirementPatch, TaskDraft } from "#/hub/requirements/patch";
import { createRequirementBody, editPatch } from "#/hub/requirements/patch";
import type { Task } from "#/hub/requirements/rows";
import type { Column } from "#/hub/requirements/values/column";
import { isDueValue } from "#/hub/requirements/values/due";
import { codePointLength } from "#/hub/requirements/values/text";
import type { Priority } from "#/hub/requirements/values/priority";
import { COLUMN_TEXT, type Msg } from "../texts";
import { accessRefusal } from "./access";
import type { TaskBoardStore } from "./boardStore";
import { replaceTask } from "./merge";

export interface WriteClient {
  moveRequirementOnHub(cfg: HubConfig, id: string, column: string): Promise<Task>;
  createRequirementOnHub(cfg: HubConfig, body: Record<string, unknown>): Promise<Task>;
  updateRequirementOnHub(cfg: HubConfig, id: string, patch: RequirementPatch): Promise<Task>;
  setRequirementArchivedOnHub(cfg: HubConfig, id: string, archived: boolean): Promise<Task>;
}

export interface WriteDeps {
  store: TaskBoardStore;
  client: WriteClient;
  // The cross-window notice after a successful write.
  changed(): void;
}

const messageOf = (e: unknown, fallback: string): Msg => ({ text: e instanceof Error && e.message ? e.message : fallback });

export function checkDraft(draft: { name: string; due: string }): Msg | null {
  const name = draft.name.trim();
  if (!name) return { text: "先写任务标题" };
  if (codePointLength(name) > 80) return { text: "标题最多 80 个字" };
  if (!isDueValue(draft.due)) return { text: "日期写成 2026-10-01,或留空" };
  return null;
}

export class BoardWrites {
  private readonly patchTurns = new Map<string, number>();

  constructor(
    private readonly cfg: HubConfig,
    private readonly scope: string,
    private readonly deps: WriteDeps,
  ) {}

  private get store() {
    return this.deps.store;
  }

  private find(id: string): Task | undefined {
    return this.store.get().items.find((t) => t.id === id);
  }

  private async run<T>(work: () => Promise<T>): Promise<T> {
    this.store.beginWrite();
    try {
      const value = await work();
      this.deps.changed();
      return value;
    } finally {
      this.store.endWrite();
    }
  }

  async move(id: string, column: Column): Promise<boolean> {
    const task = this.find(id);
    const s = this.store.get();
    if (!task || task.column === column || s.moving.has(id)) return false;
    const refused = accessRefusal(task, "column");
    if (refused) {
      this.store.patch(this.scope, { banner: refused });
      return false;
    }
    const from = task.column;
    const moving = new Set(s.moving).add(id);
    const cardErrors = { ...s.cardErrors };
    delete cardErrors[id];
    this.store.patch(this.scope, {
      items: replaceTask(s.items, { ...task, column }),
      moving,
      cardErrors,
      notice: { text: "「{v0}」已移到{v1}", params: { v0: task.name, v1: { text: COLUMN_TEXT[column] } } },
    });
    const settle = (partial: Parameters<TaskBoardStore["patch"]>[1]) => {
      const next = new Set(this.store.get().moving);
      next.delete(id);
      this.store.patch(this.scope, { ...partial, moving: next });
    };
    try {
      const fresh = await this.run(() => this.deps.client.moveRequirementOnHub(this.cfg, id, column));
      settle({ items: replaceTask(this.store.get().items, fresh) });
      return true;
    } catch (e) {
      const status = e instanceof RequirementsHubError ? e.status : 0;
      const line: Msg = { text: status === 403 ? "你没有修改这条需求的权限" : "状态未保存，请重试" };
      const now = this.store.get();
      const current = now.items.find((t) => t.id === id);
      // Another change moved it on meanwhile: that one stays.
      const items = current && current.column === column ? replaceTask(now.items, { ...current, column: from }) : now.items;
      settle({
        items,
        cardErrors: { ...now.cardErrors, [id]: line },
        banner: { text: "「{name}」{what}", params: { name: task.name, what: line } },
      });
      return false;
    }
  }

  async create(input: CreateInput): Promise<Task | null> {
    const problem = checkDraft(input);
    if (problem) {
      this.store.patch(this.scope, { banner: problem });
      return null;
    }
    try {
      const task = await this.run(() => this.deps.client.createRequirementOnHub(this.cfg, createRequirementBody(input, this.cfg.networkId)));
      const s = this.store.get();
      this.store.patch(this.scope, {
        items: [task, ...s.items.filter((t) => t.id !== task.id)],
        notice: { text: "已新建「{v0}」", params: { v0: task.name } },
      });
      return task;
    } catch (e) {
      this.store.patch(this.scope, { banner: messageOf(e, "没有存到 Hub") });
      return null;
    }
  }

  // An edit of the task's own fields from a draft; only what changed is sent.
  async edit(id: string, draft: TaskDraft): Promise<boolean> {
    const task = this.find(id);
    if (!task) return false;
    const refused = accessRefusal(task, "other");
    if (refused) {
      this.store.patch(this.scope, { banner: refused });
      return false;
    }
    const problem = checkDraft(draft);
    if (problem) {
      this.store.patch(this.scope, { banner: problem });
      return false;
    }
    const patch = editPatch(task, draft);
    if (!patch) return true;
    const optimistic: Task = { ...task };
    if (patch.name !== undefined) optimistic.name = patch.name;
    if (patch.priority !== undefined) optimistic.priority = patch.priority;
    if (patch.due !== undefined) optimistic.due = patch.due;
    this.store.patch(this.scope, { items: replaceTask(this.store.get().items, optimistic) });
    try {
      const fresh = await this.run(() => this.deps.client.updateRequirementOnHub(this.cfg, id, patch));
      this.store.patch(this.scope, { items: replaceTask(this.store.get().items, fresh), notice: { text: "已保存「{v0}」", params: { v0: fresh.name } } });
      return true;
    } catch (e) {
      const now = this.store.get();
      const current = now.items.find((t) => t.id === id);
      // Back to the fields as they were, unless something else changed them since.
      let items = now.items;
      if (current) {
        const reverted: Task = { ...current };
        if (patch.name !== undefined && current.name === optimistic.name) reverted.name = task.name;
        if (patch.priority !== undefined && current.priority === optimistic.priority) reverted.priority = task.priority;
        if (patch.due !== undefined && current.due === optimistic.due) reverted.due = task.due;
        items = replaceTask(now.items, reverted);
      }
      this.store.patch(this.scope, { items, banner: { text: "「{name}」{what}", params: { name: task.name, what: messageOf(e, "修改没有保存，请重试") } } });
      return false;
    }
  }

  // Any fields of one task as the Hub takes them (the detail, bulk people
  // and project changes); the task is replaced by the Hub's answer, and the
  // failure comes back for the caller to show where it belongs.
  async patch(id: string, patch: RequirementPatch): Promise<{ ok: true; task: Task } | { ok: false; error: Msg; status: number }> {
    const task = this.find(id);
    const refused = task ? accessRefusal(task, patch.checklist !== undefined && Object.keys(patch).length === 1 ? "checklist" : "other") : null;
    if (refused) return { ok: false, error: refused, status: 403 };
    const turn = (this.patchTurns.get(id) ?? 0) + 1;
    this.patchTurns.set(id, turn);
    try {
      const fresh = await this.run(() => this.deps.client.updateRequirementOnHub(this.cfg, id, patch));
      // The Hub takes patches in order, so a later one's answer already holds
      // this one: an earlier answer arriving late would undo it on screen.
      if (this.patchTurns.get(id) === turn) this.store.patch(this.scope, { items: replaceTask(this.store.get().items, fresh) });
      return { ok: true, task: fresh };
    } catch (e) {
      return { ok: false, error: messageOf(e, "修改没有保存，请重试"), status: e instanceof RequirementsHubError ? e.status : 0 };
    }
  }

  // The priority alone, as the quick menu sets it.
  setPriority(id: string, priority: Priority): Promise<boolean> {
    const task = this.find(id);
    if (!task) return Promise.resolve(false);
    return this.edit(id, { name: task.name, priority, due: task.due });
  }

  // The task leaves the board at once and comes back where it was when the
  // Hub refuses; a restored task returns to the front.
  async archive(id: string): Promise<boolean> {
    const task = this.find(id);
    if (!task || task.archived) return false;
    const refused = accessRefusal(task, "other");
    if (refused) {
      this.store.patch(this.scope, { banner: refused });
      return false;
    }
    const at = this.store.get().items.findIndex((t) => t.id === id);
    this.store.patch(this.scope, { items: this.store.get().items.filter((t) => t.id !== id) });
    try {
      await this.run(() => this.deps.client.setRequirementArchivedOnHub(this.cfg, id, true));
      return true;
    } catch (e) {
      const items = this.store.get().items;
      if (!items.some((t) => t.id === id)) this.store.patch(this.scope, { items: [...items.slice(0, at), task, ...items.slice(at)] });
      this.store.patch(this.scope, { banner: { text: "「{name}」{what}", params: { name: task.name, what: messageOf(e, "没有归档成功，请重试") } } });
      return false;
    }
  }

  async restore(task: Task): Promise<boolean> {
    try {
      const fresh = await this.run(() => this.deps.client.setRequirementArchivedOnHub(this.cfg, task.id, false));
      const items = this.store.get().items.filter((t) => t.id !== fresh.id);
      this.store.patch(this.scope, { items: [fresh, ...items] });
      return true;
    } catch (e) {
      this.store.patch(this.scope, { banner: { text: "「{name}」{what}", params: { name: task.name, what: messageOf(e, "没有恢复成功，请重试") } } });
      return false;
    }
  }
}

// The one task board of the process: a plain object with listeners. Every
// mutation names the scope it was computed for and is ignored once the
// store has moved on to another account or network; a patch that changes
// nothing does not notify. The write generation and in-flight count order
// reads against writes: a read result is applied only when no write started
// since it began and none is running.
import { useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import type { RequirementPerson } from "#/hub/requirements/people";
import type { Project } from "#/hub/requirements/projects";
import type { Task } from "#/hub/requirements/rows";
import type { Msg } from "../texts";
import { emptyFilter, type TaskFilter } from "./filterModel";

export type TaskSection = "list" | "board" | "gantt" | "calendar" | "dashboard" | "activity" | "doc" | "dispatch";
export type BoardStatus = "loading" | "ready" | "error" | "unsupported";

export interface TaskSearch {
  q: string;
  archived: boolean;
  seqOnly: boolean;
}

export interface TaskBoardState {
  scope: string;
  section: TaskSection;
  filter: TaskFilter;
  search: TaskSearch;
  items: Task[];
  people: RequirementPerson[];
  meId: string | null;
  twoRoles: boolean;
  projects: Project[] | null;
  capabilities: string[];
  managingProjects: boolean;
  managingTags: boolean;
  creatingProject: boolean;
  creatingTag: boolean;
  sideMenu: unknown;
  managerFocus: string | null;
  managerOps: unknown[];
  tagCatalog: string[];
  loaded: boolean;
  truncated: boolean;
  status: BoardStatus;
  error: Msg | null;
  // Ids of tasks whose move is on its way to the Hub.
  moving: ReadonlySet<string>;
  // A failed move's line on its card, by task id.
  cardErrors: Readonly<Record<string, Msg>>;
  notice: Msg | null;
  banner: Msg | null;
}

// The token is part of the key: it lives in memory only.
export const taskScopeKey = (cfg: HubConfig): string =>
  JSON.stringify([cfg.serverUrl, cfg.token, cfg.networkId ?? "", cfg.profileId ?? "", cfg.username ?? ""]);

const defaults = (scope: string, section: TaskSection): TaskBoardState => ({
  scope,
  section,
  filter: emptyFilter(),
  search: { q: "", archived: true, seqOnly: false },
  items: [],
  people: [],
  meId: null,
  twoRoles: false,
  projects: null,
  capabilities: [],
  managingProjects: false,
  managingTags: false,
  creatingProject: false,
  creatingTag: false,
  sideMenu: null,
  managerFocus: null,
  managerOps: [],
  tagCatalog: [],
  loaded: false,
  truncated: false,
  status: "loading",
  error: null,
  moving: new Set(),
  cardErrors: {},
  notice: null,
  banner: null,
});

export interface SyncMarks {
  writeGen: number;
  inFlight: number;
  loadSeq: number;
  // The change cursor, an ISO time; null until a full read set it.
  cursor: string | null;
  lastFullAt: number;
  lastReadAt: number;
}

export class TaskBoardStore {
  private state: TaskBoardState = defaults("", "board");
  private readonly listeners = new Set<() => void>();
  sync: SyncMarks = { writeGen: 0, inFlight: 0, loadSeq: 0, cursor: null, lastFullAt: 0, lastReadAt: 0 };

  readonly get = (): TaskBoardState => this.state;

  readonly subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };

  private set(next: TaskBoardState): void {
    this.state = next;
    for (const fn of [...this.listeners]) fn();
  }

  // A new account or network: everything back to the defaults but the section.
  enterScope(scope: string): void {
    if (scope === this.state.scope) return;
    this.sync = { writeGen: this.sync.writeGen + 1, inFlight: 0, loadSeq: this.sync.loadSeq + 1, cursor: null, lastFullAt: 0, lastReadAt: 0 };
    this.set(defaults(scope, this.state.section));
  }

  patch(scope: string, partial: Partial<TaskBoardState>): boolean {
    if (scope !== this.state.scope) return false;
    let changed = false;
    for (const key of Object.keys(partial) as Array<keyof TaskBoardState>) {
      if (!Object.is(this.state[key], partial[key])) changed = true;
    }
    if (!changed) return false;
    this.set({ ...this.state, ...partial });
    return true;
  }

  updateItems(scope: string, fn: (items: Task[]) => Task[]): boolean {
    if (scope !== this.state.scope) return false;
    return this.patch(scope, { items: fn(this.state.items) });
  }

  setSearch(scope: string, search: Partial<TaskSearch>): boolean {
    const next = { ...this.state.search, ...search };
    const s = this.state.search;
    if (next.q === s.q && next.archived === s.archived && next.seqOnly === s.seqOnly) return false;
    return this.patch(scope, { search: next });
  }

  noteTagsUsed(scope: string, tags: readonly string[]): boolean {
    const fresh = tags.filter((t) => !this.state.tagCatalog.includes(t));
    if (!fresh.length) return false;
    return this.patch(scope, { tagCatalog: [...this.state.tagCatalog, ...fresh].sort() });
  }

  // Writes: counted in flight until they settle; any read that began
  // before sees the generation moved and is dropped.
  beginWrite(): void {
    this.sync.writeGen++;
    this.sync.inFlight++;
  }

  endWrite(): void {
    this.sync.inFlight = Math.max(0, this.sync.inFlight - 1);
  }

  bumpWriteGeneration(): void {
    this.sync.writeGen++;
  }

  // The marks a read takes when it starts.
  startRead(): { seq: number; writeGen: number; scope: string } {
    return { seq: ++this.sync.loadSeq, writeGen: this.sync.writeGen, scope: this.state.scope };
  }

  // Whether a read that started with `marks` may still be applied.
  readIsCurrent(marks: { seq: number; writeGen: number; scope: string }): boolean {
    return marks.scope === this.state.scope && marks.seq === this.sync.loadSeq && marks.writeGen === this.sync.writeGen && this.sync.inFlight === 0;
  }
}

export const taskBoard = new TaskBoardStore();

export const taskBoardState = taskBoard.get;
export const subscribeTaskBoard = taskBoard.subscribe;
export const enterTaskScope = (scope: string) => taskBoard.enterScope(scope);
export const patchTaskBoard = (scope: string, partial: Partial<TaskBoardState>) => taskBoard.patch(scope, partial);
export const updateTaskItems = (scope: string, fn: (items: Task[]) => Task[]) => taskBoard.updateItems(scope, fn);
export const setTaskSection = (scope: string, section: TaskSection) => taskBoard.patch(scope, { section });
export const setTaskFilter = (scope: string, filter: TaskFilter) => taskBoard.patch(scope, { filter });
export const setTaskSearch = (scope: string, search: Partial<TaskSearch>) => taskBoard.setSearch(scope, search);
export const setManagingProjects = (scope: string, on: boolean) => taskBoard.patch(scope, { managingProjects: on });
export const setManagingTags = (scope: string, on: boolean) => taskBoard.patch(scope, { managingTags: on });
export const setCreatingProject = (scope: string, on: boolean) => taskBoard.patch(scope, { creatingProject: on });
export const setCreatingTag = (scope: string, on: boolean) => taskBoard.patch(scope, { creatingTag: on });
export const setSideMenu = (scope: string, menu: unknown) => taskBoard.patch(scope, { sideMenu: menu });
export const noteTagsUsed = (scope: string, tags: readonly string[]) => taskBoard.noteTagsUsed(scope, tags);
export const bumpWriteGeneration = () => taskBoard.bumpWriteGeneration();

export function useTaskBoard<T>(selector: (s: TaskBoardState) => T): T {
  return useSyncExternalStore(taskBoard.subscribe, () => selector(taskBoard.get()));
}

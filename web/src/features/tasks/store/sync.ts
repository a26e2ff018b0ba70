// Loading the board and keeping it in step with the Hub: a full read, then
// change reads from the cursor until a resync is due. A read's result is
// applied only when it is the newest read and no write began meanwhile.
import type { HubConfig } from "#/hub/config";
import type { Changes, FullList } from "#/hub/requirements/client";
import { RequirementsHubError } from "#/hub/requirements/errors";
import type { Project } from "#/hub/requirements/projects";
import type { Task } from "#/hub/requirements/rows";
import type { BoardSnapshot } from "#/hub/caches/screenCaches";
import { isColumn } from "#/hub/requirements/values/column";
import type { Msg } from "../texts";
import type { TaskBoardStore } from "./boardStore";
import { applyChanges, cursorOf, mergeFullList } from "./merge";
import { readPlan, refreshStep } from "./readPlan";

export interface SyncClient {
  listRequirementsFull(cfg: HubConfig, summary: boolean): Promise<FullList>;
  listRequirementChanges(cfg: HubConfig, since: string): Promise<Changes>;
  listProjects(cfg: HubConfig): Promise<Project[] | null>;
  probeAgentOwnerSupport(cfg: HubConfig): Promise<boolean>;
}

export interface SnapshotStore {
  recall(): Promise<BoardSnapshot | null>;
  remember(snapshot: BoardSnapshot): void;
}

export interface SyncDeps {
  store: TaskBoardStore;
  client: SyncClient;
  snapshot: SnapshotStore;
  now(): number;
  // Runs before the full read (the legacy migration); failures are its own.
  beforeFullRead?(): Promise<void>;
}

const hasPeopleKeys = (items: readonly Task[]) => items.some((t) => t.owner !== undefined || t.participants !== undefined);

// The snapshot holds the board's own task records, as the store had them,
// not Hub rows: read as Hub rows they would lose every field named
// differently there (project, people, last event), and the full read's
// merge would then keep that poorer copy of each unchanged row.
function snapshotTasks(items: readonly unknown[]): Task[] {
  return items.filter((v): v is Task => {
    const t = v as Partial<Task> | null;
    return !!t && typeof t === "object" && typeof t.id === "string" && !!t.id && typeof t.name === "string" && isColumn(t.column) && typeof t.createdAt === "string";
  });
}

export class BoardSync {
  constructor(
    private readonly cfg: HubConfig,
    private readonly scope: string,
    private readonly deps: SyncDeps,
  ) {}

  private get store() {
    return this.deps.store;
  }

  private remember(): void {
    const s = this.store.get();
    this.deps.snapshot.remember({
      networkId: this.cfg.networkId ?? "",
      items: s.items,
      projects: s.projects,
      twoRoles: s.twoRoles,
      capabilities: s.capabilities,
    });
  }

  async load(): Promise<void> {
    const store = this.store;
    if (!store.get().loaded) store.patch(this.scope, { status: "loading", error: null });
    const projects = this.deps.client.listProjects(this.cfg).catch(() => null);
    if (!store.get().loaded && !store.get().items.length) {
      const snap = await this.deps.snapshot.recall().catch(() => null);
      if (snap && !store.get().loaded) {
        store.patch(this.scope, {
          items: snapshotTasks(snap.items),
          projects: (snap.projects as Project[] | null) ?? null,
          twoRoles: snap.twoRoles ?? false,
          capabilities: snap.capabilities,
        });
      }
    }
    await this.deps.beforeFullRead?.().catch(() => {});
    store.sync.cursor = null;
    await this.fullRead(await projects, true);
  }

  private async fullRead(projects: Project[] | null | undefined, first: boolean): Promise<void> {
    const store = this.store;
    const marks = store.startRead();
    const startedAt = this.deps.now();
    store.sync.lastReadAt = startedAt;
    let list: FullList;
    try {
      list = await this.deps.client.listRequirementsFull(this.cfg, store.get().capabilities.includes("list_summary"));
    } catch (e) {
      // A refresh's failure goes to the poll, which backs off.
      if (!first) throw e;
      if (marks.scope !== store.get().scope) return;
      const status = e instanceof RequirementsHubError ? e.status : 0;
      if (status === 404) store.patch(this.scope, { status: "unsupported", error: { text: "这个 Hub 还没有需求池。升级 Hub 之后，手机和电脑才能看到同一份。" } });
      else if (!store.get().loaded) store.patch(this.scope, { status: "error", error: { text: e instanceof Error && e.message ? e.message : "需求池打不开" } as Msg });
      return;
    }
    if (!store.readIsCurrent(marks)) return;
    const items = mergeFullList(store.get().items, list.rows);
    const twoRoles = items.length ? hasPeopleKeys(items) : await this.deps.client.probeAgentOwnerSupport(this.cfg);
    if (!store.readIsCurrent(marks)) return;
    store.sync.cursor = cursorOf(items);
    store.sync.lastFullAt = startedAt;
    const partial: Parameters<TaskBoardStore["patch"]>[1] = {
      items,
      loaded: true,
      status: "ready",
      error: null,
      twoRoles,
      capabilities: list.capabilities,
      truncated: list.truncated,
    };
    if (list.capabilities.join("\n") === store.get().capabilities.join("\n")) delete partial.capabilities;
    if (projects !== undefined) partial.projects = projects;
    store.patch(this.scope, partial);
    this.remember();
  }

  // One round of the poll. `dragging` and `forced` come from the screen.
  async refresh(opts: { forced?: boolean; dragging?: boolean } = {}): Promise<void> {
    const store = this.store;
    const s = store.get();
    const step = refreshStep({
      status: s.status,
      inFlight: store.sync.inFlight,
      dragging: opts.dragging ?? false,
      forced: opts.forced ?? false,
      lastReadAt: store.sync.lastReadAt,
      now: this.deps.now(),
    });
    if (step === "reload") return this.load();
    if (step === "skip") return;
    const plan = readPlan({ capabilities: s.capabilities, truncated: s.truncated, cursor: store.sync.cursor, lastFullAt: store.sync.lastFullAt, now: this.deps.now() });
    if (plan === "full") return this.fullRead(undefined, false);
    const marks = store.startRead();
    store.sync.lastReadAt = this.deps.now();
    const changes = await this.deps.client.listRequirementChanges(this.cfg, store.sync.cursor!);
    if (!store.readIsCurrent(marks)) return;
    if (changes.hasMore) return this.fullRead(undefined, false);
    const items = applyChanges(store.get().items, changes);
    if (changes.serverTime) store.sync.cursor = changes.serverTime;
    const partial: Parameters<TaskBoardStore["patch"]>[1] = { items };
    if (changes.capabilitiesKnown && changes.capabilities.join("\n") !== s.capabilities.join("\n")) partial.capabilities = changes.capabilities;
    if (store.patch(this.scope, partial)) this.remember();
  }
}

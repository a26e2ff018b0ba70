// The organisation snapshot the Org tab draws: the department tree and the
// people directory read together, with one retry of both, and remembered per
// profile and network so that a return paints at once.
import type { HubConfig } from "#/hub/config";
import { authProfileId } from "#/hub/config";
import { screenCaches } from "#/hub/caches/screenCaches";
import { localeOrder } from "#/hub/localeOrder";
import { fetchOrg, type Department, type DepartmentMember, type OrgTree } from "./departments";
import { fetchDirectory, type AgentEntry, type Directory } from "./directory";

export interface Owner {
  userId: string;
  username: string;
  displayName: string;
  departmentId: string | null;
  agents: AgentEntry[];
}

export interface OrgSnapshot {
  departments: Department[];
  members: DepartmentMember[];
  owners: Owner[];
  unowned: AgentEntry[];
  // Whether the people directory and the departments API exist.
  directory: boolean;
  departmentsApi: boolean;
  agentDepartmentSupported: boolean;
}

export const ORG_RETRY_MS = 800;

// Without a departments API, a one-level tree of the department names the
// directory mentions, each counting its people.
export function treeFromDirectory(directory: Directory): Department[] {
  const found = new Map<string, Department>();
  for (const p of directory.people) {
    if (!p.department) continue;
    const d = found.get(p.department.id) ?? { id: p.department.id, name: p.department.name, parentId: null, leaderUserId: null, sort: 0, memberCount: 0 };
    d.memberCount += 1;
    found.set(d.id, d);
  }
  return [...found.values()].sort((a, b) => localeOrder.compare(a.name, b.name) || (a.id < b.id ? -1 : 1));
}

export function snapshotOf(tree: OrgTree | null, directory: Directory | null): OrgSnapshot {
  const departments = tree ? tree.departments : directory ? treeFromDirectory(directory) : [];
  return {
    departments,
    members: tree?.members ?? [],
    owners: (directory?.people ?? []).map((p) => ({
      userId: p.userId,
      username: p.username,
      displayName: p.displayName,
      departmentId: p.department?.id ?? null,
      agents: p.agents,
    })),
    unowned: directory?.unowned ?? [],
    directory: directory !== null,
    departmentsApi: tree !== null,
    agentDepartmentSupported: directory?.agentDepartmentSupported ?? true,
  };
}

export interface LoadDeps {
  fetchOrg: typeof fetchOrg;
  fetchDirectory: typeof fetchDirectory;
  wait(ms: number, signal?: AbortSignal): Promise<void>;
}

const wait = (ms: number, signal?: AbortSignal) =>
  new Promise<void>((resolve, reject) => {
    const timer = setTimeout(resolve, ms);
    signal?.addEventListener(
      "abort",
      () => {
        clearTimeout(timer);
        reject(signal.reason instanceof Error ? signal.reason : new DOMException("aborted", "AbortError"));
      },
      { once: true },
    );
  });

const DEFAULT_DEPS: LoadDeps = { fetchOrg, fetchDirectory, wait };

// Both reads in parallel; when either fails, both again once after 800 ms,
// and the second failure is the answer.
export async function loadAgentOrg(cfg: HubConfig, networkId: string, signal?: AbortSignal, deps: LoadDeps = DEFAULT_DEPS): Promise<OrgSnapshot> {
  const once = async () => {
    const [tree, directory] = await Promise.allSettled([deps.fetchOrg(cfg, networkId, signal), deps.fetchDirectory(cfg, networkId, signal)]);
    if (tree.status === "rejected") throw tree.reason;
    if (directory.status === "rejected") throw directory.reason;
    return snapshotOf(tree.value, directory.value);
  };
  try {
    return await once();
  } catch (error) {
    if (signal?.aborted) throw error;
    await deps.wait(ORG_RETRY_MS, signal);
    return once();
  }
}

function readSnapshot(data: unknown): OrgSnapshot | null {
  const d = data as Partial<OrgSnapshot> | null;
  if (!d || typeof d !== "object" || !Array.isArray(d.departments) || !Array.isArray(d.owners) || !Array.isArray(d.unowned)) return null;
  return {
    departments: d.departments,
    members: Array.isArray(d.members) ? d.members : [],
    owners: d.owners,
    unowned: d.unowned,
    directory: d.directory !== false,
    departmentsApi: d.departmentsApi !== false,
    agentDepartmentSupported: d.agentDepartmentSupported !== false,
  };
}

export const rememberOrgSnapshot = (cfg: HubConfig, networkId: string, snapshot: OrgSnapshot): Promise<void> =>
  screenCaches.rememberOrg(authProfileId(cfg), networkId, snapshot);

export const peekOrgSnapshot = (cfg: HubConfig, networkId: string): OrgSnapshot | null =>
  readSnapshot(screenCaches.peekOrg(authProfileId(cfg), networkId)?.data ?? null);

export async function recallOrgSnapshot(cfg: HubConfig, networkId: string): Promise<OrgSnapshot | null> {
  return readSnapshot((await screenCaches.recallOrg(authProfileId(cfg), networkId))?.data ?? null);
}

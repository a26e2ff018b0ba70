// Assignable people of a network. One read in flight per account and
// network is shared by every caller; the key holds the token, so the map
// lives in memory only.
import { registerClearMemoryCacheHook } from "../caches/hooks";
import type { HubConfig } from "../config";
import { RequirementsHubError } from "./errors";
import { reqRead, reqWrite } from "./request";
import { personKey, readPerson, type Person } from "./rows";

export const PEOPLE_LOAD_TIMEOUT_MS = 10000;

export interface RequirementPerson extends Person {
  networkId: string;
  name: string;
  unavailable: boolean;
  displayName: string | null;
  role: "admin" | "member";
  online: boolean;
}

const inFlight = new Map<string, Promise<RequirementPerson[]>>();
registerClearMemoryCacheHook(() => inFlight.clear());

const INVALID = "Hub 返回了不属于当前网络的成员或无效数据";

export function readPeopleReply(body: unknown, networkId: string): RequirementPerson[] {
  const rows = (body as { people?: unknown } | null)?.people;
  if (!Array.isArray(rows)) throw new RequirementsHubError("Hub 未返回可选成员", 502);
  return rows.map((raw) => {
    const o = (raw ?? {}) as Record<string, unknown>;
    const person = readPerson(raw);
    if (!person || o.networkId !== networkId || typeof o.name !== "string" || (o.unavailable !== undefined && typeof o.unavailable !== "boolean"))
      throw new RequirementsHubError(INVALID, 502);
    return {
      ...person,
      networkId,
      name: o.name,
      unavailable: o.unavailable === true,
      displayName: typeof o.display_name === "string" ? o.display_name : null,
      role: o.role === "admin" || o.role === "owner" ? "admin" : "member",
      online: o.online === true,
    };
  });
}

const readFailure = (e: unknown): RequirementsHubError => {
  const status = e instanceof RequirementsHubError ? e.status : 0;
  if (status === 404 || status === 501) return new RequirementsHubError("Hub 不支持此操作，或需求已不存在；请刷新并检查 Hub 版本", status);
  if (status === 403) return new RequirementsHubError("你没有读取人员信息的权限", 403);
  if (e instanceof RequirementsHubError && e.status === 502) return e;
  return new RequirementsHubError("人员信息加载失败，请重试", status);
};

export function listRequirementPeople(cfg: HubConfig): Promise<RequirementPerson[]> {
  const networkId = cfg.networkId;
  if (!networkId) return Promise.reject(new RequirementsHubError("请先选择网络", 400));
  const key = JSON.stringify([cfg.serverUrl, cfg.token, networkId]);
  const running = inFlight.get(key);
  if (running) return running;
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new RequirementsHubError("人员加载超时，请重试", 408));
    }, PEOPLE_LOAD_TIMEOUT_MS);
  });
  const read = reqRead(cfg, ["api", "requirements", "people"], {}, controller.signal).then(
    (body) => readPeopleReply(body, networkId),
    (e) => {
      throw readFailure(e);
    },
  );
  const shared = Promise.race([read, timeout]).finally(() => {
    clearTimeout(timer);
    inFlight.delete(key);
  });
  inFlight.set(key, shared);
  return shared;
}

export interface Assignments {
  owner?: Person | null;
  participants?: Person[];
}

export async function saveRequirementAssignments(cfg: HubConfig, id: string, change: Assignments): Promise<{ owner: Person | null; participants: Person[] }> {
  const body: Record<string, unknown> = {};
  if (change.owner !== undefined) body.owner = change.owner ? { kind: change.owner.kind, id: change.owner.id } : null;
  if (change.participants !== undefined) body.participants = change.participants.map((p) => ({ kind: p.kind, id: p.id }));
  if (!Object.keys(body).length) throw new RequirementsHubError("没有需要保存的人员变更", 400);
  const reply = await reqWrite(cfg, "PATCH", ["api", "requirements", id], body);
  if (reply.status === 404 || reply.status === 501)
    throw new RequirementsHubError("Hub 不支持此操作，或需求已不存在；请刷新并检查 Hub 版本", reply.status);
  if (reply.status === 403) throw new RequirementsHubError("你没有修改人员绑定的权限", 403);
  if (reply.status < 200 || reply.status >= 300) throw new RequirementsHubError("人员信息未保存，请重试", reply.status);
  const row = ((reply.body ?? {}) as { requirement?: Record<string, unknown> }).requirement ?? {};
  const owner = readPerson(row.owner);
  const participants = Array.isArray(row.participants) ? row.participants.map(readPerson).filter((p): p is Person => p !== null) : [];
  const unique = participants.filter((p, i) => participants.findIndex((q) => personKey(q) === personKey(p)) === i);
  return { owner, participants: unique };
}

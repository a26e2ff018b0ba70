// The people directory of a network: every person with the agents they own,
// the agents without an owner, and whether the Hub places agents in
// departments of their own. Read page by page, at most 20 pages.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { READ_DEADLINE_MS, withAbortTimer } from "#/hub/timers";

export interface AgentEntry {
  nodeId: string;
  alias: string;
  // Absent: the entry carries none; null: placed in no department.
  departmentId?: string | null;
  updatedAt?: string;
  lifecycleState?: string;
  tags?: string[];
  description?: string;
}

export interface Person {
  userId: string;
  username: string;
  displayName: string;
  department: { id: string; name: string } | null;
  agents: AgentEntry[];
}

export interface Directory {
  people: Person[];
  unowned: AgentEntry[];
  agentDepartmentSupported: boolean;
}

export const DIRECTORY_PAGE = 200;
export const DIRECTORY_MAX_PAGES = 20;
export const DIRECTORY_DEADLINE_MS = READ_DEADLINE_MS;

type Doc = Record<string, unknown>;
const isDoc = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === "string" ? v : "");

export function readAgentEntry(value: unknown): AgentEntry | null {
  if (!isDoc(value) || typeof value.node_id !== "string" || value.node_id === "") return null;
  const entry: AgentEntry = { nodeId: value.node_id, alias: str(value.alias) || value.node_id };
  if ("department_id" in value) entry.departmentId = typeof value.department_id === "string" && value.department_id !== "" ? value.department_id : null;
  if (typeof value.updated_at === "string") entry.updatedAt = value.updated_at;
  if (typeof value.lifecycle_state === "string") entry.lifecycleState = value.lifecycle_state;
  if (Array.isArray(value.tags)) entry.tags = value.tags.filter((x): x is string => typeof x === "string");
  if (typeof value.description === "string") entry.description = value.description;
  return entry;
}

function readPerson(value: unknown): Person | null {
  if (!isDoc(value) || typeof value.user_id !== "string" || value.user_id === "") return null;
  const d = isDoc(value.department) && typeof value.department.id === "string" && value.department.id !== "" ? value.department : null;
  return {
    userId: value.user_id,
    username: str(value.username),
    displayName: str(value.display_name),
    department: d ? { id: d.id as string, name: str(d.name) || (d.id as string) } : null,
    agents: (Array.isArray(value.agents) ? value.agents : []).map(readAgentEntry).filter((a): a is AgentEntry => a !== null),
  };
}

export type PageReader = (offset: number) => Promise<unknown>;

// Follows `next_offset` while `has_more`, but stops at the page cap and at an
// offset that is missing, not a number or does not move forward, so that a
// Hub repeating itself cannot keep the reader going. People are kept once.
export async function readDirectoryPages(readPage: PageReader): Promise<Directory | null> {
  const people = new Map<string, Person>();
  const unowned = new Map<string, AgentEntry>();
  let supported = true;
  let offset = 0;
  for (let page = 0; page < DIRECTORY_MAX_PAGES; page++) {
    const body = await readPage(offset);
    if (body === null) return page === 0 ? null : { people: [...people.values()], unowned: [...unowned.values()], agentDepartmentSupported: supported };
    if (!isDoc(body)) throw new Error("invalid_directory_reply");
    for (const p of Array.isArray(body.people) ? body.people : []) {
      const person = readPerson(p);
      if (person && !people.has(person.userId)) people.set(person.userId, person);
    }
    for (const a of Array.isArray(body.agents_without_owner) ? body.agents_without_owner : []) {
      const agent = readAgentEntry(a);
      if (agent && !unowned.has(agent.nodeId)) unowned.set(agent.nodeId, agent);
    }
    if (body.agent_department_supported === false) supported = false;
    const next = body.next_offset;
    if (body.has_more !== true || typeof next !== "number" || !Number.isFinite(next) || next <= offset) break;
    offset = next;
  }
  return { people: [...people.values()], unowned: [...unowned.values()], agentDepartmentSupported: supported };
}

// null when the Hub has no directory (404 or 405).
export function fetchDirectory(cfg: HubConfig, networkId: string, signal?: AbortSignal): Promise<Directory | null> {
  const timer = withAbortTimer(DIRECTORY_DEADLINE_MS, signal);
  return readDirectoryPages(async (offset) => {
    const path = hubPath(["api", "requirements", "people", "directory"], { network_id: networkId, limit: DIRECTORY_PAGE, offset });
    const response = await appFetch(cfg.serverUrl.replace(/\/+$/, "") + path, { headers: hubHeaders(cfg), signal: timer.signal });
    if (response.status === 404 || response.status === 405) return null;
    if (response.status < 200 || response.status >= 300) throw new Error(`HTTP ${response.status}`);
    return response.json();
  }).finally(timer.done);
}

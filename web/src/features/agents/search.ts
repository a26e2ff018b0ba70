// The agents list's search: a trimmed query matched case-insensitively on a
// row's alias (or its pinyin initials), node id, model, runtime, status
// words, model catalogue, network and agent version, with key forms
// ("status=", "runtime=", "model=", "node_id=", "net=", "agent=").
import { reportedCatalogSize, type AgentRow } from "./rows";

export type GroupBy = "department" | "status" | "runtime";

const lower = (s: string): string => s.toLocaleLowerCase("zh-CN");

// Model and runtime match a bare query only from this length, so that two
// letters typed towards an alias do not pull in every "deepseek" row.
export const MODEL_QUERY_MIN = 3;

const STATUS_WORDS: ReadonlyArray<readonly [readonly string[], (status: string) => boolean]> = [
  [["offline", "离线", "掉线", "不在线"], (s) => s === "offline" || s === "down"],
  [["working", "工作", "在跑", "运行中"], (s) => s === "working" || s === "running"],
  [["idle", "空闲", "闲置"], (s) => s === "idle"],
  [["error", "错误", "失败", "异常"], (s) => s === "error" || s === "failed"],
  [["waiting", "等待", "待答"], (s) => s === "waiting"],
  [["blocked", "受阻"], (s) => s === "blocked"],
];
const CATALOG_MISSING = ["missing", "未上报", "没上报", "缺清单", "没有清单"];
const CATALOG_REPORTED = ["reported", "已上报", "有清单"];

function statusWordMatch(word: string, status: string): boolean | null {
  for (const [words, test] of STATUS_WORDS) if (words.includes(word)) return test(status);
  return null;
}

// The grouping a query fixes: "status=…" and "runtime=…" group by what they name.
export function forcedGrouping(rawQuery: string): GroupBy | null {
  const q = lower(rawQuery.trim());
  if (q.startsWith("status=")) return "status";
  if (q.startsWith("runtime=")) return "runtime";
  return null;
}

export function rowMatchesQuery(row: AgentRow, rawQuery: string, initials: (alias: string) => string = () => ""): boolean {
  const q = lower(rawQuery.trim());
  if (!q) return true;
  const keyed = (key: string) => (q.startsWith(key) ? q.slice(key.length).trim() : null);
  const nodeId = keyed("node_id=");
  if (nodeId !== null) return nodeId !== "" && lower(row.nodeId).includes(nodeId);
  const model = keyed("model=");
  if (model !== null) return model !== "" && lower(row.model).includes(model);
  const runtime = keyed("runtime=");
  if (runtime !== null) return runtime !== "" && lower(row.runtime).includes(runtime);
  const status = keyed("status=");
  if (status !== null) return status !== "" && (statusWordMatch(status, row.status) ?? row.status === status);
  const net = keyed("net=");
  if (net !== null) return net !== "" && lower(row.networkId) === net;
  const agent = keyed("agent=");
  if (agent !== null) return agent !== "" && lower(row.version).includes(agent);

  if (lower(row.alias).includes(q)) return true;
  if (/^[a-z]+$/.test(q)) {
    const pinyin = initials(row.alias);
    if (pinyin && pinyin.includes(q)) return true;
  }
  // A bare id matches whole: every id starts "node_", so a part of one would match them all.
  if (row.nodeId && lower(row.nodeId) === q) return true;
  if (Array.from(q).length >= MODEL_QUERY_MIN && (lower(row.model).includes(q) || lower(row.runtime).includes(q))) return true;
  const word = statusWordMatch(q, row.status);
  if (word !== null) return word;
  if (CATALOG_MISSING.includes(q)) return reportedCatalogSize(row.raw) === null;
  if (CATALOG_REPORTED.includes(q)) return reportedCatalogSize(row.raw) !== null;
  return false;
}

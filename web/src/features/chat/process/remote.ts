import type { TaskStageEvent } from "#/hub/streams/taskStage";
import type { ChatRow } from "../model/chatRow";
import { stageOrder, timeMs } from "../progress/status";
import type { WaitingStage } from "../progress/waiting";
import { text, type Text } from "./labels";
import { createEmptyProcessTurn, MAX_STEPS_PER_TURN, type ProcessStep, type ProcessTurn } from "./turn";

// A turn seen only through the Hub's stage signals: the steps recorded per
// task, and the turn built from them and the row's waiting state.

const MAX_REMOTE_TASKS = 32;

interface RemoteRecord {
  steps: ProcessStep[];
  lastStageAtMs: number | null;
  stepCount: number;
  stageOrder: number;
  submitted: boolean;
  n: number;
}

const scopes = new Map<string, Map<string, RemoteRecord>>();

const TOOL_DETAIL = /^(调用工具|工具完成|工具异常)\s*[:：]\s*(.+)$/;
const ACTIONS: Array<[RegExp, string]> = [
  [/^(?:read|view|cat|open)/i, "read"],
  [/(?:edit|patch|replace)/i, "edit"],
  [/(?:write|create)/i, "write"],
  [/(?:delete|remove|^rm$)/i, "delete"],
  [/(?:move|rename|^mv$)/i, "move"],
  [/(?:grep|search)/i, "search"],
  [/(?:glob|find|^ls$|list)/i, "find"],
  [/(?:web|fetch|query|browse)/i, "query"],
  [/(?:todo|plan)/i, "plan"],
  [/(?:task|agent|delegate)/i, "delegate"],
];

// "调用工具: read_file · a.ts" → a tool step with its action and target.
export function remoteToolStep(detail: string): { label: Text; status: "running" | "done" | "error" } | null {
  const m = TOOL_DETAIL.exec(detail.trim());
  if (!m) return null;
  const rest = m[2].trim();
  const dot = rest.indexOf(" · ");
  const [tool, target] = dot >= 0 ? [rest.slice(0, dot), rest.slice(dot + 3)] : rest.includes(" ") ? [rest.slice(0, rest.indexOf(" ")), rest.slice(rest.indexOf(" ") + 1)] : [rest, ""];
  const action = ACTIONS.find(([p]) => p.test(tool))?.[1];
  const status = m[1] === "调用工具" ? "running" : m[1] === "工具完成" ? "done" : "error";
  const label = action ? text("chat.process.remote.action", { action: `chat.process.remote.action.${action}`, target: target.trim() }) : text("chat.process.remote.tool", { name: tool, target: target.trim() });
  return { label, status };
}

function scopeMap(scope: string): Map<string, RemoteRecord> {
  let map = scopes.get(scope);
  if (!map) scopes.set(scope, (map = new Map()));
  return map;
}

function stepFor(stage: TaskStageEvent, id: string, at: number): ProcessStep {
  const tool = stage.detail ? remoteToolStep(stage.detail) : null;
  if (tool) return { id, kind: "tool", label: tool.label, status: tool.status === "running" ? "running" : tool.status, startedAtMs: at };
  return { id, kind: "stage", label: stage.detail ? text("chat.process.remote.detail", { detail: stage.detail }) : stageText(stage.stage ?? ""), status: "running", startedAtMs: at };
}

function stageText(stage: string): Text {
  if (stage === "starting") return text("chat.process.remote.preparing");
  if (stage === "tool") return text("chat.process.remote.toolWorking");
  if (stage === "responding") return text("chat.process.remote.responding");
  return text("chat.process.remote.working");
}

export function recordRemoteTaskStageStep(scope: string, taskId: string, stage: TaskStageEvent, now: number = Date.now()): void {
  if (!stage.stage && !stage.detail) return;
  const map = scopeMap(scope);
  const record = map.get(taskId) ?? { steps: [], lastStageAtMs: null, stepCount: -1, stageOrder: 0, submitted: false, n: 0 };
  if (stage.runtime_submitted_at || stage.consumed_at) record.submitted = true;
  if (stage.stage === "starting" && (!stage.detail || record.submitted)) return;
  const at = timeMs(stage.stage_updated_at);
  const newer = at !== null && (record.lastStageAtMs === null || at > record.lastStageAtMs);
  if (at !== null && record.lastStageAtMs !== null && at < record.lastStageAtMs) return;
  const count = stage.step_count ?? -1;
  if (count < record.stepCount && !newer) return;
  const order = stageOrder(stage.stage);
  if (order < record.stageOrder && !newer && count <= record.stepCount) return;
  if (at !== null) record.lastStageAtMs = Math.max(record.lastStageAtMs ?? at, at);
  record.stepCount = Math.max(record.stepCount, count);
  record.stageOrder = Math.max(record.stageOrder, order);
  const step = stepFor(stage, `remote-${taskId}-${record.n + 1}`, at ?? now);
  const last = record.steps[record.steps.length - 1];
  if (!(last && last.kind === step.kind && JSON.stringify(last.label) === JSON.stringify(step.label))) {
    record.n += 1;
    record.steps = [...record.steps.map((s) => (s.status === "running" ? { ...s, status: "done" as const, durationMs: Math.max(0, step.startedAtMs - s.startedAtMs) } : s)), step].slice(-MAX_STEPS_PER_TURN);
  }
  map.delete(taskId);
  map.set(taskId, record);
  while (map.size > MAX_REMOTE_TASKS) map.delete(map.keys().next().value as string);
}

export const getRemoteTaskStageSteps = (scope: string, taskId: string): ProcessStep[] => scopes.get(scope)?.get(taskId)?.steps ?? [];
export function clearRemoteTaskStageSteps(scope?: string): void {
  if (scope === undefined) scopes.clear();
  else scopes.delete(scope);
}

function pairTools(steps: ProcessStep[]): ProcessStep[] {
  const out: ProcessStep[] = [];
  for (const s of steps) {
    const last = out[out.length - 1];
    // A finish right after its start is one step; a repeat of the same label too.
    if (last && last.kind === "tool" && s.kind === "tool" && JSON.stringify(last.label) === JSON.stringify(s.label)) {
      out[out.length - 1] = { ...last, status: s.status, durationMs: s.durationMs ?? last.durationMs };
      continue;
    }
    out.push(s);
  }
  return out.slice(-MAX_STEPS_PER_TURN);
}

export function buildRemoteProcessTurn(input: { row: ChatRow; stage: WaitingStage; runtime: string | null; scope: string; now: number }): ProcessTurn {
  const { row, stage, runtime, scope } = input;
  const taskId = row.task_id ?? "";
  const start = timeMs(row.started_at) ?? timeMs(row.created_at) ?? input.now;
  const turn = createEmptyProcessTurn(taskId, start, runtime, "remote_stage");
  const delivered = (status: "running" | "done"): ProcessStep => ({ id: `remote-${taskId}-delivered`, kind: "stage", label: text("chat.process.remote.delivered"), status, startedAtMs: start });
  const step = (id: string, label: Text, status: "running" | "done" = "running", ephemeral = false): ProcessStep => ({ id: `remote-${taskId}-${id}`, kind: "stage", label, status, startedAtMs: start, ...(ephemeral ? { ephemeral } : {}) });
  const reported = typeof row.step_count === "number" ? row.step_count : undefined;
  const lastStageAtMs = timeMs(row.stage_updated_at) ?? undefined;
  const base = { ...turn, ...(reported !== undefined ? { reportedStepCount: reported } : {}), ...(lastStageAtMs !== undefined ? { lastStageAtMs } : {}) };
  if (stage === "thinking") {
    const recorded = pairTools(getRemoteTaskStageSteps(scope, taskId));
    if (recorded.length) {
      const steps = recorded.some((s) => s.status === "running") ? recorded : [...recorded, step("next", text("chat.process.nextStep"), "running", true)];
      return { ...base, steps, headline: text("chat.process.phase.thinking") };
    }
    const current = typeof row.detail === "string" && row.detail ? text("chat.process.remote.detail", { detail: row.detail }) : stageText(typeof row.stage === "string" ? row.stage : "");
    return {
      ...base,
      steps: [delivered("done"), step("submitted", runtime ? text("chat.process.remote.submitted", { runtime }) : text("chat.process.remote.submittedAi"), "done"), step("current", current)],
      headline: text("chat.process.phase.thinking"),
    };
  }
  if (stage === "starting") {
    const label = runtime ? text("chat.process.phase.starting", { runtime }) : text("chat.process.phase.startingAi");
    return { ...base, steps: [delivered("done"), step("starting", label)], headline: label };
  }
  const waitKey = { queued: runtime && /^opencode/i.test(runtime) ? "chat.waiting.openCodeQueued" : "chat.waiting.queued", awaiting: "chat.waiting.openCodeAwaiting", submitted: "chat.waiting.openCodeSubmitted" }[stage as string];
  if (waitKey) return { ...base, steps: [step(stage, text(waitKey))], headline: text(waitKey) };
  return { ...base, steps: [delivered("running")], headline: text("chat.process.phase.delivered") };
}

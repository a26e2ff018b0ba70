// The turn shown above the composer: the node's own stream when it runs
// here, else the Hub's view of the message being executed.
import { useEffect, useState, type ReactElement } from "react";
import type { HubConfig } from "#/hub/config";
import { hubCaches } from "#/hub/nodes/cache";
import type { ChatRow } from "../model/chatRow";
import { hasEarlierActiveTaskInMessages, resolveChatWaitingState, selectActiveExecutingMessage } from "../progress/waiting";
import { resolveSender } from "../model/sender";
import { ProcessTurnView } from "./ProcessTurnView";
import { turnCapabilities } from "./capabilities";
import { buildRemoteProcessTurn } from "./remote";
import { setDockedProcessTask } from "./history";
import { resolveProcessStopRoute, type ConfirmedStop } from "./stop";
import type { LocalProcess } from "./useProcessTurn";

export interface ChatProcessDockProps {
  cfg: HubConfig;
  alias: string;
  userName: string;
  rows: ChatRow[];
  scope: string;
  local: LocalProcess;
}

export function ChatProcessDock(props: ChatProcessDockProps) {
  const { view, taskId } = useDockView(props);
  // The row of the turn shown here does not repeat it.
  useEffect(() => setDockedProcessTask(props.alias, taskId), [props.alias, taskId]);
  useEffect(() => () => setDockedProcessTask(props.alias, null), [props.alias]);
  return view;
}

const NOTHING = { view: null, taskId: null };

function useDockView({ cfg, alias, userName, rows, scope, local }: ChatProcessDockProps): { view: ReactElement | null; taskId: string | null } {
  const [stopped, setStopped] = useState<ConfirmedStop | null>(null);
  const [now, setNow] = useState(() => Date.now());
  // Waiting states move with the clock (the start of a turn, the stop window).
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  if (local.turn && (local.turn.status === "running" || local.connected)) {
    const route = resolveProcessStopRoute({ localServesTurn: true, localConnected: local.connected, hubInterrupt: true });
    return { taskId: local.turn.taskId, view: <ProcessTurnView key={local.turn.taskId} cfg={cfg} alias={alias} turn={local.turn} route={route} local={local} onStopped={() => {}} /> };
  }
  const own = rows.filter((r) => resolveSender(r, userName).kind === "me" && !r._localId && r.task_id);
  const active = selectActiveExecutingMessage(own);
  if (!active || (stopped && stopped.taskId === active.task_id && now - stopped.atMs < 15_000)) return NOTHING;
  const session = hubCaches.peekSession(cfg, alias);
  const state = resolveChatWaitingState({
    task: active,
    nowMs: now,
    hasEarlierActiveTask: hasEarlierActiveTaskInMessages(own, active, now),
    sessionStatus: typeof session?.status === "string" ? session.status : null,
  });
  if (!state || (state.stage !== "thinking" && state.stage !== "starting")) return NOTHING;
  const turn = buildRemoteProcessTurn({ row: active, stage: state.stage, runtime: null, scope, now });
  // The Hub stops a turn only where the agent's session says it can; the
  // composer's status reads keep that session fresh.
  const hubInterrupt = turnCapabilities(session).interrupt;
  const route = resolveProcessStopRoute({ localServesTurn: false, localConnected: false, hubInterrupt });
  return { taskId: turn.taskId, view: <ProcessTurnView key={turn.taskId} cfg={cfg} alias={alias} turn={turn} route={route} local={local} hint={state.slowHint ? "chat.waiting.slowHint" : null} onStopped={(taskId) => setStopped({ taskId, atMs: now })} /> };
}

// The running turn of the conversation's agent: from the node's own event
// stream while the node runs on this computer and the desktop reaches it,
// else nothing here (the remote turn comes from the Hub's stage signals).
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { connectLocalIpc, disconnectLocalIpc, subscribeLocalIpcEvents, type LocalIpcCapabilities, type LocalIpcEvent } from "#/local/ipc";
import { ensureLocalNodesForScope } from "#/local/logs";
import { findLocalNodeIdForScope } from "#/local/nodes";
import { isUsableSession, localNodeLogsScope } from "#/local/scope";
import { createProcessEventBatcher } from "./batcher";
import { activateChatProcessScope, saveProcessTurnHistory } from "./history";
import { createEmptyProcessTurn, eventTimeMs, finalizeProcessTurn, reduceLocalIpcEvent, type ProcessTurn } from "./turn";

export interface LocalProcess {
  turn: ProcessTurn | null;
  connected: boolean;
  nodeId: string | null;
  capabilities: LocalIpcCapabilities | null;
  // A stop answered by the node ends the turn here at once.
  markInterrupted(): void;
}

const foreground = () => typeof document === "undefined" || document.visibilityState !== "hidden";

export function foldEvents(current: ProcessTurn | null, events: LocalIpcEvent[], runtime: string | null, scope: string, alias: string, now: number): ProcessTurn | null {
  let turn = current;
  for (const event of events) {
    const at = eventTimeMs(event, now);
    const taskId = event.taskId ?? turn?.taskId ?? `local-${event.seq}`;
    if (!turn || turn.taskId !== taskId) {
      if (turn && turn.status === "running") saveProcessTurnHistory(scope, alias, finalizeProcessTurn(turn, "completed", at));
      turn = createEmptyProcessTurn(taskId, at, runtime);
    }
    const before = turn.status;
    turn = reduceLocalIpcEvent(turn, event, { runtime, now });
    if (before === "running" && turn.status !== "running") saveProcessTurnHistory(scope, alias, turn);
  }
  return turn;
}

export function useLocalProcessTurn(cfg: HubConfig, alias: string): LocalProcess {
  const [turn, setTurn] = useState<ProcessTurn | null>(null);
  const [link, setLink] = useState<{ nodeId: string; capabilities: LocalIpcCapabilities } | null>(null);
  const turnRef = useRef<ProcessTurn | null>(null);
  const scope = isUsableSession(cfg) ? localNodeLogsScope(cfg) : "";

  useEffect(() => {
    if (!scope) return;
    activateChatProcessScope(scope);
    let live = true;
    let off = () => {};
    let nodeId: string | null = null;
    const batcher = createProcessEventBatcher((events) => {
      const next = foldEvents(turnRef.current, events, runtime, scope, alias, Date.now());
      turnRef.current = next;
      setTurn(next);
    });
    let runtime: string | null = null;
    void (async () => {
      if (!foreground()) return;
      await ensureLocalNodesForScope(cfg, { alias });
      nodeId = live ? findLocalNodeIdForScope(scope, alias) : null;
      if (!nodeId) return;
      const connected = await connectLocalIpc(cfg, nodeId, 0);
      if (!live || !connected.ok) return;
      runtime = connected.runtime;
      setLink({ nodeId: connected.nodeId, capabilities: connected.capabilities });
      off = subscribeLocalIpcEvents({
        nodeId: connected.nodeId,
        scope: connected.scope,
        connId: connected.connId,
        onEvent: (event) => {
          // Reply attachments have their own index.
          if (event.kind !== "task_completed") batcher.push(event);
        },
        onState: (state) => {
          if (state.state === "disconnected") setLink(null);
        },
      });
    })();
    return () => {
      live = false;
      batcher.flushNow();
      batcher.dispose();
      off();
      if (nodeId) void disconnectLocalIpc(nodeId);
    };
    // A new account or agent is a new stream.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, alias]);

  return {
    turn,
    connected: link !== null,
    nodeId: link?.nodeId ?? null,
    capabilities: link?.capabilities ?? null,
    markInterrupted: () => {
      const current = turnRef.current;
      if (!current || current.status !== "running") return;
      const ended = finalizeProcessTurn(current, "interrupted", Date.now());
      saveProcessTurnHistory(scope, alias, ended);
      turnRef.current = ended;
      setTurn(ended);
    },
  };
}

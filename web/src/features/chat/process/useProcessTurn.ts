// The running turn of the conversation's agent: from the node's own event
// stream while the node runs on this computer and the desktop reaches it,
// else nothing here (the remote turn comes from the Hub's stage signals).
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { activateLocalIpcScope, connectLocalIpc, disconnectLocalIpc, LOCAL_IPC_EVENT_NAME, parseLocalIpcNotification, type LocalIpcCapabilities, type LocalIpcEvent } from "#/local/ipc";
import { localListen, safeCall } from "#/local/invoker";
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
      // Listening starts before the connection: the node replays the turn so
      // far as soon as it is subscribed. Other windows' connections to the
      // same node are heard too, so only this connection's events count.
      await activateLocalIpcScope(cfg);
      if (!live) return;
      let mine: string | null = null;
      const early: Array<[string, LocalIpcEvent]> = [];
      const take = (event: LocalIpcEvent) => {
        // Reply attachments have their own index.
        if (event.kind !== "task_completed") batcher.push(event);
      };
      const id = nodeId;
      const unlisten = await localListen(LOCAL_IPC_EVENT_NAME, (e: { payload: unknown }) => {
        const n = parseLocalIpcNotification(e?.payload);
        if (!live || !n || n.nodeId !== id) return;
        if (n.kind === "state") {
          if (n.state === "disconnected" && n.connId === mine) setLink(null);
        } else if (mine === null) early.push([n.connId, n.event]);
        else if (n.connId === mine) take(n.event);
      }).catch(() => null);
      if (!unlisten) return;
      off = () => safeCall(unlisten);
      if (!live) return off();
      const connected = await connectLocalIpc(cfg, nodeId, 0);
      if (!live || !connected.ok) return;
      runtime = connected.runtime;
      mine = connected.connId;
      for (const [conn, event] of early.splice(0)) if (conn === mine) take(event);
      setLink({ nodeId: connected.nodeId, capabilities: connected.capabilities });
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

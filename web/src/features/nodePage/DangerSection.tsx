// The danger zone: start, restart, stop and delete with a confirmation
// (delete asks for the alias typed exactly), the answer's text, the start
// watch until the node is online and the delete watch of a worktree removal.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import type { HubNode } from "#/hub/nodes/cache";
import { fetchNodeLifecycleRequest } from "#/hub/nodes/requests";
import { runNodeLifecycleAction, type LifecycleNode } from "#/hub/nodeOps";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { Modal } from "#/ui/Modal";
import type { WorktreeMeta } from "./facts";
import {
  DELETE_WATCH_MAX_MS,
  DELETE_WATCH_STEP_MS,
  deleteConfirmed,
  lifecycleAvailability,
  lifecycleErrorText,
  messageTone,
  START_OUTCOME_TEXT,
  startWatchOutcome,
  SUBMITTED_TEXT,
  type LifecycleAction,
  type LifecycleFacts,
} from "./lifecycle";
import { Button, Card, inputStyle, Notice } from "./ui";
import { tz } from "./zhTexts";
import "./texts";

const ACTION_TOOL: Record<LifecycleAction, string> = { start: "start_node", restart: "restart_node", stop: "stop_node", delete: "delete_node" };

export interface DangerProps {
  cfg: HubConfig;
  facts: LifecycleFacts;
  node: HubNode | null;
  nodeId: string;
  worktree: WorktreeMeta | null;
  // The page's refresh: after an accepted action the node is read again.
  refresh(): void;
  // Changes with every read of the page, so the watch also decides on time alone.
  readSeq: unknown;
  // The node-info view (from a conversation) offers restart and stop only.
  infoView?: boolean;
  now?: () => number;
}

const sleep = (ms: number, signal: AbortSignal) =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener("abort", () => {
      clearTimeout(timer);
      resolve();
    });
  });

export function DangerSection({ cfg, facts, node, nodeId, worktree, refresh, readSeq, infoView = false, now = Date.now }: DangerProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [confirm, setConfirm] = useState<LifecycleAction | null>(null);
  const [typed, setTyped] = useState("");
  const [removeWorktree, setRemoveWorktree] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const watch = useRef<{ startedAt: number; seen: string[] } | null>(null);
  const aborts = useRef(new AbortController());
  useEffect(() => {
    const controller = aborts.current;
    return () => controller.abort();
  }, []);

  // Each refresh of the page decides the start watch.
  useEffect(() => {
    const w = watch.current;
    if (!w) return;
    if (facts.lifecycleState) w.seen.push(facts.lifecycleState);
    const outcome = startWatchOutcome({ startedAt: w.startedAt, now: now(), seen: w.seen, online: facts.online, lifecycleState: facts.lifecycleState });
    if (outcome === "waiting") return;
    watch.current = null;
    setMessage(tz(START_OUTCOME_TEXT[outcome]));
  }, [facts.online, facts.lifecycleState, readSeq, now]);

  const available = lifecycleAvailability(facts);
  const lifecycleNode: LifecycleNode = {
    node_id: nodeId,
    alias: facts.alias,
    ...(typeof node?.managed === "string" ? { managed: node.managed } : {}),
    ...(node && "adoption" in node ? { adoption: (node.adoption as LifecycleNode["adoption"]) ?? null } : {}),
    ...(typeof node?.lifecycle_daemon_node_id === "string" ? { lifecycle_daemon_node_id: node.lifecycle_daemon_node_id } : {}),
  };

  const watchDelete = async (requestId: string) => {
    const signal = aborts.current.signal;
    const deadline = now() + DELETE_WATCH_MAX_MS;
    while (!signal.aborted && now() < deadline) {
      await sleep(DELETE_WATCH_STEP_MS, signal);
      if (signal.aborted) return;
      let request: Record<string, unknown> | null;
      try {
        request = await fetchNodeLifecycleRequest(cfg, "delete", requestId);
      } catch {
        continue;
      }
      if (!request || request.status === "stopped") return refresh();
      if (request.status === "stop_failed") {
        const text = typeof request.worktree_error_description === "string" ? request.worktree_error_description : typeof request.error === "string" ? request.error : "";
        return setMessage(text || t("nodePage.danger.deleteFailed"));
      }
    }
  };

  const run = async (action: LifecycleAction) => {
    setBusy(true);
    setMessage(null);
    const reply = await runNodeLifecycleAction(cfg, ACTION_TOOL[action], lifecycleNode, action === "delete" ? { removeWorktree } : {});
    setBusy(false);
    setConfirm(null);
    if (reply.ok === false) return setMessage(lifecycleErrorText(action, reply));
    setMessage(tz(SUBMITTED_TEXT[action]));
    if (action === "start") watch.current = { startedAt: now(), seen: [] };
    const requestId = (reply as Record<string, unknown>).request_id;
    if (action === "delete" && removeWorktree && typeof requestId === "string") void watchDelete(requestId);
    refresh();
  };

  const open = (action: LifecycleAction) => {
    setTyped("");
    setRemoveWorktree(false);
    setConfirm(action);
  };
  const down = available.start;
  return (
    <Card testId="node-danger">
      <div style={{ fontSize: 12.5, color: c.textSecondary, lineHeight: 1.55 }}>{t("nodePage.danger.hint")}</div>
      <div style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
        {down && !infoView ? (
          <Button kind="primary" testId="node-start" onClick={() => open("start")}>
            {t("nodePage.danger.start")}
          </Button>
        ) : null}
        <Button testId="node-restart" disabled={!available.restart || busy} onClick={() => open("restart")}>
          {t("nodePage.danger.restart")}
        </Button>
        <Button testId="node-stop" disabled={!available.stop || busy} onClick={() => open("stop")}>
          {t("nodePage.danger.stop")}
        </Button>
        {infoView ? null : (
          <Button kind="danger" testId="node-delete" disabled={!available.delete || busy} onClick={() => open("delete")}>
            {t("nodePage.danger.delete")}
          </Button>
        )}
      </div>
      {!infoView && available.reasons.start && !available.start && !facts.controllable ? <div style={{ fontSize: 12, color: c.textMuted }}>{available.reasons.start}</div> : null}
      {available.reasons.restart ? <div style={{ fontSize: 12, color: c.textMuted }}>{t("nodePage.danger.reasonRestart", { text: available.reasons.restart })}</div> : null}
      {available.reasons.stop ? <div style={{ fontSize: 12, color: c.textMuted }}>{t("nodePage.danger.reasonStop", { text: available.reasons.stop })}</div> : null}
      {message ? (
        <Notice tone={messageTone(message)} testId="node-lifecycle-message">
          {message}
        </Notice>
      ) : null}
      {confirm ? (
        <Modal label={t(`nodePage.danger.title.${confirm}`)} onClose={() => setConfirm(null)} testId="node-lifecycle-confirm">
          <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
            <h3 style={{ margin: 0, fontSize: 15 }}>{t(`nodePage.danger.title.${confirm}`)}</h3>
            <div style={{ fontSize: 13, color: c.textSecondary, lineHeight: 1.55 }}>
              {t(confirm === "start" ? "nodePage.danger.body.start" : confirm === "delete" ? "nodePage.danger.body.delete" : "nodePage.danger.body.other", { alias: facts.alias })}
            </div>
            {confirm === "delete" ? (
              <>
                <input data-testid="node-delete-confirm-input" value={typed} onChange={(e) => setTyped(e.target.value)} placeholder={facts.alias} autoFocus style={inputStyle()} />
                {worktree ? (
                  <label style={{ display: "flex", gap: 8, fontSize: 12.5, color: c.text }}>
                    <input type="checkbox" checked={removeWorktree} onChange={(e) => setRemoveWorktree(e.target.checked)} />
                    <span>
                      {t("nodePage.danger.removeWorktree")}
                      <span style={{ display: "block", fontSize: 11.5, color: c.textMuted }}>{t("nodePage.danger.removeWorktreeHint")}</span>
                    </span>
                  </label>
                ) : null}
              </>
            ) : null}
            <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
              <Button onClick={() => setConfirm(null)}>{t("nodePage.danger.back")}</Button>
              <Button kind={confirm === "delete" ? "danger" : "primary"} testId="node-lifecycle-confirm-go" disabled={busy || (confirm === "delete" && !deleteConfirmed(typed, facts.alias))} onClick={() => void run(confirm)}>
                {t(`nodePage.danger.${confirm}`)}
              </Button>
            </div>
          </div>
        </Modal>
      ) : null}
    </Card>
  );
}

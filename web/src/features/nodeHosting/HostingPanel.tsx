// The node hosting panel: the control card with the node's mode and its
// start/stop, and the set-up that hands a hand-started node to a daemon on
// its machine. Each request is sent once; an unconfirmed one is settled by
// reading the request or the node.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHubNode, type HubNode } from "#/hub/nodes/cache";
import { fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import { fetchNodeLifecycleRequest } from "#/hub/nodes/requests";
import { adoptKnownNode, networkArgs, runNodeLifecycleAction, type LifecycleNode } from "#/hub/nodeOps";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { fieldStyle } from "#/ui/adminPanel";
import { Badge, Notice, PillButton, SectionTitle } from "#/ui/sectionBits";
import { adoptDaemonList, adoptionSupported, daemonsOnHost, nodeControlView, resolveAdoptSetupView, type DaemonListResult, type OpKind } from "./model";
import { clearLastAdoptOutcome, getAdoptOp, getLastAdoptOutcome, hostingScopeKey, markAdoptOpUncertain, recheckAdoptOp, submitAdoptOperation, subscribeAdoptOp, syncAdoptOpFromNode } from "./store";
import "./texts";

const PENDING_EVERY_MS = 1500;
const PENDING_WITHIN_MS = 120000;

export function HostingPanel({ cfg, nodeId, node: given, readOnly }: { cfg: HubConfig; nodeId: string; node: HubNode | null; readOnly: boolean }) {
  const { t, language } = useTranslation();
  const c = theme.colors;
  const key = hostingScopeKey(cfg.serverUrl, cfg.token, cfg.networkId ?? "", nodeId);
  const subscribe = useCallback((fn: () => void) => subscribeAdoptOp(key, fn), [key]);
  const op = useSyncExternalStore(subscribe, () => getAdoptOp(key));
  const last = useSyncExternalStore(subscribe, () => getLastAdoptOutcome(key));
  const [node, setNode] = useState<HubNode | null>(given);
  const [open, setOpen] = useState(false);
  const [list, setList] = useState<DaemonListResult | null>(null);
  const [onHostCount, setOnHostCount] = useState(0);
  const [chosen, setChosen] = useState("");
  const [workdir, setWorkdir] = useState("");
  const [confirming, setConfirming] = useState<"start" | "stop" | null>(null);
  const lang: "zh" | "en" = language === "en" ? "en" : "zh";

  const reread = useCallback(async (): Promise<HubNode | null> => {
    try {
      const found = await fetchHubNode(cfg, { nodeId, force: true });
      if (found.node) {
        setNode(found.node);
        syncAdoptOpFromNode(key, found.node, { now: Date.now, language: lang });
      }
      return found.node ?? null;
    } catch {
      return null;
    }
  }, [cfg, nodeId, key, lang]);

  const loadDaemons = useCallback(
    async (current: HubNode | null, live: () => boolean = () => true) => {
      const supervisors = await fetchHostSupervisors(cfg);
      if (!live()) return;
      if (supervisors.ok) setOnHostCount(daemonsOnHost(supervisors.daemons, current?.hostname).length);
      setList(adoptDaemonList(supervisors.ok ? { ok: true, daemons: supervisors.daemons } : { ok: false, error: supervisors.error }, current ?? {}));
    },
    [cfg],
  );
  const readDaemons = (current: HubNode | null) => {
    setList(null);
    void loadDaemons(current);
  };

  useEffect(() => {
    let live = true;
    fetchHubNode(cfg, { nodeId, force: true }).then(
      (found) => {
        if (!live) return;
        if (found.node) {
          setNode(found.node);
          syncAdoptOpFromNode(key, found.node, { now: Date.now, language: lang });
        }
        void loadDaemons(found.node ?? given, () => live);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [cfg, nodeId, key, lang, given, loadDaemons]);

  const recheckDeps = useCallback(
    () => ({
      // The request is read in the network the operation was sent to.
      readRequest: async (kind: OpKind, rid: string) => {
        const network = (await networkArgs(cfg)).network_id;
        return fetchNodeLifecycleRequest({ ...cfg, networkId: typeof network === "string" ? network : cfg.networkId }, kind, rid);
      },
      readNode: async () => (await fetchHubNode(cfg, { nodeId, force: true })).node ?? null,
      now: Date.now,
      language: lang,
      nodeId,
    }),
    [cfg, nodeId, lang],
  );

  // A pending request is read at once and then every 1.5 s, for two minutes.
  const pendingId = op?.phase === "pending" ? op.opId : "";
  useEffect(() => {
    if (!pendingId) return;
    let live = true;
    const startedAt = Date.now();
    const loop = async () => {
      while (live) {
        const phase = await recheckAdoptOp(key, recheckDeps());
        if (!live) return;
        if (phase === "done") {
          await reread();
          return;
        }
        if (phase === "uncertain") return;
        if (Date.now() - startedAt > PENDING_WITHIN_MS) {
          markAdoptOpUncertain(key, pendingId);
          return;
        }
        await new Promise((r) => setTimeout(r, PENDING_EVERY_MS));
      }
    };
    void loop();
    return () => {
      live = false;
    };
  }, [pendingId, key, recheckDeps, reread]);

  const n = node ?? {};
  if (!node || (!adoptionSupported(n) && n.managed !== "created")) return null;
  const control = nodeControlView(n, onHostCount);
  const adopted = control.mode === "adopted";
  const view = resolveAdoptSetupView({ op: op ?? null, open, list, host: typeof n.hostname === "string" ? n.hostname : "", chosen, workdir });

  const submit = (kind: OpKind) => {
    clearLastAdoptOutcome(key);
    void submitAdoptOperation(
      key,
      { kind, node: n, daemonNodeId: view.kind === "ready" ? view.chosen : undefined, workdir },
      {
        adopt: (daemon, dir) => adoptKnownNode(cfg, nodeId, daemon, dir),
        lifecycle: async (k) => runNodeLifecycleAction(cfg, k === "start" ? "start_node" : "stop_node", n as LifecycleNode),
        now: Date.now,
        language: lang,
      },
    );
  };
  const refreshUncertain = async () => {
    await recheckAdoptOp(key, recheckDeps());
    await reread();
  };

  const busy = !!op;
  const statusText = view.kind === "busy" ? view.text : view.kind === "uncertain" ? t("nodeHosting.uncertain") : (last?.message ?? "");
  const failed = view.kind !== "busy" && view.kind !== "uncertain" && last?.status === "failed";

  return (
    <section data-testid="node-hosting" data-mode={control.mode} style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <SectionTitle title={t("nodeHosting.title")}>
        <Badge text={t(`nodeHosting.mode.${control.mode}`)} tone={adopted ? "accent" : "muted"} testId="node-hosting-mode" />
      </SectionTitle>
      {control.mode !== "unmanaged" && !readOnly ? (
        <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
          <PillButton label={t("nodeHosting.start")} testId="node-hosting-start" disabled={busy || !control.canStart} onPress={() => setConfirming("start")} />
          <PillButton label={t("nodeHosting.stop")} testId="node-hosting-stop" disabled={busy || !control.canStop} onPress={() => setConfirming("stop")} />
          {control.restartDisabled ? <span style={{ fontSize: 12.5, color: c.textMuted }}>{control.restartDisabled}</span> : null}
        </div>
      ) : null}
      {confirming ? (
        <div data-testid="node-hosting-confirm" style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap", fontSize: 13, color: c.text }}>
          <span>{t(confirming === "stop" ? "nodeHosting.confirmStop" : "nodeHosting.confirmStart")}</span>
          <PillButton primary label={t("nodeHosting.confirm")} testId="node-hosting-confirm-go" onPress={() => (setConfirming(null), submit(confirming))} />
          <PillButton label={t("nodeHosting.cancel")} onPress={() => setConfirming(null)} />
        </div>
      ) : null}
      {!adopted && !readOnly ? (
        <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
          {view.kind === "collapsed" ? (
            <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
              <PillButton label={control.nextStepAdopt ? t("nodeHosting.toAdopt") : t("nodeHosting.setup")} testId="node-hosting-setup" onPress={() => setOpen(true)} />
              {onHostCount === 0 && list ? <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodeHosting.noDaemon")}</span> : null}
            </div>
          ) : null}
          {view.kind === "checking" ? <Notice text={t("nodeHosting.checking")} /> : null}
          {view.kind === "failed" || view.kind === "empty" ? (
            <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
              <Notice tone={view.kind === "failed" ? "error" : "muted"} text={view.kind === "failed" ? t("nodeHosting.failed", { error: view.error }) : view.text} testId="node-hosting-empty" />
              <PillButton label={t("nodeHosting.recheck")} onPress={() => void reread().then((r) => readDaemons(r))} />
            </div>
          ) : null}
          {view.kind === "ready" ? (
            <div data-testid="node-hosting-form" style={{ display: "grid", gridTemplateColumns: "120px minmax(0, 1fr)", gap: "8px 12px", alignItems: "center", fontSize: 13, color: c.text }}>
              <label htmlFor="node-hosting-workdir" style={{ color: c.textSecondary }}>
                {t("nodeHosting.workdir")}
              </label>
              <input id="node-hosting-workdir" data-testid="node-hosting-workdir" value={workdir} placeholder={t("nodeHosting.workdirPlaceholder")} onChange={(e) => setWorkdir(e.target.value)} style={{ ...fieldStyle(), maxWidth: 420 }} />
              <span style={{ color: c.textSecondary }}>{t("nodeHosting.service")}</span>
              {view.daemons.length > 1 ? (
                <select data-testid="node-hosting-daemon" value={view.chosen} onChange={(e) => setChosen(e.target.value)} style={{ ...fieldStyle(), maxWidth: 420 }}>
                  <option value="" />
                  {view.daemons.map((d) => (
                    <option key={String(d.daemon_node_id)} value={String(d.daemon_node_id)}>
                      {String(d.alias ?? d.daemon_node_id)}
                    </option>
                  ))}
                </select>
              ) : (
                <span data-testid="node-hosting-daemon">{String(view.daemons[0]?.alias ?? view.chosen)}</span>
              )}
              <span />
              <div style={{ display: "flex", gap: 10, alignItems: "center", flexWrap: "wrap" }}>
                <PillButton primary label={t("nodeHosting.submit")} testId="node-hosting-submit" disabled={!view.canSubmit} onPress={() => submit("adopt")} />
                <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodeHosting.note")}</span>
              </div>
            </div>
          ) : null}
        </div>
      ) : null}
      {statusText ? (
        <div role="status" aria-live="polite" data-testid="node-hosting-status" data-phase={op?.phase ?? last?.status ?? ""} style={{ display: "flex", gap: 8, alignItems: "center", fontSize: 13, color: failed ? c.failed : c.textSecondary }}>
          {view.kind === "busy" ? <span aria-hidden style={{ width: 10, height: 10, borderRadius: 5, border: `2px solid ${c.accent}`, borderTopColor: "transparent", animation: "spin 0.8s linear infinite" }} /> : null}
          <span>{statusText}</span>
          {view.kind === "uncertain" ? <PillButton label={t("nodeHosting.refreshStatus")} testId="node-hosting-refresh" onPress={() => void refreshUncertain()} /> : null}
        </div>
      ) : null}
    </section>
  );
}

// The launcher of "from an existing project or session": through which node
// of this machine its projects and sessions are read, or why none can be yet
// (with the start of a stopped one), and the way back to direct creation.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import type { HubNode } from "#/hub/nodes/cache";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { fetchNodeLifecycleRequest } from "#/hub/nodes/requests";
import { runNodeLifecycleAction, type LifecycleNode } from "#/hub/nodeOps";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { redactSecrets } from "#/platform/redact";
import { Notice, PillButton } from "#/ui/sectionBits";
import type { PassLoop } from "./passLoop";
import { launcherView, runSourceStart, sourceMemory, stoppedBody, type LauncherView, type StartResult, type WizardSource } from "./sources";
import "./texts";

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export interface SourceLauncherProps {
  cfg: HubConfig;
  scopeKey: string;
  view: LauncherView;
  // Reads the machine's nodes again and answers what the launcher then shows.
  onRecheck(): Promise<LauncherView>;
  onBack(): void;
  onOpenNode(alias: string): void;
}

type StartUi = { phase: "idle" } | { phase: "starting"; alias: string } | { phase: "failed"; text: string } | { phase: "timeout"; text: string; alias: string } | { phase: "refreshing"; alias: string };

const SEARCH_FROM = 5;

export function SourceLauncher({ cfg, scopeKey, view, onRecheck, onBack, onOpenNode }: SourceLauncherProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [chosen, setChosen] = useState<string | undefined>(sourceMemory(scopeKey).lastOk);
  const [switching, setSwitching] = useState(false);
  const [query, setQuery] = useState("");
  // A start left unconfirmed earlier in this scope still blocks another one.
  const [start, setStart] = useState<StartUi>(() => {
    const memory = sourceMemory(scopeKey);
    const alias = memory.startingAlias ?? "";
    return memory.startingNode ? { phase: "timeout", text: t("nodeWizard.source.startTimeout", { alias }), alias } : { phase: "idle" };
  });
  const loop = useRef<PassLoop<StartResult> | null>(null);
  useEffect(() => () => loop.current?.cancel(), []);
  const shown = view.kind === "browse" ? launcherView({ sources: view.usable, unbound: 0 }, chosen) : view;

  const startSource = async (s: WizardSource) => {
    const memory = sourceMemory(scopeKey);
    if (memory.startingNode) return;
    memory.startingNode = s.nodeId;
    memory.startingAlias = s.alias;
    setStart({ phase: "starting", alias: s.alias });
    const result = await runSourceStart(
      s,
      {
        start: async () => (await runNodeLifecycleAction(cfg, "start_node", { node_id: s.nodeId, alias: s.alias, lifecycle_daemon_node_id: s.lifecycleDaemonId } as LifecycleNode)) as Record<string, unknown>,
        readRequest: (rid) => fetchNodeLifecycleRequest(cfg, "start", rid),
        readNodes: async () => ((await fetchHubNodes(cfg, { light: true }))?.nodes ?? []) as HubNode[],
        sleep,
        now: Date.now,
      },
      (l) => (loop.current = l),
    );
    if (result.kind === "cancelled") return;
    if (result.kind === "timeout") {
      // Still unconfirmed: no other start is offered until a refresh settles it.
      setStart({ phase: "timeout", text: result.text, alias: s.alias });
      return;
    }
    memory.startingNode = undefined;
    if (result.kind === "failed") setStart({ phase: "failed", text: redactSecrets(result.text) });
    else {
      setStart({ phase: "idle" });
      void onRecheck();
    }
  };

  // "刷新状态" checks once: a source that is still stopped keeps its start unconfirmed.
  const refresh = async () => {
    if (start.phase !== "timeout") return;
    const alias = start.alias;
    setStart({ phase: "refreshing", alias });
    const next = await onRecheck();
    const memory = sourceMemory(scopeKey);
    const still = next.kind === "stopped" && next.stopped.some((s) => s.nodeId === memory.startingNode);
    if (!still) memory.startingNode = undefined;
    setStart(still ? { phase: "timeout", text: t("nodeWizard.source.startTimeout", { alias }), alias } : { phase: "idle" });
  };

  const box = (testId: string, title: string, body: string, actions: React.ReactNode) => (
    <section data-testid={testId} style={{ border: `1px solid ${c.border}`, borderRadius: 12, padding: 14, background: c.card, display: "flex", flexDirection: "column", gap: 8 }}>
      <strong style={{ color: c.text, fontSize: 14 }}>{title}</strong>
      <span style={{ color: c.textSecondary, fontSize: 13 }}>{body}</span>
      <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>{actions}</div>
    </section>
  );
  const back = <PillButton key="back" label={t("nodeWizard.source.back")} onPress={onBack} testId="wizard-source-back" />;

  let body: React.ReactNode;
  if (shown.kind === "checking") body = <Notice text={t("nodeWizard.source.checking")} testId="wizard-source-checking" />;
  else if (shown.kind === "failed")
    body = box("wizard-source-failed", t("nodeWizard.source.failedTitle"), t("nodeWizard.source.failedBody"), [<PillButton key="retry" label={t("nodeWizard.source.retry")} onPress={() => void onRecheck()} testId="wizard-source-retry" />, back]);
  else if (shown.kind === "unbound") body = box("wizard-source-unbound", t("nodeWizard.source.unboundTitle"), t("nodeWizard.source.unboundBody"), [back]);
  else if (shown.kind === "none") body = box("wizard-source-none", t("nodeWizard.source.noneTitle"), t("nodeWizard.source.noneBody"), [back]);
  else if (shown.kind === "stopped") {
    const first = shown.stopped[0];
    const busy = start.phase === "starting" || start.phase === "timeout" || start.phase === "refreshing";
    const action = first.startable ? (
      <PillButton key="start" primary label={t("nodeWizard.source.start", { alias: first.alias })} disabled={busy} onPress={() => void startSource(first)} testId="wizard-source-start" />
    ) : (
      <PillButton key="node" label={t("nodeWizard.source.toNode")} onPress={() => onOpenNode(first.alias)} testId="wizard-source-node" />
    );
    body = (
      <>
        {box("wizard-source-stopped", t("nodeWizard.source.stoppedTitle"), stoppedBody(shown.stopped), [action, back])}
        {start.phase === "starting" ? <Notice text={t("nodeWizard.source.starting", { alias: start.alias })} testId="wizard-source-start-state" /> : null}
        {start.phase === "failed" ? <Notice tone="error" text={start.text} testId="wizard-source-start-state" /> : null}
        {start.phase === "timeout" || start.phase === "refreshing" ? (
          <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
            {start.phase === "timeout" ? <Notice text={start.text} testId="wizard-source-start-state" /> : null}
            <PillButton label={start.phase === "refreshing" ? t("nodeWizard.source.refreshing") : t("nodeWizard.source.refresh")} disabled={start.phase === "refreshing"} onPress={() => void refresh()} testId="wizard-source-refresh" />
          </div>
        ) : null}
      </>
    );
  } else if (switching) {
    const q = query.trim().toLowerCase();
    const list = shown.usable.filter((s) => !q || [s.alias, s.workdir, s.model].some((v) => v.toLowerCase().includes(q)));
    body = (
      <section data-testid="wizard-source-switch" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
        <strong style={{ color: c.text, fontSize: 14 }}>{t("nodeWizard.source.switchTitle")}</strong>
        <span style={{ color: c.textSecondary, fontSize: 13 }}>{t("nodeWizard.source.switchBody")}</span>
        {shown.usable.length >= SEARCH_FROM ? (
          <input data-testid="wizard-source-search" value={query} placeholder={t("nodeWizard.source.search")} onChange={(e) => setQuery(e.target.value)} style={{ padding: "8px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontSize: 13 }} />
        ) : null}
        <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("nodeWizard.source.count", { count: list.length })}</span>
        {list.map((s) => (
          <button
            key={s.nodeId}
            type="button"
            data-testid={`wizard-source-pick-${s.alias}`}
            onClick={() => {
              setChosen(s.nodeId);
              setSwitching(false);
            }}
            style={{ textAlign: "left", padding: "8px 10px", borderRadius: 10, border: `1px solid ${s.nodeId === shown.source.nodeId ? c.accent : c.border}`, background: c.card, color: c.text, cursor: "pointer", fontSize: 13 }}
          >
            {s.alias}
            <span style={{ display: "block", fontSize: 12, color: c.textSecondary }}>{[s.workdir, s.model].filter(Boolean).join(" · ") || "—"}</span>
          </button>
        ))}
        <div style={{ display: "flex", gap: 8 }}>
          <PillButton label={t("nodeWizard.source.backToProjects")} onPress={() => setSwitching(false)} testId="wizard-source-switch-back" />
        </div>
      </section>
    );
  } else {
    body = (
      <section data-testid="wizard-source-browse" data-source={shown.source.alias} style={{ border: `1px solid ${c.border}`, borderRadius: 12, padding: 14, background: c.card, display: "flex", flexDirection: "column", gap: 8 }}>
        <div style={{ display: "flex", gap: 8, alignItems: "baseline" }}>
          <strong style={{ color: c.text, fontSize: 14 }}>{t("nodeWizard.source.via", { alias: shown.source.alias })}</strong>
          {shown.usable.length > 1 ? (
            <button type="button" data-testid="wizard-source-switch-open" onClick={() => setSwitching(true)} style={{ marginLeft: "auto", border: "none", background: "transparent", color: c.accent, cursor: "pointer", fontSize: 12.5 }}>
              {t("nodeWizard.source.switch")}
            </button>
          ) : null}
        </div>
        {shown.source.workdir ? <code style={{ fontSize: 12.5, color: c.text }}>{shown.source.workdir}</code> : null}
        <span style={{ color: c.textSecondary, fontSize: 12.5 }}>{t("nodeWizard.source.browseHint")}</span>
        <div style={{ display: "flex", gap: 8 }}>{back}</div>
      </section>
    );
  }
  return (
    <div data-testid="wizard-source" data-view={shown.kind} style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <strong style={{ color: c.text, fontSize: 15 }}>{t("nodeWizard.source.title")}</strong>
      {body}
    </div>
  );
}

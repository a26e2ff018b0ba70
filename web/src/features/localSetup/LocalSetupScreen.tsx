// This computer's local services in one place: the local Hub (start, stop,
// its logs), the daemon's set-up card, and the nodes of this account that
// run here, each opening its files and logs.
import { useCallback, useEffect, useState } from "react";
import type { LocalDaemonFailure } from "#/features/localHub/firstRunDaemon";
import type { ScreenState } from "#/features/shell/screenState";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { listAuthorizedLocalNodes } from "#/local/logs";
import { localHubCommands, nativeErrorText, type LocalHubResult } from "#/local/localHub";
import type { LocalNode } from "#/local/nodes";
import { theme } from "#/platform/appearance/theme";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Badge, Notice, PillButton } from "#/ui/sectionBits";
import { LocalSetupCard } from "./LocalSetupCard";
import { shownText } from "./model";
import "./texts";

const paintTwice = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));

export interface LocalSetupScreenProps {
  cfg: HubConfig;
  failure?: LocalDaemonFailure | null;
  onDaemonReady?(): void;
  setScreen(next: ScreenState): void;
  self: ScreenState;
}

function LocalHubRow({ onSession }: { onSession(session: HubConfig | null): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [status, setStatus] = useState<LocalHubResult | null>(null);
  const [busy, setBusy] = useState<"" | "start" | "stop">("");
  const [error, setError] = useState("");
  const read = useCallback(
    () =>
      localHubCommands.localHubStatus().then(
        (r) => {
          setStatus(r);
          if (r.session) onSession(r.session);
          // A Hub that no longer runs has no session to read with.
          else if (r.state !== "running" && r.state !== "running_external") onSession(null);
        },
        (e) => setError(shownText(nativeErrorText(e))),
      ),
    [onSession],
  );
  useEffect(() => void read(), [read]);
  const running = status?.state === "running" || status?.state === "running_external";
  const act = async (kind: "start" | "stop") => {
    setBusy(kind);
    setError("");
    // Starting holds the main thread for seconds: the label goes first.
    await paintTwice();
    try {
      if (kind === "start") {
        const result = await localHubCommands.startLocalHub();
        if (!result.session) setError(shownText(result.error || t("localSetup.hub.noSession")));
        else onSession(result.session);
      } else {
        await localHubCommands.stopLocalHub();
        onSession(null);
      }
    } catch (e) {
      setError(shownText(nativeErrorText(e)));
    }
    setBusy("");
    await read();
  };
  return (
    <section data-testid="local-hub" data-state={status?.state ?? ""} style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: 18, display: "flex", flexDirection: "column", gap: 10, maxWidth: 760 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 10, flexWrap: "wrap" }}>
        <h3 style={{ margin: 0, fontSize: 16, fontWeight: 650, color: c.text }}>{t("localSetup.hub.title")}</h3>
        {status ? <Badge text={running ? t("localSetup.hub.running") : t("localSetup.hub.stopped")} tone={running ? "accent" : "muted"} testId="local-hub-state" /> : null}
        <div style={{ flex: 1 }} />
        {running ? (
          <PillButton label={busy === "stop" ? t("localSetup.hub.stopping") : t("localSetup.hub.stop")} onPress={() => void act("stop")} disabled={!!busy} testId="local-hub-stop" />
        ) : (
          <PillButton primary label={busy === "start" ? t("localSetup.hub.starting") : t("localSetup.hub.start")} onPress={() => void act("start")} disabled={!!busy || !status} testId="local-hub-start" />
        )}
      </div>
      <div style={{ fontSize: 12.5, color: c.textSecondary }}>
        {status?.endpoint ? `${shownText(status.endpoint)}` : t("localSetup.hub.explain")}
        {status?.hubVersion ? ` · ${status.hubVersion}` : ""}
      </div>
      {error ? <Notice text={error} tone="error" testId="local-hub-error" /> : null}
    </section>
  );
}

function LocalNodes({ cfg, open }: { cfg: HubConfig; open(node: LocalNode): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [nodes, setNodes] = useState<LocalNode[] | null>(null);
  useEffect(() => {
    let live = true;
    listAuthorizedLocalNodes(cfg, { refresh: true }).then(
      (list) => live && setNodes(list),
      () => live && setNodes([]),
    );
    return () => {
      live = false;
    };
  }, [cfg]);
  return (
    <section data-testid="local-nodes" style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: 18, maxWidth: 760, display: "flex", flexDirection: "column", gap: 8 }}>
      <h3 style={{ margin: 0, fontSize: 16, fontWeight: 650, color: c.text }}>{t("localSetup.localNodes")}</h3>
      {nodes === null ? null : nodes.length === 0 ? (
        <Notice text={t("localSetup.localNodesEmpty")} />
      ) : (
        nodes.map((node) => (
          <div key={node.nodeId} data-testid="local-node-row" style={{ display: "flex", alignItems: "center", gap: 10, fontSize: 13.5 }}>
            <span style={{ fontWeight: 600, color: c.text }}>{node.alias || node.nodeId}</span>
            <span style={{ fontSize: 12, color: c.textMuted }}>{node.nodeId}</span>
            <div style={{ flex: 1 }} />
            <PillButton label={t("localSetup.openNode")} onPress={() => open(node)} testId={`local-node-open-${node.alias || node.nodeId}`} />
          </div>
        ))
      )}
    </section>
  );
}

// The local Hub's session as its last start here answered it. The status
// read carries none, so without this a screen drawn again (another screen
// and back, a theme change) would read the daemon's view with the account's
// own Hub and call a registered daemon unregistered. Memory only; a stop and
// a sign-out forget it.
let lastLocalSession: HubConfig | null = null;
registerClearMemoryCacheHook(() => {
  lastLocalSession = null;
});

export function LocalSetupScreen({ cfg, failure, onDaemonReady, setScreen, self }: LocalSetupScreenProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const desktop = isDesktopShell();
  // The daemon serves the local Hub: its view is read with the local session.
  const [localSession, keepLocalSession] = useState<HubConfig | null>(cfg.profileId === "local-workspace" ? cfg : lastLocalSession);
  const setLocalSession = useCallback((session: HubConfig | null) => {
    lastLocalSession = session;
    keepLocalSession(session);
  }, []);
  return (
    <div data-testid="local-setup-screen" style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "22px 28px 40px", display: "flex", flexDirection: "column", gap: 16, fontFamily: UI_FONT_FAMILY }}>
      <h2 style={{ margin: 0, fontSize: 20, fontWeight: 650, color: c.text }}>{t("localSetup.screenTitle")}</h2>
      {desktop ? (
        <>
          <LocalHubRow onSession={setLocalSession} />
          <LocalSetupCard cfg={localSession ?? cfg} failure={failure} onDaemonReady={onDaemonReady} />
        </>
      ) : (
        <Notice text={t("localSetup.desktopOnly")} />
      )}
      <LocalNodes cfg={cfg} open={(node) => setScreen({ name: "nodeTools", alias: node.alias || node.nodeId, nodeId: node.nodeId, back: self })} />
    </div>
  );
}

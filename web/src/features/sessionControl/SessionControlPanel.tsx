// The control of an OpenCode node's session: read its foreground state, and
// ask it to move foreground work to the background (also Ctrl+B while the
// node page has focus). Shown only for an OpenCode session of this node.
import { useCallback, useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import type { HubSession } from "#/hub/nodes/cache";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { PillButton, SectionTitle } from "#/ui/sectionBits";
import { executeSessionControl, sessionControlLine, sessionControlTarget, sessionRecord, sessionScopeKey } from "./client";
import { canBackgroundSession } from "./model";
import "./texts";

export function SessionControlPanel({ cfg, alias, session, readOnly }: { cfg: HubConfig; alias: string; session: HubSession | null; readOnly: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  // Without a chosen network the session's own is the scope.
  const network = cfg.networkId || (typeof session?.network_id === "string" ? session.network_id : undefined);
  const target = sessionControlTarget(session, alias, network);
  const key = target ? sessionScopeKey(cfg, target) : "";
  const [, setVersion] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  const rootRef = useRef<HTMLElement | null>(null);
  const bump = useCallback(() => setVersion((v) => v + 1), []);
  const record = key ? sessionRecord(key) : null;

  // The age of a shown state is looked at again every second.
  const hasState = !!record?.state;
  useEffect(() => {
    if (!hasState) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [hasState]);

  const run = (op: "state" | "background") => {
    if (!target) return;
    void executeSessionControl(cfg, target, op, { onChange: () => (setNow(Date.now()), bump()) });
  };

  const canBackground = !!record && !record.locked && !record.unknown && canBackgroundSession(record.state, record.readAt, now);
  const backgroundRef = useRef<(() => void) | null>(null);
  useEffect(() => {
    backgroundRef.current = canBackground ? () => run("background") : null;
  });

  // Control only (never Meta), and only while the node page holds the focus:
  // elsewhere the key belongs to the browser or the composer.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.ctrlKey || e.metaKey || e.altKey || e.key.toLowerCase() !== "b") return;
      const page = rootRef.current?.closest('[data-testid="node-page"]');
      if (!page || !(page.contains(document.activeElement) || document.activeElement === document.body)) return;
      e.preventDefault();
      backgroundRef.current?.();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (!target || !record || readOnly) return null;
  const line = sessionControlLine(record, now, true);
  return (
    <section ref={rootRef} data-testid="session-control" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <SectionTitle title={t("sessionControl.title")} />
      <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap", fontSize: 13, color: c.text }}>
        {record.state ? <span data-testid="session-control-state">{t(record.state.active ? "sessionControl.running" : "sessionControl.idle")}</span> : null}
        <PillButton label={t(record.state ? "sessionControl.refresh" : "sessionControl.read")} testId="session-control-read" disabled={record.locked} onPress={() => run("state")} />
        <PillButton primary label={t("sessionControl.background")} testId="session-control-background" disabled={!canBackground} onPress={() => run("background")} />
      </div>
      {line ? (
        <div role="status" aria-live="polite" data-testid="session-control-line" style={{ fontSize: 12.5, color: record.unknown ? c.failed : c.textSecondary }}>
          {line}
        </div>
      ) : null}
    </section>
  );
}

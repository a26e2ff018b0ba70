// The support matrix: one row per runtime with its overall level, and for the
// picked runtime its cells next to what the probed daemon itself reports.
import { useState } from "react";
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Badge, Notice } from "#/ui/sectionBits";
import type { ProbeVerdict } from "./daemonModel";
import { RAVO_FEATURE_ORDER, hostBadge, hostBadgeText, levelText, matrixRuntimes, maturityOf, runtimeRollup, supportCell } from "./supportMatrix";
import "./texts";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function HostProbe({ runtime, probe }: { runtime: string; probe: ProbeVerdict }) {
  const { t } = useTranslation();
  const c = theme.colors;
  if (probe.kind !== "ok") {
    const key = probe.kind === "missing" ? "unlisted" : probe.kind;
    return <Notice text={t(`daemon.matrix.probe.${key}`)} testId="daemon-matrix-probe" />;
  }
  const d: HostSupervisor = probe.daemon;
  const badge = hostBadge(runtime, d);
  const entry = isRecord(d.runtime_readiness) ? d.runtime_readiness[runtime] : undefined;
  const version = isRecord(entry) ? text(entry.version) : "";
  const lines: string[] = [];
  if (badge === "ready") lines.push(t("daemon.matrix.probe.ready"));
  else if (badge === "blocked") lines.push(t("daemon.matrix.probe.blocked"));
  else if (badge === "unchecked") lines.push(t("daemon.matrix.probe.unchecked"));
  else if (badge === "undeclared") lines.push(t("daemon.matrix.probe.undeclared"));
  if (version) lines.push(t("daemon.matrix.probe.version", { version }));
  if (d.can_create_nodes === true) lines.push(t("daemon.matrix.probe.canCreate"));
  else if (d.can_create_nodes === false) lines.push(t("daemon.matrix.probe.cannotCreate", { reason: text(d.create_nodes_blocked_reason) || "ravo_bin_unknown" }), t("daemon.matrix.probe.reasonHint"));
  else lines.push(t("daemon.matrix.probe.createUnknown"));
  lines.push(d.adopt_capable === true ? t("daemon.matrix.probe.adopt") : d.adopt_capable === false ? t("daemon.matrix.probe.noAdopt") : t("daemon.matrix.probe.adoptUnknown"));
  if (!isRecord(d.runtime_readiness) || typeof d.can_create_nodes !== "boolean") lines.push(t("daemon.matrix.probe.upgrade"));
  return (
    <div data-testid="daemon-matrix-probe" style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, color: c.textSecondary }}>
      <span>{t("daemon.matrix.hostProbeNote")}</span>
      {lines.map((line) => (
        <span key={line} style={{ color: c.text }}>
          {line}
        </span>
      ))}
    </div>
  );
}

export function SupportMatrixPanel({ probe, onOpenLink }: { probe: ProbeVerdict; onOpenLink(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const daemon = probe.kind === "ok" ? probe.daemon : null;
  const runtimes = matrixRuntimes(daemon);
  const [picked, setPicked] = useState(runtimes[0]);
  const label = (r: string) => (maturityOf(r) ? t(`daemon.matrix.runtime.${r}`) : r);
  return (
    <section data-testid="daemon-matrix" style={{ display: "flex", flexDirection: "column", gap: 10, fontFamily: UI_FONT_FAMILY }}>
      <span style={{ fontSize: 13, color: c.textSecondary }}>{t("daemon.matrix.intro")}</span>
      <span style={{ fontSize: 12.5, color: c.textSecondary }}>
        {t("daemon.matrix.pick")}{" "}
        <button type="button" data-testid="daemon-matrix-link" onClick={onOpenLink} style={{ border: "none", background: "transparent", color: c.accent, padding: 0, cursor: "pointer", fontSize: 12.5, textDecoration: "underline" }}>
          {t("daemon.matrix.link")}
        </button>
      </span>
      <Notice text={t("daemon.matrix.demo")} />
      <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
        {runtimes.map((r) => {
          const badge = hostBadge(r, daemon);
          const maturity = maturityOf(r);
          return (
            <button
              key={r}
              type="button"
              aria-pressed={picked === r}
              data-testid="daemon-matrix-runtime"
              data-runtime={r}
              onClick={() => setPicked(r)}
              style={{ display: "flex", flexDirection: "column", gap: 2, padding: "8px 12px", borderRadius: 10, border: `1px solid ${picked === r ? c.accent : c.border}`, background: c.card, color: c.text, cursor: "pointer", fontFamily: UI_FONT_FAMILY, fontSize: 12.5, textAlign: "left" }}
            >
              <strong>{label(r)}</strong>
              <span style={{ color: c.textSecondary }}>
                {[maturity ? t(`daemon.matrix.maturity.${maturity}`) : "", levelText(runtimeRollup(r)), hostBadgeText(badge)].filter(Boolean).join(" · ")}
              </span>
            </button>
          );
        })}
      </div>
      <div style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: 14, display: "flex", flexDirection: "column", gap: 8 }}>
        <h3 style={{ margin: 0, fontSize: 14, color: c.text }}>{`${t("daemon.matrix.features")} · ${label(picked)}`}</h3>
        {RAVO_FEATURE_ORDER.map((f) => {
          const cell = supportCell(picked, f);
          return (
            <div key={f} data-testid="daemon-matrix-cell" data-feature={f} data-level={cell.level} style={{ display: "grid", gridTemplateColumns: "160px 70px 1fr", gap: 8, fontSize: 12.5, alignItems: "baseline" }}>
              <span style={{ color: c.text }}>{t(`daemon.matrix.feature.${f}`)}</span>
              <Badge text={levelText(cell.level)} tone={cell.level === "supported" ? "accent" : cell.level === "unsupported" ? "error" : "muted"} />
              <span style={{ color: c.textSecondary }}>{t(`daemon.matrix.note.${cell.note}`)}</span>
            </div>
          );
        })}
        <h3 style={{ margin: "6px 0 0", fontSize: 14, color: c.text }}>{t("daemon.matrix.hostProbe")}</h3>
        <HostProbe runtime={picked} probe={probe} />
      </div>
    </section>
  );
}

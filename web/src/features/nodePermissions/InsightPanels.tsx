// Below the permission settings: what the Hub blocked for this node in the
// past days, and the lifecycle audit (who started, stopped or deleted it, or
// changed its rights). Both are read once when the section opens; their
// failures stay inside their own card.
import { useEffect, useState } from "react";
import { fetchNodeLifecycleAudit, fetchNodePermissionReport } from "#/hub/access";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { redactSecrets } from "#/platform/redact";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Badge, Notice } from "#/ui/sectionBits";
import { auditActionText, auditLines, nodeReport, reportHeadline, reportReason, routeLabel, type AuditLine, type NodeReport } from "./report";
import "./texts";

const two = (n: number) => String(n).padStart(2, "0");
const stamp = (ms: number) => {
  const d = new Date(ms);
  return `${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
};

function Card({ testId, title, children }: { testId: string; title: string; children: React.ReactNode }) {
  const c = theme.colors;
  return (
    <div data-testid={testId} style={{ border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: "12px 14px", display: "flex", flexDirection: "column", gap: 8, minWidth: 0 }}>
      <div style={{ fontSize: 14, fontWeight: 600 }}>{title}</div>
      {children}
    </div>
  );
}

export function PermissionInsights({ cfg, nodeId }: { cfg: HubConfig; nodeId: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [report, setReport] = useState<NodeReport | null | "loading">("loading");
  const [audit, setAudit] = useState<{ lines: AuditLine[] } | { error: string } | null>(null);

  useEffect(() => {
    let live = true;
    void fetchNodePermissionReport(cfg).then((body) => live && setReport(nodeReport(body, nodeId)));
    void fetchNodeLifecycleAudit(cfg, nodeId, 20).then((r) => live && setAudit(r.ok ? { lines: auditLines(r.audits) } : { error: redactSecrets(r.error) }));
    return () => {
      live = false;
    };
  }, [cfg, nodeId]);

  const hitRow = (label: string, hits: number, key: string, detail?: string) => (
    <div key={key} data-testid="node-perms-report-row" style={{ display: "flex", alignItems: "baseline", gap: 8, fontSize: 12.5, padding: "4px 0", borderTop: `1px solid ${c.border}` }}>
      <span style={{ flex: 1, minWidth: 0 }}>
        {label}
        {detail ? <span style={{ color: c.textMuted }}> · {detail}</span> : null}
      </span>
      <span style={{ color: c.textSecondary, flex: "none" }}>{t("nodePerms.report.hits", { count: hits })}</span>
    </div>
  );

  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY, color: c.text }}>
      <Card testId="node-perms-report" title={t("nodePerms.report.title")}>
        {report === "loading" ? <Notice text={t("nodePerms.report.loading")} /> : null}
        {report === null ? <div style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodePerms.report.unavailable")}</div> : null}
        {report && report !== "loading" ? (
          <>
            <div data-testid="node-perms-report-headline" style={{ fontSize: 13, color: report.total > 0 ? c.blocked : c.textSecondary }}>
              {reportHeadline(report, t)}
            </div>
            {report.reasons.length ? <div style={{ fontSize: 12, color: c.textMuted, marginTop: 2 }}>{t("nodePerms.report.reasons")}</div> : null}
            {report.reasons.map((h) => hitRow(reportReason(h.key, t), h.hits, `r-${h.key}`))}
            {report.routes.length ? <div style={{ fontSize: 12, color: c.textMuted, marginTop: 2 }}>{t("nodePerms.report.routes")}</div> : null}
            {report.routes.map((h) => hitRow(routeLabel(h.key, t), h.hits, `p-${h.key}-${h.reason}`, h.reason))}
          </>
        ) : null}
      </Card>
      <Card testId="node-perms-audit" title={t("nodePerms.audit.title")}>
        <div style={{ fontSize: 12.5, color: c.textSecondary }}>{t("nodePerms.audit.intro")}</div>
        {audit === null ? <Notice text={t("nodePerms.audit.loading")} /> : null}
        {audit && "error" in audit ? <Notice tone="error" text={t("nodePerms.audit.failed", { error: audit.error })} /> : null}
        {audit && "lines" in audit && audit.lines.length === 0 ? <div style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodePerms.audit.empty")}</div> : null}
        {audit && "lines" in audit
          ? audit.lines.map((l, i) => (
              <div key={i} data-testid="node-perms-audit-row" data-action={l.action} style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 12.5, padding: "4px 0", borderTop: `1px solid ${c.border}` }}>
                <span data-testid="node-perms-audit-time" style={{ width: 84, flex: "none", color: c.textMuted }}>
                  {l.at ? stamp(l.at) : "—"}
                </span>
                <span style={{ flex: 1, minWidth: 0 }}>
                  <span style={{ fontWeight: 600 }}>{l.actor || "—"}</span> {auditActionText(l.action, t)}
                </span>
                {l.lifecycle ? <Badge text={t("nodePerms.audit.lifecycle")} tone="warn" /> : null}
              </div>
            ))
          : null}
      </Card>
    </div>
  );
}

// The folded way to an existing Codex subscription on a Windows computer:
// three steps, a ready-made task for an agent on that computer, a look for
// the Codex nodes it already runs, and the guide page in the browser.
import { useState } from "react";
import { openExternal } from "#/features/chat/markdown/openExternal";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes } from "#/hub/nodes/cache";
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { fetchScopedStatus } from "#/hub/status";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { MONO_FONT_FAMILY } from "#/theme/fonts";
import { AdminButton } from "#/ui/adminPanel";
import { WINDOWS_COPRESENCE_GUIDE_URL } from "./links";
import { localCodexNodes } from "./windowsGuide";
import "./texts";

type Found = { kind: "idle" } | { kind: "busy" } | { kind: "found"; aliases: string[] } | { kind: "none" } | { kind: "failed" };

export function WindowsCodexGuide({ cfg, daemon, onOpenChat }: { cfg: HubConfig; daemon: HostSupervisor; onOpenChat(alias: string): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [copied, setCopied] = useState<"" | "ok" | "failed">("");
  const [found, setFound] = useState<Found>({ kind: "idle" });
  const [browserFailed, setBrowserFailed] = useState(false);
  const task = t("windowsGuide.task");

  const copy = () =>
    navigator.clipboard.writeText(task).then(
      () => setCopied("ok"),
      () => setCopied("failed"),
    );
  const find = async () => {
    const hostname = typeof daemon.hostname === "string" ? daemon.hostname.trim() : "";
    const networkId = cfg.networkId?.trim() ?? "";
    if (!hostname || !networkId) return setFound({ kind: "failed" });
    setFound({ kind: "busy" });
    try {
      const [status, nodes] = await Promise.all([fetchScopedStatus(cfg), fetchHubNodes(cfg, { light: true })]);
      const aliases = localCodexNodes({ hostname, networkId, nodes: (nodes?.nodes ?? []) as Record<string, unknown>[], sessions: (status?.sessions ?? []) as Record<string, unknown>[] });
      setFound(aliases.length > 0 ? { kind: "found", aliases } : { kind: "none" });
    } catch {
      setFound({ kind: "failed" });
    }
  };
  const guide = async () => setBrowserFailed(!(await openExternal(WINDOWS_COPRESENCE_GUIDE_URL)));

  return (
    <details data-testid="quick-create-windows-guide" style={{ border: `1px solid ${c.border}`, borderRadius: 8, padding: "8px 12px", fontSize: 13, color: c.text }}>
      <summary style={{ cursor: "pointer" }}>
        <span style={{ fontWeight: 600 }}>{t("windowsGuide.title")}</span>
        <span style={{ display: "block", fontSize: 12, color: c.textSecondary, marginTop: 2, marginLeft: 16 }}>{t("windowsGuide.subtitle")}</span>
      </summary>
      <ol style={{ margin: "10px 0", paddingLeft: 20, display: "flex", flexDirection: "column", gap: 4, color: c.textSecondary, fontSize: 12.5, lineHeight: 1.6 }}>
        <li>{t("windowsGuide.step1")}</li>
        <li>{t("windowsGuide.step2")}</li>
        <li>{t("windowsGuide.step3")}</li>
      </ol>
      <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
        <AdminButton testId="windows-guide-copy" onPress={() => void copy()}>
          {t("windowsGuide.copy")}
        </AdminButton>
        <AdminButton testId="windows-guide-find" disabled={found.kind === "busy"} onPress={() => void find()}>
          {found.kind === "busy" ? t("windowsGuide.finding") : t("windowsGuide.find")}
        </AdminButton>
        <AdminButton testId="windows-guide-open" onPress={() => void guide()}>
          {t("windowsGuide.open")}
        </AdminButton>
      </div>
      <div role="status" aria-live="polite" data-testid="windows-guide-result" style={{ display: "flex", flexDirection: "column", gap: 6, marginTop: 8, fontSize: 12.5, color: c.textSecondary }}>
        {copied === "ok" ? <span>{t("windowsGuide.copied")}</span> : null}
        {copied === "failed" ? (
          <>
            <span>{t("windowsGuide.copyFailed")}</span>
            <textarea readOnly value={task} rows={6} onFocus={(e) => e.currentTarget.select()} style={{ fontFamily: MONO_FONT_FAMILY, fontSize: 12, color: c.text, background: "transparent", border: `1px solid ${c.border}`, borderRadius: 6, padding: 6 }} />
          </>
        ) : null}
        {found.kind === "found"
          ? found.aliases.map((alias) => (
              <span key={alias} style={{ display: "flex", alignItems: "center", gap: 8 }}>
                <span style={{ color: c.text, fontWeight: 600 }}>{alias}</span>
                <AdminButton onPress={() => onOpenChat(alias)}>{t("windowsGuide.openChat")}</AdminButton>
              </span>
            ))
          : null}
        {found.kind === "none" ? <span>{t("windowsGuide.none")}</span> : null}
        {found.kind === "failed" ? <span>{t("windowsGuide.failed")}</span> : null}
        {browserFailed ? (
          <span>
            {t("windowsGuide.browserFailed")} <code style={{ fontFamily: MONO_FONT_FAMILY, userSelect: "all" }}>{WINDOWS_COPRESENCE_GUIDE_URL}</code>
          </span>
        ) : null}
      </div>
    </details>
  );
}

// The "how to enable" disclosure under an unavailable runtime: the text,
// the command to run on the host with a copy button, and a hint.
import { useState, type ReactNode } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminButton } from "#/ui/adminPanel";
import type { Guidance } from "./guidance";

// `action`: a way to do it from here, shown before the command.
export function HowToEnable({ runtimeId, guidance, action }: { runtimeId: string; guidance: Guidance; action?: ReactNode }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [copied, setCopied] = useState<"" | "ok" | "failed">("");
  const copy = async (command: string) => {
    try {
      await navigator.clipboard.writeText(command);
      setCopied("ok");
    } catch {
      setCopied("failed");
    }
  };
  return (
    <details data-testid={`quick-create-howto-${runtimeId}`} style={{ fontSize: 12.5, color: c.textSecondary, margin: "0 10px 4px" }}>
      <summary style={{ cursor: "pointer" }}>{t("guidance.howTo")}</summary>
      <div style={{ display: "flex", flexDirection: "column", gap: 6, marginTop: 6 }}>
        <span>{guidance.text}</span>
        {action}
        {guidance.command ? (
          <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
            <code style={{ fontFamily: "ui-monospace, monospace", padding: "2px 6px", borderRadius: 6, border: `1px solid ${c.border}`, color: c.text }}>{guidance.command}</code>
            <AdminButton onPress={() => void copy(guidance.command ?? "")}>{copied === "ok" ? t("guidance.copied") : copied === "failed" ? t("guidance.copyFailed") : t("guidance.copy")}</AdminButton>
          </div>
        ) : null}
        {guidance.hint ? <span>{guidance.hint}</span> : null}
      </div>
    </details>
  );
}

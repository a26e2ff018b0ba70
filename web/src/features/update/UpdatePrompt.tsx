// The prompt that offers a found update: the new version, its notes and the
// install button with the download's progress. Notes come from the update
// server and are rendered as text only.
import { useEffect } from "react";
import type { UpdatePromptMode } from "#/features/app/roles";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { Modal } from "#/ui/Modal";
import { bytesText, etaText, localDateLabel, updateErrorReason } from "./describe";
import { INTERFACE_VERSION } from "./desktopUpdates";
import { parseReleaseNotes } from "./releaseNotes";
import "./texts";
import { desktopPromptVisible } from "./updateState";
import { useDesktopUpdates } from "./useDesktopUpdates";
import { plainVersion } from "./version";

export const AUTO_CHECK_DELAY_MS = 2500;

export function UpdatePrompt({ mode }: { mode: UpdatePromptMode }) {
  const store = useDesktopUpdates();
  useEffect(() => {
    if (mode !== "auto") return;
    const id = setTimeout(() => void store.check(), AUTO_CHECK_DELAY_MS);
    return () => clearTimeout(id);
  }, [mode, store]);
  const state = store.snapshot();
  const flags = { mode, dismissed: store.promptDismissed(), fromManualCheck: store.fromManualCheck() };
  // A failed install keeps the offer on screen with its reason, so the user
  // can try again from where they were.
  const offer = store.offer();
  const failedInstall = offer !== null && store.installFailed() && desktopPromptVisible({ kind: "available", ...offer }, flags);
  if (!desktopPromptVisible(state, flags) && !failedInstall) return null;
  return <PromptCard />;
}

function PromptCard() {
  const { t, language } = useTranslation();
  const en = language === "en";
  const store = useDesktopUpdates();
  const state = store.snapshot();
  const offer = store.offer();
  if (!offer) return null;
  const c = theme.colors;
  const downloading = state.kind === "downloading" ? state : null;
  const installing = store.installing();
  const current = offer.currentVersion ?? INTERFACE_VERSION;
  const date = localDateLabel(offer.publishedAt);
  const groups = parseReleaseNotes(offer.notes, { currentVersion: current, targetVersion: offer.version });
  const close = downloading ? undefined : () => store.dismiss();
  const failure = state.kind === "error" && store.installFailed() ? updateErrorReason(state.message, en) : null;
  const bytes = downloading ? bytesText(downloading.downloaded, downloading.total) : "";
  const percent = downloading?.percent ?? null;
  const accessible = downloading
    ? [
        t("update.prompt.progressLine"),
        bytes,
        percent === null ? null : `${percent}%`,
        downloading.etaSeconds === null ? null : t("update.prompt.remaining", { eta: etaText(downloading.etaSeconds, en) }),
      ]
        .filter(Boolean)
        .join(" · ")
    : "";
  return (
    <Modal label={t("update.prompt.title")} onClose={close} width={520} testId="update-prompt">
      <div style={{ display: "flex", alignItems: "flex-start", gap: 12 }}>
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ fontSize: 13, color: c.accent, fontWeight: 600 }}>{t("update.prompt.title")}</div>
          <div data-testid="update-prompt-version" style={{ fontSize: 24, fontWeight: 700, marginTop: 4 }}>
            v{plainVersion(offer.version)}
          </div>
          <div style={{ fontSize: 12, color: c.textSecondary, marginTop: 4, display: "flex", gap: 10, flexWrap: "wrap" }}>
            <span>{t("update.prompt.current", { version: `v${plainVersion(current)}` })}</span>
            {date && <span>{t("update.prompt.published", { date })}</span>}
          </div>
        </div>
        <button
          type="button"
          data-testid="update-close"
          aria-label={t("update.prompt.close")}
          disabled={!close}
          onClick={close}
          style={{
            border: "none",
            background: "transparent",
            color: c.textSecondary,
            fontSize: 20,
            lineHeight: 1,
            padding: 4,
            cursor: close ? "pointer" : "default",
            opacity: close ? 1 : 0.4,
          }}
        >
          ×
        </button>
      </div>
      <div data-testid="update-notes" style={{ marginTop: 16, maxHeight: 280, overflowY: "auto", paddingRight: 4 }}>
        {groups.map((group) => (
          <div key={group.version ?? "notes"} style={{ marginBottom: 12 }}>
            {(groups.length > 1 || group.title) && (
              <div style={{ fontSize: 13, fontWeight: 600, marginBottom: 6 }}>{group.title ?? `v${group.version}`}</div>
            )}
            {group.sections.map((section) => (
              <div key={section.kind} style={{ marginBottom: 8 }}>
                <div style={{ fontSize: 12, color: c.textSecondary, marginBottom: 4 }}>{t(`update.section.${section.kind}`)}</div>
                <ul style={{ margin: 0, paddingLeft: 18, fontSize: 13, lineHeight: 1.6 }}>
                  {section.items.map((item, i) => (
                    <li key={i}>{item.text}</li>
                  ))}
                </ul>
              </div>
            ))}
          </div>
        ))}
      </div>
      {failure && (
        <div data-testid="update-prompt-error" role="alert" style={{ marginTop: 8, fontSize: 13, color: c.failed }}>
          {t("update.prompt.failed", { reason: failure })}
        </div>
      )}
      {downloading && (
        <div style={{ marginTop: 12 }}>
          <div
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent ?? undefined}
            aria-valuetext={accessible}
            data-testid="update-progress"
            style={{ height: 6, borderRadius: 3, background: c.border, overflow: "hidden" }}
          >
            <div style={{ width: `${percent ?? 0}%`, height: "100%", background: c.accent }} />
          </div>
          <div style={{ display: "flex", justifyContent: "space-between", fontSize: 12, color: c.textSecondary, marginTop: 6 }}>
            <span data-testid="update-progress-percent">{t("update.prompt.downloading", { percent: percent === null ? "" : `${percent}%` }).trim()}</span>
            <span data-testid="update-progress-bytes">{bytes}</span>
          </div>
        </div>
      )}
      <div
        style={{
          display: "flex",
          alignItems: "center",
          justifyContent: "space-between",
          gap: 12,
          marginTop: 16,
          paddingTop: 12,
          borderTop: `1px solid ${c.border}`,
        }}
      >
        <span style={{ fontSize: 12, color: c.textSecondary }}>{t("update.prompt.signed")}</span>
        <button
          type="button"
          data-testid="update-install"
          disabled={installing}
          onClick={() => void store.install().catch(() => {})}
          style={{
            flexShrink: 0,
            border: "none",
            borderRadius: 8,
            padding: "8px 16px",
            fontSize: 14,
            fontWeight: 600,
            background: c.accent,
            color: c.card,
            cursor: installing ? "default" : "pointer",
            opacity: installing ? 0.7 : 1,
          }}
        >
          {installing ? t("update.prompt.installing") : t("update.prompt.install")}
        </button>
      </div>
    </Modal>
  );
}

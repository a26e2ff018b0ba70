// The runtime guides of the chosen host in one dialog: per runtime where it
// stands, the three steps, a task to hand to an agent on the host, the
// command to run there, and what can be done from here.
import { useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { MONO_FONT_FAMILY, UI_FONT_FAMILY } from "#/theme/fonts";
import { AdminButton } from "#/ui/adminPanel";
import { Modal } from "#/ui/Modal";
import { guideCommand, guideMeta, guideRuntimes, guideSummary, guideTask } from "./guides";
import type { RuntimeVerdict } from "./readiness";
import "./texts";

export interface RuntimeGuideDialogProps {
  host: string;
  verdicts: readonly RuntimeVerdict[];
  // A Codex install of this host is under way.
  installPending: boolean;
  rechecking: boolean;
  canInstallCodex: boolean;
  onChoose(runtimeId: string): void;
  onRecheck(): void;
  onInstallCodex(): void;
  onSignInCodex(): void;
  onSignInAgy(): void;
  onClose(): void;
}

function CopyButton({ text, label, testId }: { text: string; label: string; testId: string }) {
  const { t } = useTranslation();
  const [state, setState] = useState<"" | "ok" | "failed">("");
  return (
    <AdminButton
      testId={testId}
      onPress={() =>
        void navigator.clipboard.writeText(text).then(
          () => setState("ok"),
          () => setState("failed"),
        )
      }
    >
      {state === "ok" ? t("guidance.copied") : state === "failed" ? t("guidance.copyFailed") : label}
    </AdminButton>
  );
}

export function RuntimeGuideDialog(props: RuntimeGuideDialogProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const guides = guideRuntimes(props.verdicts);
  return (
    <Modal label={t("guide.title", { host: props.host })} onClose={props.onClose} width={560} testId="runtime-guide-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY, maxHeight: "70vh", overflowY: "auto" }}>
        <div style={{ fontSize: 16, fontWeight: 600, color: c.text }}>{t("guide.title", { host: props.host })}</div>
        {guides.map((v) => {
          const meta = guideMeta(v.runtime.id)!;
          const id = v.runtime.id;
          const codex = id === "codex-app-server";
          const pending = codex && props.installPending;
          const task = guideTask(v, props.host);
          const command = guideCommand(v);
          return (
            <section key={id} data-testid={`runtime-guide-${id}`} style={{ border: `1px solid ${c.border}`, borderRadius: 10, padding: 12, display: "flex", flexDirection: "column", gap: 8 }}>
              <div style={{ display: "flex", alignItems: "baseline", gap: 10 }}>
                <span style={{ fontSize: 14, fontWeight: 600, color: c.text }}>{meta.name}</span>
                <span data-testid={`runtime-guide-${id}-summary`} style={{ fontSize: 12.5, color: v.readiness.state === "ready" ? c.running : c.textSecondary }}>
                  {guideSummary(v, pending)}
                </span>
              </div>
              {v.supported ? (
                <ol style={{ margin: 0, paddingLeft: 20, fontSize: 12.5, color: c.textSecondary, lineHeight: 1.7 }}>
                  <li>{t("guide.step.install", { cli: meta.cli })}</li>
                  <li>{t("guide.step.login", { account: meta.account })}</li>
                  <li>{t("guide.step.recheck")}</li>
                </ol>
              ) : null}
              {command ? (
                <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
                  <code style={{ fontFamily: MONO_FONT_FAMILY, fontSize: 12.5, padding: "2px 6px", borderRadius: 6, border: `1px solid ${c.border}`, color: c.text }}>{command}</code>
                  <CopyButton text={command} label={t("guidance.copy")} testId={`runtime-guide-${id}-copy-command`} />
                </div>
              ) : null}
              {v.supported ? (
              <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
                {v.status !== "unavailable" ? (
                  <AdminButton testId={`runtime-guide-${id}-choose`} onPress={() => props.onChoose(id)}>
                    {t("guide.choose")}
                  </AdminButton>
                ) : null}
                {codex && v.readiness.state === "missing_cli" && props.canInstallCodex ? (
                  <AdminButton tone="primary" testId="runtime-guide-codex-install" onPress={props.onInstallCodex}>
                    {t("install.label.start")}
                  </AdminButton>
                ) : null}
                {codex && v.readiness.state === "not_logged_in" ? (
                  <AdminButton testId="runtime-guide-codex-sign-in" onPress={props.onSignInCodex}>
                    {t("guide.signIn")}
                  </AdminButton>
                ) : null}
                {id === "antigravity-acp" && v.readiness.state === "not_logged_in" ? (
                  <AdminButton testId="runtime-guide-agy-sign-in" onPress={props.onSignInAgy}>
                    {t("guide.signIn")}
                  </AdminButton>
                ) : null}
                {task ? <CopyButton text={task} label={t("guide.copyTask")} testId={`runtime-guide-${id}-copy-task`} /> : null}
                <AdminButton testId={`runtime-guide-${id}-recheck`} disabled={props.rechecking} onPress={props.onRecheck}>
                  {props.rechecking ? t("quickCreate.rechecking") : t("guidance.recheck")}
                </AdminButton>
              </div>
              ) : null}
            </section>
          );
        })}
        <div style={{ display: "flex", justifyContent: "flex-end" }}>
          <AdminButton testId="runtime-guide-close" onPress={props.onClose}>
            {t("guide.close")}
          </AdminButton>
        </div>
      </div>
    </Modal>
  );
}

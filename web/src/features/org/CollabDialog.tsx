// "Collaboration details" of one live-flow entry: the whole task read from
// the Hub, or, while it loads or when it cannot be read, the flow's own
// previews. Hub texts are shown as text; files are listed by name only.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { metaFiles, type FlowEvent } from "#/hub/org/liveFlow";
import { fetchTaskDetail, type TaskRow } from "#/hub/tasks";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { OrgButton } from "./orgStyle";

type Detail = { state: "loading" } | { state: "ready"; task: TaskRow } | { state: "fallback" };

const text = (v: unknown) => (typeof v === "string" ? v : "");

export interface CollabDialogProps {
  cfg: HubConfig;
  networkId: string;
  event: FlowEvent;
  onClose(): void;
  onOpenChat?(alias: string): void;
}

export function CollabDialog({ cfg, networkId, event, onClose, onOpenChat }: CollabDialogProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [detail, setDetail] = useState<Detail>({ state: "loading" });
  useEffect(() => {
    let live = true;
    fetchTaskDetail({ ...cfg, networkId }, event.task_id).then(
      (task) => live && setDetail(task && task.task_id === event.task_id ? { state: "ready", task } : { state: "fallback" }),
      () => live && setDetail({ state: "fallback" }),
    );
    return () => {
      live = false;
    };
  }, [cfg, networkId, event.task_id]);

  const task = detail.state === "ready" ? detail.task : null;
  const sent = task ? text(task.content) : event.message_preview;
  const reply = task ? text(task.result) : event.reply_preview;
  const files = task ? metaFiles(task.meta_json) : event.deliverables.filter((d) => d.kind === "file").map((d) => d.label);
  const refs = event.deliverables.filter((d) => d.kind !== "file");

  const section = (title: string, body: React.ReactNode, testId: string) => (
    <section data-testid={testId} style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <h3 style={{ margin: 0, fontSize: 12.5, fontWeight: 650, color: c.textSecondary }}>{title}</h3>
      {body}
    </section>
  );
  const block = { margin: 0, padding: "9px 11px", borderRadius: 8, background: `color-mix(in srgb, ${c.border} 30%, transparent)`, fontSize: 13, lineHeight: 1.6, whiteSpace: "pre-wrap", wordBreak: "break-word", maxHeight: 200, overflowY: "auto" } as const;

  return (
    <Modal label={t("agentOrg.matrix.detail")} onClose={onClose} testId="org-collab-dialog" width={560}>
      <div style={{ display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY, color: c.text }}>
        <div style={{ display: "flex", flexDirection: "column", gap: 3 }}>
          <h2 style={{ margin: 0, fontSize: 15.5, fontWeight: 650 }}>{t("agentOrg.matrix.detail")}</h2>
          <span data-testid="org-collab-route" style={{ fontSize: 12.5, color: c.textSecondary }}>
            {event.from_name} → {event.to_name}
          </span>
        </div>
        {detail.state === "loading" ? (
          <div data-testid="org-collab-state" style={{ fontSize: 12.5, color: c.textMuted }}>
            {t("agentOrg.matrix.detailLoading")}
          </div>
        ) : detail.state === "fallback" ? (
          <div data-testid="org-collab-state" role="status" style={{ fontSize: 12.5, color: c.textSecondary, padding: "6px 10px", borderRadius: 8, background: `color-mix(in srgb, ${c.failed} 8%, ${c.card})` }}>
            {t("agentOrg.matrix.detailFallback")}
          </div>
        ) : null}
        {section(t("agentOrg.matrix.sent"), <p style={block}>{sent}</p>, "org-collab-sent")}
        {section(
          t("agentOrg.matrix.reply"),
          reply ? <p style={block}>{reply}</p> : <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("agentOrg.matrix.waitingReply")}</span>,
          "org-collab-reply",
        )}
        {files.length > 0 || refs.length > 0
          ? section(
              t("agentOrg.matrix.files"),
              <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
                {[...files.map((name) => ({ key: `file:${name}`, label: name })), ...refs.map((d) => ({ key: `${d.kind}:${d.label}`, label: d.label }))].map((item) => (
                  <span key={item.key} data-testid="org-collab-file" style={{ padding: "2px 8px", borderRadius: 6, fontSize: 12, background: `color-mix(in srgb, ${c.accent} 12%, ${c.card})` }}>
                    {item.label}
                  </span>
                ))}
              </div>,
              "org-collab-files",
            )
          : null}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <OrgButton testId="org-collab-close" onPress={onClose}>
            {t("agentOrg.matrix.close")}
          </OrgButton>
          {onOpenChat ? (
            <OrgButton
              primary
              testId="org-collab-open-chat"
              onPress={() => {
                onClose();
                onOpenChat(event.to_name);
              }}
            >
              {t("agentOrg.matrix.openChat")}
            </OrgButton>
          ) : null}
        </div>
      </div>
    </Modal>
  );
}

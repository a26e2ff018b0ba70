// Forwarding one message: the agents it can go to, and for each the state
// of an earlier forward of the same text (an uncertain one blocks a second
// send until the user clears it, which sends nothing).
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { createDashboardRequestId } from "#/hub/send/requestId";
import { sendTask, type SendReply } from "#/hub/send/sendTask";
import { fetchStatus } from "#/hub/status";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { Modal } from "#/ui/Modal";
import { forwardBindingFor, type ForwardBinding } from "./binding";
import { forwardController } from "./controller";
import { forwardTargets, runForward, type ForwardMessage, type ForwardOutcome } from "./runForward";

export interface ForwardPickerProps {
  cfg: HubConfig;
  alias: string;
  conversationKey: string;
  message: ForwardMessage;
  onClose(): void;
  // The last send's answer of a finished forward (for its notice).
  onForwarded(target: string, reply: SendReply | null): void;
}

type Alert = { title: string; body: string } | null;

export function ForwardPicker({ cfg, alias, conversationKey, message, onClose, onForwarded }: ForwardPickerProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [targets, setTargets] = useState<string[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [alert, setAlert] = useState<Alert>(null);
  const [clearing, setClearing] = useState<string | null>(null);
  const [, setRevision] = useState(0);
  const binding = useRef<ForwardBinding | null>(null);
  const here = useRef(true);

  useEffect(() => {
    here.current = true;
    void (async () => {
      if (cfg.profileId) binding.current = await forwardBindingFor(cfg.profileId).catch(() => null);
      const body = await fetchStatus(cfg).catch(() => ({ sessions: [] }));
      if (here.current) setTargets(forwardTargets(body.sessions ?? [], alias, message.isReply));
    })();
    return () => {
      here.current = false;
    };
    // The picker lives for one message of one conversation.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const uncertain = (target: string) => forwardController.find(conversationKey, target, message.text)?.state === "ambiguous";

  async function forwardTo(target: string) {
    setBusy(true);
    let outcome: ForwardOutcome;
    try {
      outcome = await runForward(
        {
          controller: forwardController,
          conversationKey,
          currentAlias: alias,
          newRequestId: createDashboardRequestId,
          send: (to, text, requestId) => sendTask(cfg, to, text, undefined, "normal", requestId),
          stillHere: () => here.current,
          holding: binding.current ? (name, fn) => (binding.current as ForwardBinding).holding(name, fn) : undefined,
        },
        target,
        [message],
      );
    } finally {
      if (here.current) setBusy(false);
    }
    if (!here.current) return;
    setRevision((r) => r + 1);
    if (outcome.kind === "done") return onForwarded(target, outcome.lastReply);
    if (outcome.kind === "uncertain") setAlert({ title: t("chat.forwardUncertain"), body: t("chat.checkDestination") });
    else if (outcome.kind === "replySameChat") setAlert({ title: t("chat.forwardReplySameChat"), body: "" });
  }

  const button = { border: `1px solid ${c.border}`, background: c.bg, color: c.text, borderRadius: 8, padding: "6px 12px", font: "inherit", fontSize: 13, cursor: "pointer" } as const;

  return (
    <Modal label={t("chat.forwardTo")} testId="chat-forward-picker" width={340} onClose={onClose}>
      <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
        <strong>{t("chat.forwardTo")}</strong>
        {alert ? (
          <div role="alert" data-testid="chat-forward-alert" style={{ fontSize: 13, color: c.failed }}>
            <div>{alert.title}</div>
            {alert.body ? <div style={{ color: c.textMuted }}>{alert.body}</div> : null}
          </div>
        ) : null}
        {(targets ?? []).map((target) =>
          uncertain(target) ? (
            <div key={target} data-testid="chat-forward-target" data-target={target} data-state="uncertain" style={{ display: "flex", flexDirection: "column", gap: 4, padding: 8, border: `1px solid ${c.border}`, borderRadius: 8 }}>
              <span>{target}</span>
              <span style={{ fontSize: 12, color: c.textMuted }}>{t("chat.noRepeat")}</span>
              {clearing === target ? (
                <div data-testid="chat-forward-clear-confirm" style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12 }}>
                  <strong>{t("chat.clearUncertain")}</strong>
                  <span style={{ color: c.textMuted }}>{t("chat.clearHint")}</span>
                  <div style={{ display: "flex", gap: 6 }}>
                    <button type="button" style={button} onClick={() => setClearing(null)}>
                      {t("chat.cancel")}
                    </button>
                    <button
                      type="button"
                      data-testid="chat-forward-clear-only"
                      style={button}
                      onClick={() => {
                        forwardController.resetWithoutResend(forwardController.find(conversationKey, target, message.text)?.key ?? "");
                        setClearing(null);
                        setAlert(null);
                        setRevision((r) => r + 1);
                      }}
                    >
                      {t("chat.clearOnly")}
                    </button>
                  </div>
                </div>
              ) : (
                <button type="button" data-testid="chat-forward-clear" style={button} onClick={() => setClearing(target)}>
                  {t("chat.clearNoResend")}
                </button>
              )}
            </div>
          ) : (
            <button key={target} type="button" data-testid="chat-forward-target" data-target={target} data-state="ready" disabled={busy} style={{ ...button, textAlign: "left" }} onClick={() => void forwardTo(target)}>
              {target}
            </button>
          ),
        )}
        <button type="button" data-testid="chat-forward-close" style={button} onClick={onClose}>
          {t("chat.cancel")}
        </button>
      </div>
    </Modal>
  );
}

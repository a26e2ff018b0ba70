import { useEffect, useRef, useState, type CSSProperties } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { pageStorage, type KeyValueStore } from "#/platform/storage";
import { fatalDiagnosticsText, fatalStore, fatalSummary, type FatalReport, type FatalStore } from "./fatalReport";
import { loadDiagnosticsRecipient, pinScopeKey, saveDiagnosticsRecipient, type AccountRef } from "./recipient";
import { recipientChoices, type ChipNode, type ChipSession } from "./recipientChoices";

export const CHIP_AUTO_HIDE_MS = 8000;
export const SENT_HIDE_MS = 2000;
export const SEND_FAILED_HIDE_MS = 4000;

// Sends the text as a task to the agent; a rejection, `false` or `{ ok: false }` is a failure.
export type DiagnosticsSender = (alias: string, text: string) => Promise<unknown>;

export interface LastCrashChipProps {
  // The chip needs an active account: null draws nothing.
  account: AccountRef | null;
  nodes: ChipNode[];
  sessions: ChipSession[];
  pinnedAliases: string[];
  send: DiagnosticsSender;
  store?: FatalStore;
  recipientStore?: KeyValueStore | null;
}

type Phase = "chip" | "picker" | "sending" | "sent" | "failed" | "gone";

const sentOk = (value: unknown) => value !== false && !(typeof value === "object" && value !== null && (value as { ok?: unknown }).ok === false);

const baseChipStyle: CSSProperties = {
  position: "fixed",
  right: 16,
  bottom: "calc(72px + env(safe-area-inset-bottom, 0px))",
  zIndex: 50,
  display: "flex",
  alignItems: "center",
  gap: 8,
  padding: "8px 12px",
  borderRadius: 999,
};

const themedChipStyle = (): CSSProperties => {
  const c = theme.colors;
  return { ...baseChipStyle, background: c.card, color: c.text, border: `1px solid ${c.border}` };
};

export function LastCrashChip(props: LastCrashChipProps) {
  if (!props.account) return null;
  return <CrashChipBody key={pinScopeKey(props.account)} {...props} account={props.account} />;
}

function CrashChipBody({ account, nodes, sessions, pinnedAliases, send, store = fatalStore, recipientStore = pageStorage() }: LastCrashChipProps & { account: AccountRef }) {
  const { t } = useTranslation();
  // Read once at the start: only a report not yet shown is offered.
  const [report] = useState<FatalReport | null>(() => {
    const r = store.read();
    return r && !r.shown ? r : null;
  });
  const [phase, setPhase] = useState<Phase>(report ? "chip" : "gone");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const touched = useRef(false);
  const mounted = useRef(true);

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const hideAfter = (ms: number, before?: () => void) => {
    stopTimer();
    timer.current = setTimeout(() => {
      timer.current = null;
      before?.();
      setPhase("gone");
    }, ms);
  };

  useEffect(() => {
    mounted.current = true;
    if (report && !touched.current) hideAfter(CHIP_AUTO_HIDE_MS, () => store.markShown());
    return () => {
      mounted.current = false;
      stopTimer();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the auto-hide belongs to the chip's start only
  }, []);

  if (!report || phase === "gone") return null;
  const summary = fatalSummary(report);
  const chipStyle = themedChipStyle();

  const openPicker = () => {
    touched.current = true;
    stopTimer();
    setPhase("picker");
  };
  const dismiss = () => {
    stopTimer();
    store.clear();
    setPhase("gone");
  };
  const choose = async (alias: string) => {
    saveDiagnosticsRecipient(account, alias, recipientStore);
    setPhase("sending");
    let ok = false;
    try {
      ok = sentOk(await send(alias, fatalDiagnosticsText(report)));
    } catch {
      ok = false;
    }
    if (ok) store.clear();
    else store.markShown();
    if (!mounted.current) return;
    setPhase(ok ? "sent" : "failed");
    hideAfter(ok ? SENT_HIDE_MS : SEND_FAILED_HIDE_MS);
  };

  if (phase === "picker") {
    const rows = recipientChoices(nodes, sessions, pinnedAliases, loadDiagnosticsRecipient(account, recipientStore));
    return (
      <div
        role="dialog"
        aria-label={t("fatal.pickRecipient")}
        className="ravo-fatal-picker"
        style={{ ...chipStyle, flexDirection: "column", alignItems: "stretch", borderRadius: 16 }}
        onKeyDown={(e) => {
          if (e.key === "Escape") setPhase("chip");
        }}
      >
        <div style={{ display: "flex", justifyContent: "space-between", gap: 8 }}>
          <strong>{t("fatal.pickRecipient")}</strong>
          <button type="button" aria-label={t("fatal.dismiss")} onClick={() => setPhase("chip")}>
            ×
          </button>
        </div>
        <ul role="listbox" aria-label={t("fatal.pickRecipient")} style={{ listStyle: "none", margin: 0, padding: 0 }}>
          {rows.map((row) => (
            <li key={row.key} role="option" aria-selected={row.recent} aria-disabled={!row.enabled}>
              <button type="button" disabled={!row.enabled} onClick={() => void choose(row.alias)}>
                {row.label}
              </button>
            </li>
          ))}
        </ul>
      </div>
    );
  }

  if (phase !== "chip") {
    const text = phase === "sending" ? t("fatal.sending") : phase === "sent" ? t("fatal.sent") : t("fatal.sendFailed");
    return (
      <div role="status" className="ravo-fatal-chip" style={chipStyle}>
        {text}
      </div>
    );
  }

  return (
    <div role="status" className="ravo-fatal-chip" title={summary} aria-description={summary} style={chipStyle}>
      <span>{t("fatal.chip")}</span>
      <button type="button" onClick={openPicker}>
        {t("fatal.send")}
      </button>
      <button type="button" aria-label={t("fatal.dismiss")} onClick={dismiss}>
        ×
      </button>
    </div>
  );
}

// Signing a node's Codex or Grok in on another device: the node asks the
// provider for a device code, the user enters it on the provider's page, and
// the dialog follows the same login (never starting a second one) until the
// node reports it authorised, refused or expired. Closing cancels it.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { openExternal } from "#/features/chat/markdown/openExternal";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { PillButton } from "#/ui/sectionBits";
import { GROK_LOGIN_POLL_INTERVAL_MS, LOGIN_DONE_REFRESH_MS } from "./constants";
import { phaseOf, type CommandOutcome, type DeviceRuntime, type LoginPhase } from "./deviceLogin";
import { formatCodexCountdown, CODEX_LOGIN_POLL_INTERVAL_MS } from "./login";
import { cancelDeviceLoginBestEffort, runDeviceLoginCommand } from "./loginClient";
import "./texts";

type Shown = LoginPhase | { kind: "problem"; problem: "unsupported" | "forbidden" | "error"; error: string };
const RECHECK_MS: Record<DeviceRuntime, number> = { codex: CODEX_LOGIN_POLL_INTERVAL_MS, grok: GROK_LOGIN_POLL_INTERVAL_MS };
const NAMES: Record<DeviceRuntime, string> = { codex: "Codex", grok: "Grok" };

const shownOf = (outcome: CommandOutcome, now: number): Shown =>
  outcome.kind === "view" ? phaseOf(outcome.view, now) : outcome.kind === "unsupported" ? { kind: "problem", problem: "unsupported", error: "" } : { kind: "problem", problem: outcome.kind, error: outcome.error };

// What a login that did not finish says, by its reason; the creation screen
// words its own, pointing at the terminal command it shows.
export type LoginProblemTexts = Partial<Record<"unsupported" | "forbidden" | "error" | "failed" | "cancelled" | "expired", string>>;

export function DeviceLoginDialog({
  cfg,
  runtime,
  nodeId,
  alias,
  onClose,
  onDone,
  problemTexts,
}: {
  cfg: HubConfig;
  runtime: DeviceRuntime;
  nodeId: string;
  alias: string;
  onClose(): void;
  onDone(): void;
  problemTexts?: LoginProblemTexts;
}) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [shown, setShown] = useState<Shown>({ kind: "starting" });
  const [now, setNow] = useState(() => Date.now());
  const [hint, setHint] = useState("");
  const loginId = useRef<string | undefined>(undefined);
  const finished = useRef(false);
  const abort = useRef(new AbortController());
  const name = NAMES[runtime];
  // The caller's newest handler, not the one of the first render.
  const done = useRef(onDone);
  useEffect(() => {
    done.current = onDone;
  });

  useEffect(() => {
    const controller = new AbortController();
    abort.current = controller;
    const signal = controller.signal;
    const follow = async () => {
      let outcome = await runDeviceLoginCommand(cfg, runtime, nodeId, "start", {}, signal);
      for (;;) {
        if (signal.aborted) return;
        if (outcome.kind === "view") loginId.current = outcome.view.loginId;
        const next = shownOf(outcome, Date.now());
        setShown(next);
        if (next.kind !== "awaiting" && next.kind !== "starting") {
          finished.current = true;
          if (next.kind === "authenticated") setTimeout(() => done.current(), LOGIN_DONE_REFRESH_MS);
          return;
        }
        await new Promise((resolve) => setTimeout(resolve, RECHECK_MS[runtime]));
        if (signal.aborted) return;
        // Naming the login asks the node how it stands; it starts nothing new.
        outcome = await runDeviceLoginCommand(cfg, runtime, nodeId, "start", { loginId: loginId.current }, signal);
      }
    };
    void follow();
    return () => controller.abort();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const awaiting = shown.kind === "awaiting" ? shown.challenge : null;
  useEffect(() => {
    if (!awaiting) return;
    const timer = setInterval(() => {
      const at = Date.now();
      setNow(at);
      if (at >= awaiting.expiresAt) {
        finished.current = true;
        abort.current.abort();
        setShown({ kind: "ended", reason: "expired", error: "" });
      }
    }, 1000);
    return () => clearInterval(timer);
  }, [awaiting]);

  const close = () => {
    abort.current.abort();
    if (!finished.current) void cancelDeviceLoginBestEffort(cfg, runtime, nodeId, loginId.current);
    onClose();
  };

  const openPage = async (url: string) => {
    if (!(await openExternal(url))) setHint(t("runtimeLogin.agy.browserFailed"));
  };

  const title = t("runtimeLogin.device.title", { runtime: name });
  return (
    <Modal label={title} onClose={close} width={440} testId="device-login-dialog">
      <div data-testid="device-login" data-runtime={runtime} data-phase={shown.kind} style={{ display: "flex", flexDirection: "column", gap: 12, fontFamily: UI_FONT_FAMILY }}>
        <div style={{ fontSize: 16, fontWeight: 600 }}>{title}</div>
        <div style={{ fontSize: 12.5, color: c.textSecondary }}>{t("runtimeLogin.agy.target", { alias })}</div>
        {shown.kind === "starting" ? <div role="status" style={{ fontSize: 13, color: c.textSecondary }}>{t("runtimeLogin.device.starting")}</div> : null}
        {awaiting ? (
          <>
            <div style={{ fontSize: 13, color: c.textSecondary, lineHeight: 1.6 }}>{t("runtimeLogin.device.instructions", { runtime: name })}</div>
            <div style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 6, padding: "14px 12px", borderRadius: 10, border: `1px solid ${c.border}`, background: c.bg }}>
              <span style={{ fontSize: 12, color: c.textMuted }}>{t("runtimeLogin.device.code")}</span>
              <span data-testid="device-login-code" style={{ fontSize: 26, fontWeight: 700, letterSpacing: 3, fontFamily: "ui-monospace, monospace", userSelect: "all" }}>
                {awaiting.userCode}
              </span>
              <span data-testid="device-login-countdown" style={{ fontSize: 12.5, color: c.textSecondary }}>
                {t("runtimeLogin.device.countdown", { time: formatCodexCountdown(awaiting.expiresAt, now) })}
              </span>
            </div>
            <div style={{ fontSize: 12, color: c.textMuted, wordBreak: "break-all" }}>{awaiting.verificationUrl}</div>
            <div role="status" style={{ fontSize: 12.5, color: c.textSecondary }}>{t("runtimeLogin.device.waiting")}</div>
          </>
        ) : null}
        {shown.kind === "authenticated" ? (
          <div role="status" data-testid="device-login-success">
            <div style={{ fontSize: 14, fontWeight: 600, color: c.running }}>{t("runtimeLogin.device.success", { runtime: name })}</div>
            {shown.account ? <div data-testid="device-login-account" style={{ fontSize: 13, color: c.textSecondary, marginTop: 4 }}>{t("runtimeLogin.agy.current", { account: shown.account })}</div> : null}
          </div>
        ) : null}
        {shown.kind === "ended" || shown.kind === "problem" ? (
          <div role="alert" data-testid="device-login-problem" data-problem={shown.kind === "ended" ? shown.reason : shown.problem} style={{ padding: 10, borderRadius: 8, border: `1px solid ${c.failed}`, fontSize: 13.5, color: c.failed }}>
            {problemTexts?.[shown.kind === "ended" ? shown.reason : shown.problem] ?? t(`runtimeLogin.device.${shown.kind === "ended" ? shown.reason : shown.problem}`)}
            {shown.error ? <div style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 4 }}>{shown.error}</div> : null}
          </div>
        ) : null}
        {hint ? <div role="alert" style={{ fontSize: 12.5, color: c.blocked }}>{hint}</div> : null}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <PillButton testId="device-login-close" label={t(shown.kind === "authenticated" ? "runtimeLogin.agy.done" : "runtimeLogin.agy.close")} onPress={close} primary={shown.kind === "authenticated"} />
          {awaiting ? <PillButton primary testId="device-login-open" label={t("runtimeLogin.device.openPage")} onPress={() => void openPage(awaiting.verificationUrl)} /> : null}
        </div>
      </div>
    </Modal>
  );
}

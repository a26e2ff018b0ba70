// Signing a node's Antigravity in: the node hands out a Google sign-in link,
// the user authorises in the browser and pastes the code back, and the node
// confirms. The code lives only in this dialog's state and the one request
// that carries it; it is cleared after the submit and on close.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { startAgyLogin, submitAgyLoginCode } from "#/hub/nodeOps";
import { useTranslation } from "#/i18n/translate";
import { openExternal } from "#/features/chat/markdown/openExternal";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { PillButton } from "#/ui/sectionBits";
import { agyWaitDeps, waitForAgyResult } from "./agyFlow";
import { agyLoginProblem, agyLoginRecovery, agySubmitConfirmed, parseAgyLoginSession, type AgyLoginSession, type AgyProblem } from "./login";
import "./texts";

type Phase =
  | { kind: "fetching" }
  | { kind: "ready"; requestId: string; session: AgyLoginSession }
  | { kind: "submitting"; requestId: string; session: AgyLoginSession }
  | { kind: "done" }
  | { kind: "failed"; problem: AgyProblem; session?: { requestId: string; session: AgyLoginSession } };

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function AgyLoginDialog({ cfg, nodeId, alias, account, onClose, onDone }: { cfg: HubConfig; nodeId: string; alias: string; account: string | null; onClose(): void; onDone(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [phase, setPhase] = useState<Phase>({ kind: "fetching" });
  const [code, setCode] = useState("");
  const [hint, setHint] = useState("");
  const abort = useRef<AbortController | null>(null);
  const switching = !!account;

  const fetchLink = async () => {
    abort.current?.abort();
    const ctl = new AbortController();
    abort.current = ctl;
    const started = await startAgyLogin(cfg, nodeId, alias);
    if (ctl.signal.aborted) return;
    if (started.kind !== "payload") return setPhase({ kind: "failed", problem: agyLoginProblem(started.error, "start") });
    const p = started.payload;
    if (!isRecord(p) || p.ok === false || typeof p.request_id !== "string") return setPhase({ kind: "failed", problem: agyLoginProblem(isRecord(p) ? String(p.error ?? "") : "", "start") });
    const done = await waitForAgyResult(p.request_id, agyWaitDeps(cfg), ctl.signal);
    if (ctl.signal.aborted) return;
    if (!done.ok) return setPhase({ kind: "failed", problem: agyLoginProblem(done.error, "start") });
    const session = parseAgyLoginSession(done.result.content);
    if (!session) return setPhase({ kind: "failed", problem: "generic" });
    setPhase({ kind: "ready", requestId: p.request_id, session });
  };

  useEffect(() => {
    void (async () => fetchLink())();
    return () => abort.current?.abort();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const close = () => {
    abort.current?.abort();
    setCode("");
    onClose();
  };

  const submit = async (requestId: string, session: AgyLoginSession) => {
    const typed = code.trim();
    if (!typed) return;
    if (session.expiresAt !== null && Date.now() >= session.expiresAt) return setPhase({ kind: "failed", problem: "expired" });
    setPhase({ kind: "submitting", requestId, session });
    const sent = await submitAgyLoginCode(cfg, requestId, session.loginId, typed);
    // Either way the code has done its one trip.
    setCode("");
    const failed = (problem: AgyProblem) => setPhase({ kind: "failed", problem, session: { requestId, session } });
    if (sent.kind !== "payload") return failed(agyLoginProblem(sent.error, "submit"));
    const p = sent.payload;
    if (!isRecord(p) || p.ok === false || typeof p.request_id !== "string") return failed(agyLoginProblem(isRecord(p) ? String(p.error ?? "") : "", "submit"));
    const done = await waitForAgyResult(p.request_id, agyWaitDeps(cfg), abort.current?.signal);
    if (!done.ok) return failed(agyLoginProblem(done.error, "submit"));
    if (!agySubmitConfirmed(done.result, p.request_id)) return failed("unconfirmed");
    setPhase({ kind: "done" });
    onDone();
  };

  const openPage = async (url: string) => {
    if (!(await openExternal(url))) setHint(t("runtimeLogin.agy.browserFailed"));
  };

  const paste = async () => {
    try {
      setCode((await navigator.clipboard.readText()).trim());
    } catch {
      setHint(t("runtimeLogin.agy.clipboardFailed"));
    }
  };

  const title = t(switching ? "runtimeLogin.agy.titleSwitch" : "runtimeLogin.agy.title");
  const input = { boxSizing: "border-box" as const, width: "100%", padding: "8px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 };
  const linkPhase = phase.kind === "ready" || phase.kind === "submitting" ? phase : null;

  return (
    <Modal label={title} onClose={close} width={480} testId="agy-login-dialog">
      <div data-testid="agy-login" data-phase={phase.kind} style={{ display: "flex", flexDirection: "column", gap: 12, fontFamily: UI_FONT_FAMILY }}>
        <div style={{ fontSize: 16, fontWeight: 600 }}>{title}</div>
        <div style={{ fontSize: 12.5, color: c.textSecondary }}>
          {t("runtimeLogin.agy.target", { alias })}
          {account ? ` · ${t("runtimeLogin.agy.current", { account })}` : ""}
        </div>
        {phase.kind === "fetching" ? <div role="status" style={{ fontSize: 13, color: c.textSecondary }}>{t("runtimeLogin.agy.fetching")}</div> : null}
        {linkPhase ? (
          <>
            <PillButton testId="agy-login-open" label={`${t("runtimeLogin.agy.openPage")} · ${t(switching ? "runtimeLogin.agy.authorizeOther" : "runtimeLogin.agy.authorize")}`} onPress={() => void openPage(linkPhase.session.url)} />
            <label style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 12.5, color: c.textSecondary }}>
              {t("runtimeLogin.agy.paste")}
              <input data-testid="agy-login-code" autoComplete="off" spellCheck={false} value={code} placeholder={t("runtimeLogin.agy.placeholder")} onChange={(e) => setCode(e.target.value)} style={input} disabled={phase.kind === "submitting"} />
            </label>
            <div style={{ display: "flex", gap: 6 }}>
              <PillButton label={t("runtimeLogin.agy.fromClipboard")} onPress={() => void paste()} />
              <PillButton label={t("runtimeLogin.agy.clear")} onPress={() => setCode("")} disabled={!code} />
            </div>
            <div style={{ fontSize: 12, color: c.textMuted }}>{t("runtimeLogin.agy.privacy")}</div>
            {phase.kind === "submitting" ? <div role="status" style={{ fontSize: 13, color: c.textSecondary }}>{t("runtimeLogin.agy.waiting")}</div> : null}
          </>
        ) : null}
        {phase.kind === "done" ? (
          <div role="status" data-testid="agy-login-success">
            <div style={{ fontSize: 14, fontWeight: 600, color: c.running }}>{t("runtimeLogin.agy.success")}</div>
            <div style={{ fontSize: 13, color: c.textSecondary, marginTop: 4 }}>{t("runtimeLogin.agy.successBody")}</div>
          </div>
        ) : null}
        {phase.kind === "failed" ? (
          <Problem
            problem={phase.problem}
            onNewLink={() => {
              setPhase({ kind: "fetching" });
              setHint("");
              void fetchLink();
            }}
          />
        ) : null}
        {hint ? <div role="alert" style={{ fontSize: 12.5, color: c.blocked }}>{hint}</div> : null}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          {phase.kind === "done" ? (
            <PillButton primary testId="agy-login-done" label={t("runtimeLogin.agy.done")} onPress={close} />
          ) : (
            <>
              <PillButton label={t("runtimeLogin.agy.close")} onPress={close} />
              {linkPhase ? <PillButton primary testId="agy-login-submit" label={t(switching ? "runtimeLogin.agy.submitSwitch" : "runtimeLogin.agy.submit")} disabled={!code.trim() || phase.kind === "submitting"} onPress={() => void submit(linkPhase.requestId, linkPhase.session)} /> : null}
            </>
          )}
        </div>
      </div>
    </Modal>
  );
}

function Problem({ problem, onNewLink }: { problem: AgyProblem; onNewLink(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const recovery = agyLoginRecovery(problem);
  const body = problem === "hub" ? t("runtimeLogin.agy.problem.hubBody") : problem === "unavailable" ? t("runtimeLogin.agy.problem.unavailableBody") : "";
  return (
    <div role="alert" data-testid="agy-login-problem" data-problem={problem} style={{ display: "flex", flexDirection: "column", gap: 8, padding: 10, borderRadius: 8, border: `1px solid ${c.failed}` }}>
      <div style={{ fontSize: 13.5, color: c.failed, fontWeight: 600 }}>{t(`runtimeLogin.agy.problem.${problem}`)}</div>
      {body ? <div style={{ fontSize: 12.5, color: c.textSecondary }}>{body}</div> : null}
      {recovery === "newLink" || recovery === "retry" ? <PillButton testId="agy-login-new-link" label={t(recovery === "newLink" ? "runtimeLogin.agy.newLink" : "runtimeLogin.agy.retry")} onPress={onNewLink} /> : null}
      {recovery === "checkNode" ? (
        <div style={{ fontSize: 12.5, color: c.textSecondary }}>
          <div style={{ fontWeight: 600 }}>{t("runtimeLogin.agy.fallback")}</div>
          <div>{t("runtimeLogin.agy.fallbackBody")}</div>
          <code style={{ display: "inline-block", marginTop: 4, padding: "2px 6px", borderRadius: 6, background: c.bg }}>agy login --no-browser</code>
        </div>
      ) : null}
    </div>
  );
}

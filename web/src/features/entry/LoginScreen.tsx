import { useEffect, useRef, useState, type FormEvent } from "react";
import { clientLabelForLogin } from "#/hub/account/clientLabel";
import { loginFailureCopy } from "#/hub/account/loginFailure";
import { maskUrlsInText } from "#/hub/account/mask";
import { registerAccountConfig } from "#/hub/account/register";
import { messageOf } from "#/hub/errors";
import { login } from "#/hub/identity";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { desktopShellPlatform } from "#/platform/bridge/shell";
import type { HubConfig } from "#/platform/hubConfig";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { AddressGuide } from "./AddressGuide";
import { AlertBox } from "./AlertBox";
import { EntryField } from "./EntryField";
import { EntryFrame } from "./EntryFrame";
import { linkButtonStyle, primaryButtonStyle, secondaryButtonStyle } from "./entryStyle";
import "./entryTexts";
import { BackIcon, EyeIcon, EyeOffIcon, ShieldIcon, Spinner } from "./icons";
import {
  canSubmit,
  effectiveMode,
  isExpiredSignIn,
  isPlainHttp,
  loginVariant,
  submitLogin,
  VARIANT_TEXT_KEYS,
  type LoginFailure,
  type LoginMode,
} from "./loginModel";
import { PreSignInUpdateRow } from "./PreSignInUpdateRow";
import { useEntryLayout } from "./useEntryLayout";

// The saved account that must sign in again.
export interface ReauthProfile {
  profileId: string;
  serverUrl: string;
  username?: string;
  displayName?: string;
}

// Where the form starts, for the tour and the screenshots; the fields'
// starting values otherwise come from the re-authenticated profile.
export interface LoginScreenInitial {
  mode?: LoginMode;
  guideOpen?: boolean;
  address?: string;
  username?: string;
  failure?: LoginFailure | null;
  error?: string;
}

export interface LoginScreenProps {
  // Receives the signed-in account; a rejection is shown as
  // "无法保存登录状态：" and its message.
  onSignIn: (cfg: HubConfig) => Promise<void>;
  reauthProfile?: ReauthProfile | null;
  // Re-authentication's "switch to another account"; a rejection's message
  // becomes the screen's error text.
  onCancelReauth?: () => Promise<void>;
  // Given while adding an account: the screen is then the add-account form.
  onCancelAdd?: () => void;
  onBackToLocal?: () => void;
  // Opens the tour of the form's mode.
  onOpenTour?: (page: LoginMode) => void;
  initial?: LoginScreenInitial;
  // Whether the re-authenticated sign-in expired; read from the page's
  // credential book when not given.
  expired?: boolean;
}

// A fresh form for each account: nothing typed for one profile shows up
// while re-authenticating another.
export function LoginScreen(props: LoginScreenProps) {
  return <LoginForm key={props.reauthProfile?.profileId ?? "new-profile"} {...props} />;
}

const ERROR_DETAIL_LINES = 2;

function LoginForm(props: LoginScreenProps) {
  const { t, language } = useTranslation();
  const c = theme.colors;
  const { reauthProfile, initial } = props;
  const reauthenticating = !!reauthProfile;
  const adding = !!props.onCancelAdd && !reauthenticating;
  const simple = reauthenticating || adding;
  const layout = useEntryLayout(simple);

  const [address, setAddress] = useState(initial?.address ?? reauthProfile?.serverUrl ?? "");
  const [username, setUsername] = useState(initial?.username ?? reauthProfile?.username ?? "");
  const [password, setPassword] = useState("");
  const [displayName, setDisplayName] = useState("");
  const [chosenMode, setMode] = useState<LoginMode>(initial?.mode ?? "login");
  const [guideOpen, setGuideOpen] = useState(initial?.guideOpen ?? false);
  const [showPassword, setShowPassword] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<LoginFailure | null>(initial?.failure ?? null);
  const [error, setError] = useState(initial?.error ?? "");
  const inFlight = useRef(false);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const mode = effectiveMode(chosenMode, reauthenticating);
  const expired = reauthenticating && (props.expired ?? isExpiredSignIn(reauthProfile.profileId));
  const variant = loginVariant({ reauthenticating, expired, adding, mode });
  const canGoBack = !!props.onBackToLocal && !simple;
  const guideBeside = guideOpen && layout.wide;
  const enabled = canSubmit({ address, username, password }, busy);

  const clearProblems = () => {
    setFailure(null);
    setError("");
  };
  const edit = (set: (value: string) => void) => (value: string) => {
    set(value);
    clearProblems();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSubmit({ address, username, password }, busy) || inFlight.current) return;
    inFlight.current = true;
    clearProblems();
    setBusy(true);
    try {
      const outcome = await submitLogin(
        { address, username, password, displayName, mode },
        {
          login,
          register: registerAccountConfig,
          onSignIn: props.onSignIn,
          clientLabel: clientLabelForLogin({ shell: isDesktopShell() ? desktopShellPlatform : null }),
        },
      );
      if (alive.current && !outcome.ok) {
        setFailure(outcome.failure);
        setError(outcome.error);
      }
    } finally {
      inFlight.current = false;
      if (alive.current) setBusy(false);
    }
  };

  const cancelReauth = () => {
    const cancel = props.onCancelReauth;
    if (!cancel) return;
    clearProblems();
    cancel().catch((e: unknown) => {
      if (alive.current) setError(messageOf(e) || String(e));
    });
  };

  const toggleMode = () => {
    setMode(mode === "register" ? "login" : "register");
    clearProblems();
  };

  const guide = <AddressGuide beside={guideBeside} canGoBack={canGoBack} />;
  const copy = failure ? loginFailureCopy(failure.kind, language === "en") : null;
  const detail = failure?.detail ? maskUrlsInText(failure.detail) : "";
  const gap = layout.tight ? 12 : 16;

  return (
    <EntryFrame layout={layout} page="login" onOpenTour={simple || !props.onOpenTour ? undefined : () => props.onOpenTour?.(mode)} aside={guideBeside ? guide : undefined} testId="login">
      {canGoBack && (
        <button
          type="button"
          data-testid="entry-back"
          aria-label={t("login.backLabel")}
          onClick={props.onBackToLocal}
          style={{ ...linkButtonStyle(c.textSecondary), alignSelf: "flex-start", display: "inline-flex", alignItems: "center", gap: 4, marginBottom: -6 }}
        >
          <BackIcon size={16} />
          {t("login.back")}
        </button>
      )}
      <div data-testid="entry-heading" data-variant={variant} style={{ display: "flex", flexDirection: "column", gap: 6 }}>
        <h1 style={{ margin: 0, fontSize: layout.tight ? 20 : 24, lineHeight: 1.3, fontWeight: 700 }}>{t(VARIANT_TEXT_KEYS[variant].title)}</h1>
        <p style={{ margin: 0, fontSize: 13.5, lineHeight: 1.6, color: c.textSecondary, textWrap: "pretty" }}>{t(VARIANT_TEXT_KEYS[variant].copy)}</p>
      </div>
      <form noValidate onSubmit={submit} style={{ display: "flex", flexDirection: "column", gap }}>
        <EntryField
          id="entry-address"
          testId="entry-address"
          label={t("login.address")}
          type="url"
          inputMode="url"
          autoComplete="url"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          placeholder={t("login.addressPlaceholder")}
          value={address}
          onValue={edit(setAddress)}
          labelAside={
            <button
              type="button"
              data-testid="entry-guide-toggle"
              aria-expanded={guideOpen}
              onClick={() => setGuideOpen(!guideOpen)}
              style={{ ...linkButtonStyle(), fontSize: 12.5 }}
            >
              {t(guideOpen ? "setup.addressHide" : "setup.addressHelp")}
            </button>
          }
          beforeInput={guideOpen && !guideBeside ? guide : undefined}
          hint={
            isPlainHttp(address) ? (
              <p data-testid="entry-http-hint" style={{ display: "flex", gap: 6, margin: 0, fontSize: 12, lineHeight: 1.5, color: c.blocked }}>
                <span style={{ paddingTop: 1 }}>
                  <ShieldIcon size={14} />
                </span>
                <span>{t("login.httpHint")}</span>
              </p>
            ) : undefined
          }
        />
        <EntryField
          id="entry-username"
          testId="entry-username"
          label={t("login.username")}
          autoComplete="username"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          placeholder={t("login.usernamePlaceholder")}
          value={username}
          onValue={edit(setUsername)}
        />
        <EntryField
          id="entry-password"
          testId="entry-password"
          label={t("login.password")}
          type={showPassword ? "text" : "password"}
          autoComplete={mode === "register" ? "new-password" : "current-password"}
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          placeholder={t(mode === "register" ? "users.passwordHint" : "login.passwordPlaceholder")}
          value={password}
          onValue={edit(setPassword)}
          trailing={
            <button
              type="button"
              data-testid="entry-password-toggle"
              aria-label={t(showPassword ? "login.hidePassword" : "login.showPassword")}
              title={t(showPassword ? "login.hidePassword" : "login.showPassword")}
              aria-pressed={showPassword}
              onClick={() => setShowPassword(!showPassword)}
              style={{
                display: "flex",
                alignItems: "center",
                justifyContent: "center",
                width: 34,
                height: 32,
                padding: 0,
                border: "none",
                borderRadius: 8,
                background: "transparent",
                color: c.textMuted,
                cursor: "pointer",
              }}
            >
              {showPassword ? <EyeOffIcon size={18} /> : <EyeIcon size={18} />}
            </button>
          }
        />
        {mode === "register" && (
          <EntryField
            id="entry-display-name"
            testId="entry-display-name"
            label={t("login.displayName")}
            autoComplete="nickname"
            value={displayName}
            onValue={edit(setDisplayName)}
          />
        )}
        {copy ? (
          <AlertBox testId="entry-error" title={copy.what}>
            <span style={{ color: c.textSecondary }}>{copy.next}</span>
            {detail && (
              <span
                data-testid="entry-error-detail"
                title={detail}
                style={{
                  display: "-webkit-box",
                  WebkitBoxOrient: "vertical",
                  WebkitLineClamp: ERROR_DETAIL_LINES,
                  overflow: "hidden",
                  marginTop: 2,
                  fontSize: 12,
                  color: c.textMuted,
                }}
              >
                {detail}
              </span>
            )}
          </AlertBox>
        ) : error ? (
          <AlertBox testId="entry-error">{maskUrlsInText(error)}</AlertBox>
        ) : null}
        <button type="submit" data-testid="entry-submit" disabled={!enabled} aria-busy={busy} style={{ ...primaryButtonStyle(enabled || busy), marginTop: 2, ...(busy ? { cursor: "progress" } : {}) }}>
          {busy ? (
            <>
              <Spinner size={16} />
              {t("login.connecting")}
            </>
          ) : (
            t(mode === "register" ? "login.registerSubmit" : "login.submit")
          )}
        </button>
      </form>
      {(!reauthenticating || props.onCancelReauth || adding) && (
        <div style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: layout.tight ? 8 : 12, marginTop: -4 }}>
          {!reauthenticating && (
            <button type="button" data-testid="entry-mode-toggle" onClick={toggleMode} disabled={busy} style={linkButtonStyle()}>
              {t(mode === "register" ? "login.haveAccount" : "login.noAccount")}
            </button>
          )}
          {reauthenticating && props.onCancelReauth && (
            <button type="button" data-testid="entry-switch-account" onClick={cancelReauth} disabled={busy} style={secondaryButtonStyle()}>
              {t("login.switchAccount")}
            </button>
          )}
          {adding && (
            <button type="button" data-testid="entry-cancel-add" onClick={props.onCancelAdd} disabled={busy} style={secondaryButtonStyle()}>
              {t("accounts.cancelAdd")}
            </button>
          )}
        </div>
      )}
      <PreSignInUpdateRow />
    </EntryFrame>
  );
}

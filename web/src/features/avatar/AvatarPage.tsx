// The settings page "My avatar": preset pictures, a picture address, an
// upload, or the default again. The choice is kept on the Hub.
import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";
import { putUserAvatar } from "#/hub/account/api";
import { fetchAuthMe, forgetAuthMe } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { AvatarImage } from "./AvatarImage";
import { validateCustomAvatarUrl } from "./customUrl";
import { avatarFailureKey, type AvatarAction } from "./failure";
import { pickFile } from "./pickFile";
import { POOL_FILES, poolFileOf, poolPath } from "./pool";
import { prepareAvatarFile } from "./prepare";
import { avatarSource } from "./source";
import { postUserAvatarWith } from "./upload";
import { uploadUserAvatarWith } from "./uploadSteps";
import { AVATAR_ACCEPT } from "./uploadRules";
import "./texts";

export interface AvatarPageProps {
  cfg: HubConfig;
}

type Account = { userId: string; username: string; avatarUrl: string | null };
type Load = { kind: "loading" } | { kind: "ready"; account: Account } | { kind: "unsupported" } | { kind: "failed" };
type Busy = "saving" | "picking" | "processing" | "uploading";
type Outcome = { kind: "saved" } | { kind: "failed"; key: string } | null;

// Ten tiles a row from this page width on, else five.
export const WIDE_GRID_MIN_WIDTH = 600;

function readAccount(me: unknown): Account | "unsupported" {
  const user = (me as { user?: Record<string, unknown> } | null)?.user;
  if (!user || typeof user.user_id !== "string" || user.user_id === "" || !("avatar_url" in user)) return "unsupported";
  const avatarUrl = typeof user.avatar_url === "string" ? user.avatar_url : null;
  const username = typeof user.username === "string" ? user.username : "";
  return { userId: user.user_id, username, avatarUrl };
}

function useColumns(ref: React.RefObject<HTMLElement | null>): number {
  const [columns, setColumns] = useState(10);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => setColumns(entry.contentRect.width >= WIDE_GRID_MIN_WIDTH ? 10 : 5));
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return columns;
}

function actionStyle(enabled: boolean): CSSProperties {
  const c = theme.colors;
  return {
    height: 34,
    padding: "0 14px",
    borderRadius: 9,
    border: `1px solid ${c.border}`,
    background: c.card,
    color: enabled ? c.text : c.textMuted,
    font: "inherit",
    fontSize: 13,
    fontWeight: 500,
    cursor: enabled ? "pointer" : "default",
  };
}

export function AvatarPage({ cfg }: AvatarPageProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const pageRef = useRef<HTMLElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const alive = useRef(true);
  const columns = useColumns(pageRef);
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [busy, setBusy] = useState<Busy | null>(null);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const [urlOpen, setUrlOpen] = useState(false);
  const [url, setUrl] = useState("");
  const [urlProblem, setUrlProblem] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    // The page asks afresh: a cached answer may predate a change from
    // another device.
    forgetAuthMe(cfg);
    fetchAuthMe(cfg).then(
      (me) => {
        if (!current) return;
        const account = readAccount(me);
        setLoad(account === "unsupported" ? { kind: "unsupported" } : { kind: "ready", account });
      },
      () => current && setLoad({ kind: "failed" }),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the account's identity is its server and token
  }, [cfg.serverUrl, cfg.token, attempt]);

  const account = load.kind === "ready" ? load.account : null;

  const run = useCallback(
    async (action: AvatarAction, first: Busy, work: () => Promise<string | null | undefined>) => {
      if (busy || !account) return;
      setBusy(first);
      setOutcome(null);
      try {
        const stored = await work();
        if (!alive.current || stored === undefined) return;
        setLoad({ kind: "ready", account: { ...account, avatarUrl: stored } });
        setOutcome({ kind: "saved" });
        if (action === "store") setUrlOpen(false);
      } catch (error) {
        if (alive.current) setOutcome({ kind: "failed", key: avatarFailureKey(error, action) });
      } finally {
        if (alive.current) setBusy(null);
      }
    },
    [busy, account],
  );

  const store = (value: string | null) => run("store", "saving", () => putUserAvatar(cfg, account?.userId, value));

  const saveUrl = () => {
    const check = validateCustomAvatarUrl(url);
    if (!check.ok) {
      setUrlProblem(`avatar.url.${check.problem}`);
      return;
    }
    setUrlProblem(null);
    void store(check.url);
  };

  const upload = () =>
    run("upload", "picking", async () => {
      const input = inputRef.current;
      if (!input || !account) return undefined;
      const stored = await uploadUserAvatarWith({
        pick: () => pickFile(input),
        prepare: prepareAvatarFile,
        upload: (file) => postUserAvatarWith(cfg, account.userId, file),
        stage: (stage) => alive.current && setBusy(stage === "preparing" ? "processing" : "uploading"),
        alive: () => alive.current,
      });
      // Nothing picked: nothing happened.
      return stored ?? undefined;
    });

  const enabled = !!account && busy === null;
  const chosen = account?.avatarUrl ? poolFileOf(account.avatarUrl) : null;

  return (
    <section
      ref={pageRef}
      data-testid="avatar-page"
      data-columns={columns}
      aria-busy={busy !== null}
      style={{ display: "flex", flexDirection: "column", gap: 18, padding: "24px 28px", boxSizing: "border-box", width: "100%", fontFamily: UI_FONT_FAMILY, color: c.text }}
    >
      <header style={{ display: "flex", alignItems: "center", gap: 16 }}>
        <AvatarImage
          cfg={cfg}
          source={avatarSource(account?.avatarUrl ?? null, account?.userId ?? "")}
          name={account?.username || cfg.username || ""}
          size={72}
          testId="avatar-preview"
        />
        <div style={{ display: "flex", flexDirection: "column", gap: 4, minWidth: 0 }}>
          <h1 style={{ margin: 0, fontSize: 20, fontWeight: 700 }}>{t("avatar.title")}</h1>
          <span style={{ fontSize: 13, color: c.textSecondary }}>{t("avatar.agentsUnaffected")}</span>
        </div>
      </header>

      {load.kind === "unsupported" ? (
        <p data-testid="avatar-unsupported" role="status" style={{ margin: 0, fontSize: 13, color: c.textSecondary }}>
          {t("avatar.hubUnsupported")}
        </p>
      ) : load.kind === "failed" ? (
        <div data-testid="avatar-load-failed" role="alert" style={{ display: "flex", alignItems: "center", gap: 12, fontSize: 13, color: c.failed }}>
          <span>{t("avatar.unconfirmed")}</span>
          <button type="button" data-testid="avatar-reload" style={actionStyle(true)} onClick={() => setAttempt((n) => n + 1)}>
            {t("avatar.reload")}
          </button>
        </div>
      ) : (
        <>
          <div
            role="group"
            aria-label={t("avatar.presets")}
            data-testid="avatar-grid"
            style={{ display: "grid", gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, gap: 10, maxWidth: columns === 10 ? 640 : 340 }}
          >
            {POOL_FILES.map((file, i) => {
              const selected = chosen === file;
              return (
                <button
                  key={file}
                  type="button"
                  data-testid={`avatar-preset-${String(i + 1).padStart(2, "0")}`}
                  aria-label={t("avatar.preset", { n: i + 1 })}
                  aria-pressed={selected}
                  disabled={!enabled}
                  onClick={() => void store(poolPath(file))}
                  style={{
                    aspectRatio: "1",
                    padding: 0,
                    borderRadius: "50%",
                    border: `2px solid ${selected ? c.accent : "transparent"}`,
                    outline: selected ? `2px solid color-mix(in srgb, ${c.accent} 30%, transparent)` : "none",
                    outlineOffset: 1,
                    background: "transparent",
                    cursor: enabled ? "pointer" : "default",
                    opacity: enabled || selected ? 1 : 0.6,
                    overflow: "hidden",
                  }}
                >
                  <img alt="" src={poolPath(file)} draggable={false} style={{ width: "100%", height: "100%", display: "block", borderRadius: "50%" }} />
                </button>
              );
            })}
          </div>

          <div style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 10 }}>
            <button type="button" data-testid="avatar-url-toggle" disabled={!enabled} aria-expanded={urlOpen} style={actionStyle(enabled)} onClick={() => setUrlOpen((o) => !o)}>
              {t("avatar.useUrl")}
            </button>
            <button type="button" data-testid="avatar-upload" disabled={!enabled} style={actionStyle(enabled)} onClick={() => void upload()}>
              {t("avatar.upload")}
            </button>
            <button type="button" data-testid="avatar-reset" disabled={!enabled} style={actionStyle(enabled)} onClick={() => void store(null)}>
              {t("avatar.reset")}
            </button>
            <input ref={inputRef} type="file" accept={AVATAR_ACCEPT} data-testid="avatar-file-input" hidden tabIndex={-1} />
          </div>
          <span style={{ fontSize: 12, color: c.textMuted, marginTop: -8 }}>{t("avatar.uploadHint")}</span>

          {urlOpen ? (
            <div style={{ display: "flex", flexDirection: "column", gap: 6, maxWidth: 520 }}>
              <label htmlFor="avatar-url" style={{ fontSize: 13, fontWeight: 600 }}>
                {t("avatar.urlLabel")}
              </label>
              <div style={{ display: "flex", gap: 8 }}>
                <input
                  id="avatar-url"
                  data-testid="avatar-url-input"
                  type="url"
                  inputMode="url"
                  autoComplete="off"
                  spellCheck={false}
                  value={url}
                  disabled={!enabled}
                  aria-invalid={urlProblem !== null}
                  onChange={(e) => {
                    setUrl(e.target.value);
                    setUrlProblem(null);
                  }}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") saveUrl();
                  }}
                  style={{
                    flex: 1,
                    minWidth: 0,
                    height: 34,
                    padding: "0 10px",
                    borderRadius: 8,
                    border: `1px solid ${urlProblem ? c.failed : c.border}`,
                    background: c.bg,
                    color: c.text,
                    font: "inherit",
                    fontSize: 13,
                  }}
                />
                <button type="button" data-testid="avatar-url-save" disabled={!enabled} style={actionStyle(enabled)} onClick={saveUrl}>
                  {t("avatar.saveUrl")}
                </button>
              </div>
              {urlProblem ? (
                <span data-testid="avatar-url-error" role="alert" style={{ fontSize: 12, color: c.failed }}>
                  {t(urlProblem)} · {t("avatar.urlInvalid")}
                </span>
              ) : (
                <span style={{ fontSize: 12, color: c.textMuted }}>{t("avatar.urlNote")}</span>
              )}
            </div>
          ) : null}
        </>
      )}

      <div aria-live="polite" style={{ minHeight: 18, fontSize: 13 }}>
        {busy ? (
          <span data-testid="avatar-busy" style={{ color: c.textSecondary }}>
            {t(`avatar.busy.${busy}`)}
          </span>
        ) : outcome?.kind === "saved" ? (
          <span data-testid="avatar-saved" style={{ color: c.running }}>
            {t("avatar.saved")}
          </span>
        ) : outcome?.kind === "failed" ? (
          <span data-testid="avatar-error" role="alert" style={{ color: c.failed }}>
            {t(outcome.key)}
          </span>
        ) : null}
      </div>
    </section>
  );
}

// The account's signed-in devices: this device first, then every other
// sign-in or group of sign-ins of one client, with signing out one of them
// or all the others. A Hub without the sessions list shows nothing.
import { useState, type ReactNode } from "react";
import type { LoginSession } from "#/hub/account/sessions";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { Modal } from "#/ui/Modal";
import { Button, cardStyle, Note, Notice, PageTitle, pageStyle } from "./accountStyle";
import { groupSessions, lastActivity, SESSIONS_VISIBLE_DEFAULT, whenText, type DeviceEntry, type DeviceKind } from "./devices";
import { useLoginSessions } from "./useLoginSessions";
import "./texts";

export interface DevicesPageProps {
  cfg: HubConfig;
  now?: () => number;
  // Inside a frame that draws the title (the settings window).
  embedded?: boolean;
}

type Confirm = { kind: "one"; tokenId: string; name: string } | { kind: "others"; count: number };

const KIND_GLYPH: Record<DeviceKind, string> = {
  desktop: "M3 4h14v9H3z M7 16h6 M10 13v3",
  browser: "M3 5h14v10H3z M3 8h14",
  phone: "M6 2h8v16H6z M9 15h2",
  terminal: "M3 4h14v12H3z M6 8l3 2-3 2 M10 13h4",
  unknown: "M10 3a7 7 0 1 1 0 14 7 7 0 0 1 0-14z M8 8a2 2 0 1 1 3 1.7c-.7.4-1 .8-1 1.6 M10 14v.5",
};

function KindIcon({ kind }: { kind: DeviceKind }) {
  const c = theme.colors;
  return (
    <span
      aria-hidden
      style={{
        width: 34,
        height: 34,
        flex: "none",
        borderRadius: 9,
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        background: `color-mix(in srgb, ${c.accent} 11%, ${c.card})`,
        color: c.accent,
      }}
    >
      <svg width="18" height="18" viewBox="0 0 20 20" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round">
        <path d={KIND_GLYPH[kind]} />
      </svg>
    </span>
  );
}

function Row({ kind, title, badge, detail, action, testId, indent }: { kind: DeviceKind; title: string; badge?: string; detail: string; action?: ReactNode; testId: string; indent?: boolean }) {
  const c = theme.colors;
  return (
    <div data-testid={testId} style={{ display: "flex", alignItems: "center", gap: 12, padding: indent ? "8px 0 8px 46px" : "10px 0", minHeight: 36 }}>
      {indent ? null : <KindIcon kind={kind} />}
      <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 2 }}>
        <span style={{ display: "flex", alignItems: "center", gap: 8, fontSize: indent ? 13 : 14, fontWeight: indent ? 500 : 600 }}>
          <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{title}</span>
          {badge ? (
            <span style={{ flex: "none", fontSize: 11.5, fontWeight: 600, padding: "1px 8px", borderRadius: 999, color: c.running, background: `color-mix(in srgb, ${c.running} 12%, ${c.card})` }}>
              {badge}
            </span>
          ) : null}
        </span>
        {detail ? <span style={{ fontSize: 12.5, color: c.textSecondary }}>{detail}</span> : null}
      </div>
      {action}
    </div>
  );
}

const divider = () => ({ borderTop: `1px solid ${theme.colors.border}` });

export function DevicesPage({ cfg, now = Date.now, embedded = false }: DevicesPageProps) {
  const { t } = useTranslation();
  const { view, reload, notice, busy, revokeOne, revokeOthers } = useLoginSessions(cfg);
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const [showAll, setShowAll] = useState<ReadonlySet<string>>(new Set());
  const [confirm, setConfirm] = useState<Confirm | null>(null);

  if (view.kind === "unsupported") return null;
  const c = theme.colors;
  const at = now();
  const when = (iso: string | null) => whenText(iso, at, t);
  const lastUse = (s: LoginSession) => {
    const text = when(s.lastUsedAt ?? s.createdAt);
    return text ? t("devices.lastUsed", { when: text }) : "";
  };
  const toggle = (set: ReadonlySet<string>, key: string) => {
    const next = new Set(set);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    return next;
  };
  const signOutButton = (s: LoginSession, name: string) => (
    <Button danger disabled={busy} testId={`device-revoke-${s.tokenId}`} onPress={() => setConfirm({ kind: "one", tokenId: s.tokenId, name })}>
      {t("devices.signOut")}
    </Button>
  );
  const showAllButton = (key: string, total: number) => (
    <div style={{ padding: "6px 0" }}>
      <Button testId={`devices-show-all-${key}`} onPress={() => setShowAll((s) => toggle(s, key))}>
        {t("devices.showAll", { n: total })}
      </Button>
    </div>
  );

  const renderEntry = (entry: DeviceEntry, index: number) => {
    const border = index > 0 ? divider() : {};
    if (entry.type === "current") {
      return (
        <div key={entry.session.tokenId} style={border}>
          <Row testId="devices-current" kind={entry.device.kind} title={t("devices.thisDevice")} badge={t("devices.inUse")} detail={entry.device.label} />
        </div>
      );
    }
    if (entry.type === "session") {
      return (
        <div key={entry.session.tokenId} style={border}>
          <Row
            testId={`device-entry-${entry.session.tokenId}`}
            kind={entry.device.kind}
            title={entry.device.label}
            detail={lastUse(entry.session)}
            action={signOutButton(entry.session, entry.device.label)}
          />
        </div>
      );
    }
    const isOpen = open.has(entry.key);
    const newest = entry.members.map(lastActivity).find((x) => x !== null);
    const newestText = newest === undefined ? null : whenText(new Date(newest).toISOString(), at, t);
    const members = showAll.has(entry.key) ? entry.members : entry.members.slice(0, SESSIONS_VISIBLE_DEFAULT);
    return (
      <div key={entry.key} style={border} data-testid={`device-group-${entry.key}`} data-open={isOpen}>
        <Row
          testId={`device-group-row-${entry.key}`}
          kind={entry.device.kind}
          title={entry.device.label}
          detail={[t("devices.groupCount", { n: entry.members.length }), newestText].filter(Boolean).join(" · ")}
          action={
            <button
              type="button"
              aria-expanded={isOpen}
              data-testid={`device-group-toggle-${entry.key}`}
              onClick={() => setOpen((s) => toggle(s, entry.key))}
              style={{ border: "none", background: "transparent", color: c.textSecondary, cursor: "pointer", padding: 6, display: "flex" }}
            >
              <svg width="16" height="16" viewBox="0 0 16 16" style={{ transform: isOpen ? "rotate(180deg)" : "none" }} fill="none" stroke="currentColor" strokeWidth="1.6">
                <path d="M4 6l4 4 4-4" strokeLinecap="round" strokeLinejoin="round" />
              </svg>
            </button>
          }
        />
        {isOpen ? (
          <div>
            {members.map((s) => {
              const created = when(s.createdAt);
              return (
                <Row
                  key={s.tokenId}
                  indent
                  testId={`device-entry-${s.tokenId}`}
                  kind={entry.device.kind}
                  title={created ? t("devices.signedInAt", { when: created }) : entry.device.label}
                  detail={lastUse(s)}
                  action={signOutButton(s, entry.device.label)}
                />
              );
            })}
            {members.length < entry.members.length ? showAllButton(entry.key, entry.members.length) : null}
          </div>
        ) : null}
      </div>
    );
  };

  let body: ReactNode;
  if (view.kind === "loading") {
    body = <Note testId="devices-loading">{t("devices.loading")}</Note>;
  } else if (view.kind === "error") {
    body = (
      <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <span style={{ flex: 1, fontSize: 13, color: c.failed }} data-testid="devices-error">
          {t("devices.loadFailed", { msg: view.message })}
        </span>
        <Button testId="devices-retry" onPress={reload}>
          {t("devices.retry")}
        </Button>
      </div>
    );
  } else {
    const entries = groupSessions(view.sessions, t);
    const shown = showAll.has("") ? entries : entries.slice(0, SESSIONS_VISIBLE_DEFAULT);
    const others = view.sessions.filter((s) => !s.isCurrent).length;
    body = (
      <>
        <div data-testid="devices-list">{shown.map(renderEntry)}</div>
        {shown.length < entries.length ? showAllButton("", entries.length) : null}
        {others > 0 ? (
          <div style={{ ...divider(), paddingTop: 14, display: "flex", justifyContent: "flex-end" }}>
            <Button danger disabled={busy} testId="devices-revoke-others" onPress={() => setConfirm({ kind: "others", count: others })}>
              {t("devices.signOutOthers")}
            </Button>
          </div>
        ) : null}
      </>
    );
  }

  const footer =
    view.kind === "ok" ? (
      <>
        {view.sessions.every((s) => s.isCurrent) ? <Note testId="devices-only-this">{t("devices.onlyThis")}</Note> : null}
        {view.idleTimeoutDays !== null ? <Note testId="devices-idle">{t("devices.idleNote", { n: view.idleTimeoutDays })}</Note> : null}
      </>
    ) : null;

  const confirmed = async () => {
    const asked = confirm;
    setConfirm(null);
    if (asked?.kind === "one") await revokeOne(asked.tokenId);
    else if (asked?.kind === "others") await revokeOthers();
  };

  return (
    <div data-testid="devices-page" style={pageStyle(embedded)}>
      {embedded ? null : <PageTitle>{t("devices.title")}</PageTitle>}
      {notice ? (
        <Notice tone={notice.ok ? "ok" : "error"} testId="devices-notice">
          {notice.text}
        </Notice>
      ) : null}
      <div style={{ ...cardStyle(), gap: 0, padding: "6px 16px 12px" }}>{body}</div>
      {footer}
      {confirm ? (
        <Modal label={confirm.kind === "one" ? t("devices.confirmOneTitle") : t("devices.confirmOthersTitle")} onClose={() => setConfirm(null)} testId="devices-confirm">
          <h2 style={{ margin: "0 0 8px", fontSize: 16, fontWeight: 650 }}>{confirm.kind === "one" ? t("devices.confirmOneTitle") : t("devices.confirmOthersTitle")}</h2>
          <p style={{ margin: "0 0 18px", fontSize: 13.5, lineHeight: 1.6, color: c.textSecondary }}>
            {confirm.kind === "one" ? t("devices.confirmOneBody", { name: confirm.name }) : t("devices.confirmOthersBody", { n: confirm.count })}
          </p>
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
            <Button testId="devices-confirm-cancel" onPress={() => setConfirm(null)}>
              {t("devices.cancel")}
            </Button>
            <Button primary danger testId="devices-confirm-action" onPress={() => void confirmed()}>
              {confirm.kind === "one" ? t("devices.signOut") : t("devices.confirmOthersAction", { n: confirm.count })}
            </Button>
          </div>
        </Modal>
      ) : null}
    </div>
  );
}

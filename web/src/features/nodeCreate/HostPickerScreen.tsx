// "Choose a server": the daemons of the network, read every ten seconds,
// with brand chips and a search once there are enough of them. A pick
// opens the creation screen on that host. Where a first run could not set
// up this computer's daemon, its set-up card stands above the list.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { LocalDaemonFailure } from "#/features/localHub/firstRunDaemon";
import { LocalSetupCard } from "#/features/localSetup/LocalSetupCard";
import type { HubConfig } from "#/hub/config";
import { HOST_SUPERVISORS_UPGRADE_TEXT, fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import { runtimeLabel, type HostSupervisor } from "#/hub/nodes/hostPlatform";
import { usePoll } from "#/hub/poll/usePoll";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { MONO_FONT_FAMILY } from "#/theme/fonts";
import { AdminButton, AdminCard, AdminInput, AdminMuted, AdminNotice, AdminPage } from "#/ui/adminPanel";
import {
  HOST_PICKER_TWO_LINE_BELOW_PX,
  PickGuard,
  brandChips,
  buildHostPickerRows,
  filterHostRows,
  forgetHostPicker,
  hostPickerRestoreKey,
  looksSignedOut,
  recallHostPicker,
  rememberHostPicker,
  searchOffered,
  type HostPickerRow,
} from "./hostPicker";
import { HOSTS_POLL_MS } from "./useQuickCreate";
import "./texts";

const CLI_COMMAND = "ravo daemon up my-daemon";
const COPIED_MS = 1500;

type Load = { kind: "loading" } | { kind: "upgrade" } | { kind: "error"; error: string } | { kind: "ready"; daemons: HostSupervisor[]; refreshError: string };

export interface HostPickerScreenProps {
  cfg: HubConfig;
  failure?: LocalDaemonFailure | null;
  onDaemonReady?(): void;
  onPick(daemon: HostSupervisor): void;
}

function HostRow({ row, focused, twoLine, onPick, onFocus }: { row: HostPickerRow; focused: boolean; twoLine: boolean; onPick(): void; onFocus(): void }) {
  const c = theme.colors;
  const dot = row.kind === "offline" ? c.textMuted : row.kind === "online" || row.kind === "unknown" ? c.running : c.failed;
  return (
    <button
      type="button"
      data-testid="host-picker-row"
      data-daemon={row.fullName}
      data-daemon-id={row.id}
      data-kind={row.kind}
      data-two-line={twoLine ? "1" : "0"}
      aria-disabled={!row.pickable}
      title={row.name !== row.fullName ? row.fullName : undefined}
      onClick={onPick}
      onFocus={onFocus}
      style={{
        display: "flex",
        alignItems: twoLine ? "flex-start" : "center",
        gap: 10,
        width: "100%",
        padding: "9px 12px",
        borderRadius: 8,
        border: `1px solid ${focused ? c.accent : c.border}`,
        background: "transparent",
        color: c.text,
        textAlign: "left",
        fontFamily: "inherit",
        cursor: row.pickable ? "pointer" : "default",
        opacity: row.pickable ? 1 : 0.72,
      }}
    >
      <span style={{ width: 8, height: 8, borderRadius: 4, flex: "none", marginTop: twoLine ? 5 : 0, background: dot }} />
      <span style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: twoLine ? "column" : "row", alignItems: twoLine ? "stretch" : "baseline", gap: twoLine ? 2 : 10 }}>
        <span style={{ fontSize: 13.5, fontWeight: 600, flex: "0 1 auto", minWidth: 0, maxWidth: twoLine ? "100%" : "60%", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{row.name}</span>
        <span
          data-testid="host-picker-row-status"
          title={[row.capability.label, row.capability.detail].filter(Boolean).join("\n")}
          style={{ fontSize: 12, color: c.textSecondary, flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: twoLine ? "normal" : "nowrap" }}
        >
          {row.status}
          {row.chips.ready.length > 0 || row.chips.others ? (
            <span data-testid="host-picker-row-chips" style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 4, marginTop: 4, whiteSpace: "normal" }}>
              {row.chips.ready.map((chip) => (
                <span key={chip.runtime} title={chip.title} style={{ padding: "0 7px", borderRadius: 999, border: `1px solid color-mix(in srgb, ${c.running} 45%, transparent)`, color: c.running, fontSize: 11.5, lineHeight: "18px" }}>
                  {runtimeLabel(chip.runtime)}
                </span>
              ))}
              {row.chips.others ? (
                <span title={row.chips.othersTitle} style={{ color: c.textMuted, fontSize: 11.5 }}>
                  {row.chips.others}
                </span>
              ) : null}
            </span>
          ) : null}
          {row.secretKeys ? (
            <span data-testid="host-picker-row-secrets" style={{ display: "block", color: c.textMuted, marginTop: 2 }}>
              {row.secretKeys}
            </span>
          ) : null}
        </span>
      </span>
    </button>
  );
}

function CliJoin() {
  const { t } = useTranslation();
  const c = theme.colors;
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <details data-testid="host-picker-cli" style={{ fontSize: 12.5, color: c.textSecondary }}>
      <summary style={{ cursor: "pointer" }}>{t("hostPicker.cli.title")}</summary>
      <div style={{ display: "flex", gap: 8, alignItems: "center", marginTop: 8, flexWrap: "wrap" }}>
        <code style={{ fontFamily: MONO_FONT_FAMILY, padding: "3px 8px", borderRadius: 6, border: `1px solid ${c.border}`, color: c.text }}>{CLI_COMMAND}</code>
        <AdminButton
          testId="host-picker-cli-copy"
          onPress={() =>
            void navigator.clipboard.writeText(CLI_COMMAND).then(
              () => setCopied(true),
              () => setCopied(false),
            )
          }
        >
          {copied ? t("hostPicker.copied") : t("hostPicker.copy")}
        </AdminButton>
      </div>
    </details>
  );
}

export function HostPickerScreen({ cfg, failure, onDaemonReady, onPick }: HostPickerScreenProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const restoreKey = hostPickerRestoreKey(cfg.profileId, cfg.networkId);
  const initial = useMemo(() => recallHostPicker(restoreKey), [restoreKey]);
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [refreshing, setRefreshing] = useState(false);
  const [query, setQuery] = useState(initial?.query ?? "");
  const [brand, setBrand] = useState<string | null>(initial?.brand ?? null);
  const [focused, setFocused] = useState<string | null>(initial?.focused ?? null);
  const [twoLine, setTwoLine] = useState(false);
  const listRef = useRef<HTMLDivElement | null>(null);
  const scrollRef = useRef(initial?.scrollTop ?? 0);
  const readSeq = useRef(0);
  const guard = useRef(new PickGuard());

  const read = useCallback(async (byHand = false) => {
    const seq = ++readSeq.current;
    // The ten-second reads go unseen; a press shows its own.
    if (byHand) setRefreshing(true);
    const result = await fetchHostSupervisors(cfg);
    // Only the newest read counts.
    if (seq !== readSeq.current) return;
    setRefreshing(false);
    if (result.ok) {
      setLoad({ kind: "ready", daemons: result.daemons, refreshError: "" });
      return;
    }
    if (result.error === HOST_SUPERVISORS_UPGRADE_TEXT) {
      setLoad({ kind: "upgrade" });
      return;
    }
    if (looksSignedOut(result.error)) {
      // A sign-in that no longer holds must not leave its hosts or its search behind.
      forgetHostPicker(restoreKey);
      setQuery("");
      setBrand(null);
      setLoad({ kind: "error", error: result.error });
      return;
    }
    setLoad((prev) => (prev.kind === "ready" && !result.unconfirmed ? { ...prev, refreshError: result.error } : { kind: "error", error: result.error }));
  }, [cfg, restoreKey]);
  // Another sign-in to the same Hub starts over; the screen's key covers
  // the profile, the server and the network.
  const [tokenSeen, setTokenSeen] = useState(cfg.token);
  if (tokenSeen !== cfg.token) {
    setTokenSeen(cfg.token);
    setLoad({ kind: "loading" });
  }
  const poll = useCallback(() => read(false), [read]);
  usePoll(poll, HOSTS_POLL_MS, [poll]);

  const rows = useMemo(() => buildHostPickerRows(load.kind === "ready" ? load.daemons : []), [load]);
  const chips = useMemo(() => brandChips(rows), [rows]);
  const searching = searchOffered(rows.length);
  const shown = useMemo(() => filterHostRows(rows, searching ? query : "", brand), [rows, searching, query, brand]);

  // Kept for a return to this screen while the interface runs.
  useEffect(() => {
    rememberHostPicker(restoreKey, { query, brand, focused, scrollTop: scrollRef.current });
  }, [restoreKey, query, brand, focused]);

  // The rows fold to two lines when the list is narrow, not the window.
  const hasRows = load.kind === "ready" && load.daemons.length > 0;
  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el) return;
    const measure = () => setTwoLine(el.clientWidth < HOST_PICKER_TWO_LINE_BELOW_PX);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [hasRows]);
  // A return puts the list where it was, with the host last touched focused.
  const restoredView = useRef(false);
  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el || restoredView.current) return;
    restoredView.current = true;
    if (scrollRef.current) el.scrollTop = scrollRef.current;
    const last = initial?.focused;
    if (last) el.querySelector<HTMLElement>(`[data-daemon-id="${CSS.escape(last)}"]`)?.focus({ preventScroll: true });
  }, [hasRows, initial]);

  const pick = (row: HostPickerRow) => {
    setFocused(row.id);
    if (guard.current.accept(row)) onPick(row.daemon);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    if (query) setQuery("");
    else if (brand) setBrand(null);
    else return;
    e.preventDefault();
  };
  const localFirst = isDesktopShell() && cfg.profileId === "local-workspace";
  const showSetupCard = localFirst && (!!failure || (load.kind === "ready" && load.daemons.length === 0));

  return (
    <AdminPage
      testId="host-picker"
      title={t("hostPicker.title")}
      subtitle={t("hostPicker.subtitle")}
      actions={
        <AdminButton testId="host-picker-refresh" disabled={refreshing} onPress={() => void read(true)}>
          {refreshing ? t("hostPicker.refreshing") : t("hostPicker.refresh")}
        </AdminButton>
      }
    >
      {showSetupCard ? <LocalSetupCard cfg={cfg} failure={failure} onDaemonReady={onDaemonReady} /> : null}
      <div data-testid="host-picker-state" data-state={load.kind} style={{ display: "contents" }} />
      {load.kind === "loading" ? <AdminMuted>{t("hostPicker.loading")}</AdminMuted> : null}
      {load.kind === "upgrade" ? (
        <AdminCard title={t("hostPicker.upgrade.title")} testId="host-picker-upgrade">
          <AdminMuted>{t("hostPicker.upgrade.body")}</AdminMuted>
        </AdminCard>
      ) : null}
      {load.kind === "error" ? (
        <AdminCard title={t("hostPicker.error.title")} testId="host-picker-error" extra={<AdminButton onPress={() => void read(true)}>{t("hostPicker.retry")}</AdminButton>}>
          <AdminMuted>{load.error}</AdminMuted>
        </AdminCard>
      ) : null}
      {load.kind === "ready" && load.daemons.length === 0 ? (
        <AdminCard title={t("hostPicker.empty.title")} testId="host-picker-empty">
          <AdminMuted>{localFirst ? t("hostPicker.empty.local") : t("hostPicker.empty.remote")}</AdminMuted>
          {localFirst ? null : <CliJoin />}
        </AdminCard>
      ) : null}
      {load.kind === "ready" && load.refreshError ? (
        <div style={{ display: "flex", alignItems: "center", gap: 10 }} data-testid="host-picker-refresh-failed">
          <div style={{ flex: 1 }}>
            <AdminNotice tone="warn">{t("hostPicker.refreshFailed", { error: load.refreshError })}</AdminNotice>
          </div>
          <AdminButton onPress={() => void read(true)}>{t("hostPicker.retry")}</AdminButton>
        </div>
      ) : null}
      {hasRows ? (
        <AdminCard testId="host-picker-list">
          <div onKeyDown={onKeyDown} style={{ display: "flex", flexDirection: "column", gap: 10 }}>
            {chips.length > 0 ? (
              <div role="group" data-testid="host-picker-chips" style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
                {[{ id: null as string | null, label: t("hostPicker.chip.all") }, ...chips.map((chip) => ({ id: chip.id as string | null, label: t("hostPicker.chip.brand", { brand: chip.label, n: chip.count }) }))].map((chip) => {
                  const on = brand === chip.id;
                  return (
                    <button
                      key={chip.id ?? "all"}
                      type="button"
                      aria-pressed={on}
                      data-testid={`host-picker-chip-${chip.id ?? "all"}`}
                      onClick={() => setBrand(chip.id)}
                      style={{
                        padding: "4px 11px",
                        borderRadius: 999,
                        border: `1px solid ${on ? c.accent : c.border}`,
                        background: on ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : "transparent",
                        color: on ? c.accent : c.textSecondary,
                        fontFamily: "inherit",
                        fontSize: 12.5,
                        cursor: "pointer",
                      }}
                    >
                      {chip.label}
                    </button>
                  );
                })}
              </div>
            ) : null}
            {searching ? (
              <AdminInput
                testId="host-picker-search"
                type="search"
                value={query}
                placeholder={chips.length > 0 ? t("hostPicker.search.withChips") : t("hostPicker.search.count", { n: rows.length })}
                aria-label={t("hostPicker.search.count", { n: rows.length })}
                onChange={(e) => setQuery(e.target.value)}
              />
            ) : null}
            <div
              ref={listRef}
              data-testid="host-picker-rows"
              onScroll={(e) => {
                scrollRef.current = e.currentTarget.scrollTop;
                rememberHostPicker(restoreKey, { query, brand, focused, scrollTop: scrollRef.current });
              }}
              style={{ display: "flex", flexDirection: "column", gap: 6, maxHeight: 520, overflowY: "auto" }}
            >
              {shown.map((row) => (
                <HostRow key={row.id || row.name} row={row} focused={focused === row.id} twoLine={twoLine} onPick={() => pick(row)} onFocus={() => setFocused(row.id)} />
              ))}
              {shown.length === 0 ? (
                <div data-testid="host-picker-no-match" style={{ display: "flex", alignItems: "center", gap: 10, flexWrap: "wrap", fontSize: 13, color: c.textSecondary, padding: "6px 2px" }}>
                  <span>{query.trim() ? t("hostPicker.search.none", { query: query.trim() }) : t("hostPicker.search.noneFiltered")}</span>
                  {query ? <AdminButton onPress={() => setQuery("")}>{t("hostPicker.search.clear")}</AdminButton> : null}
                  {brand ? <AdminButton onPress={() => setBrand(null)}>{t("hostPicker.filter.clear")}</AdminButton> : null}
                </div>
              ) : null}
            </div>
          </div>
        </AdminCard>
      ) : null}
    </AdminPage>
  );
}

// The settings screen: the category list beside the chosen category's rows
// (640 px and wider), or the list with each category and detail as a page of
// its own; a search over every row in both languages; the pages other
// features own, opened as details.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { fetchAuthMe } from "#/hub/account/authMe";
import { LOCAL_WORKSPACE_PROFILE_ID } from "#/hub/account/rowActions";
import { theme, themePreferenceSummary } from "#/platform/appearance/theme";
import type { HubConfig } from "#/platform/hubConfig";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { profiles } from "#/platform/profiles";
import { knownSettingsCategory, type SettingsCategoryKey } from "#/platform/windows/settingsWindow";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { useEscapeLayer } from "#/ui/escapeLayers";
import { AboutRows } from "./AboutRows";
import { AccountRows, type SettingsSessionActions } from "./AccountRows";
import { AppearanceRows } from "./AppearanceRows";
import { SETTINGS_CATEGORIES, SETTINGS_DETAIL_PARENT, type SettingsCategory, type SettingsDetail, type SettingsRow } from "./catalog";
import { activeCategoryKey, filterSettings, settingsPlatform, type SettingsFlags, type ShownCategory } from "./filter";
import { NotificationRows } from "./NotificationRows";
import { AvatarPage, ChangelogPage, ChangePasswordPage, DevicesPage } from "./pages";
import { VoiceSettings } from "#/features/voice/VoiceSettings";
import { canManageUsers } from "./rights";
import { Icon, RowView, SectionCard } from "./RowParts";
import { useLabels } from "./useLabels";
import { useWideLayout } from "./useWideLayout";
import {
  clearPendingSettingsDetail,
  closeAllSettingsPages,
  closeSettingsPage,
  openSettingsDetail,
  rememberedSettingsView,
  rememberSettingsCategory,
  rememberSettingsScroll,
  requestSettingsDetail,
  settingsBackTarget,
  subscribeSettingsView,
  takeSettingsRequest,
} from "./viewMemory";
import "./texts";

export type { SettingsSessionActions } from "./AccountRows";

export interface SettingsScreenProps {
  cfg: HubConfig;
  actions: SettingsSessionActions;
  // The place the window's address or another window asked for; each new
  // generation is applied once.
  request?: { category: string | null; detail: string | null; generation: number };
  testId?: string;
}

const VERSION = __RAVO_PROGRAM_VERSION__;

function useFlags(cfg: HubConfig): SettingsFlags {
  const [flags, setFlags] = useState<SettingsFlags>({ localHub: cfg.profileId === LOCAL_WORKSPACE_PROFILE_ID, users: false, voice: false, voiceLocal: false });
  useEffect(() => {
    let live = true;
    profiles.listHubProfiles().then(
      (l) => live && l.profiles.some((p) => p.profileId === LOCAL_WORKSPACE_PROFILE_ID) && setFlags((f) => ({ ...f, localHub: true })),
      () => undefined,
    );
    fetchAuthMe(cfg).then(
      (me) => live && setFlags((f) => ({ ...f, users: canManageUsers(me, cfg.networkId) })),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [cfg]);
  return flags;
}

function CategoryRows({
  shown,
  cfg,
  actions,
  platform,
  openDetail,
  searching,
}: {
  shown: ShownCategory;
  cfg: HubConfig;
  actions: SettingsSessionActions;
  platform: ReturnType<typeof settingsPlatform>;
  openDetail(d: SettingsDetail): void;
  searching: boolean;
}) {
  const { t, pick } = useLabels();
  const { category, rows } = shown;
  let body: ReactNode;
  switch (category.key) {
    case "account":
      body = <AccountRows rows={rows} cfg={cfg} actions={actions} openDetail={openDetail} />;
      break;
    case "appearance":
      body = <AppearanceRows rows={rows} />;
      break;
    case "notifications":
      body = <NotificationRows rows={rows} cfg={cfg} />;
      break;
    case "voice":
      body = <VoiceSettings cfg={cfg} />;
      break;
    case "about":
      body = <AboutRows rows={rows} cfg={cfg} platform={platform} openDetail={openDetail} withLinks={!searching || rows.some((r) => r.key === "version")} />;
      break;
    default:
      // Rows whose pages belong to other areas: named here, set there.
      body = rows.map((row: SettingsRow) => (
        <RowView key={row.key} testId={`settings-row-${category.key}-${row.key}`} title={pick(row.label, row.labelEn)} subtitle={t("settings.otherArea")} disabled />
      ));
  }
  return (
    <SectionCard title={searching ? pick(category.label, category.labelEn) : undefined} testId={`settings-section-${category.key}`}>
      {body}
    </SectionCard>
  );
}

function DetailPage({ detail, cfg, actions, onDone }: { detail: SettingsDetail; cfg: HubConfig; actions: SettingsSessionActions; onDone(): void }) {
  switch (detail) {
    case "changePassword":
      return <ChangePasswordPage cfg={cfg} onDone={onDone} onAccountChanged={(saved) => (saved.profileId ? actions.accountEdited(saved.profileId) : undefined)} />;
    case "loginDevices":
      return <DevicesPage cfg={cfg} onDone={onDone} />;
    case "avatar":
      return <AvatarPage cfg={cfg} onDone={onDone} />;
    case "changelog":
      return <ChangelogPage />;
    default:
      return <div data-testid={`settings-page-${detail}`} style={{ padding: "24px 4px", color: theme.colors.textMuted }}>—</div>;
  }
}

function BackButton({ label, onPress }: { label: string; onPress(): void }) {
  const c = theme.colors;
  return (
    <button
      type="button"
      data-testid="settings-back"
      onClick={onPress}
      style={{ display: "inline-flex", alignItems: "center", gap: 4, padding: "4px 10px 4px 4px", border: "none", borderRadius: 7, background: "transparent", color: c.textSecondary, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" }}
    >
      <Icon name="chevron-back" size={16} />
      {label}
    </button>
  );
}

function CategoryList({ shown, active, onChoose, cfg, wide }: { shown: readonly ShownCategory[]; active: string | null; onChoose(k: SettingsCategoryKey): void; cfg: HubConfig; wide: boolean }) {
  const { t, pick, language } = useLabels();
  useSyncExternalStore(theme.onThemePreferenceChange, theme.themePreference);
  const c = theme.colors;
  const summary = (cat: SettingsCategory): string | null => {
    if (cat.key === "account") return cfg.username ?? null;
    if (cat.key === "about") return t("settings.summaryVersion", { version: VERSION });
    if (cat.key === "appearance") return themePreferenceSummary(theme.themePreference(), theme.themeMode(), language);
    return null;
  };
  return (
    <nav aria-label={t("settings.categories")} data-testid="settings-categories" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
      {shown.map(({ category }) => {
        const selected = wide && category.key === active;
        const sub = summary(category);
        return (
          <button
            key={category.key}
            type="button"
            data-testid={`settings-cat-${category.key}`}
            aria-current={selected ? "page" : undefined}
            onClick={() => onChoose(category.key)}
            style={{
              display: "flex",
              alignItems: "center",
              gap: 10,
              padding: wide ? "8px 10px" : "12px 14px",
              border: "none",
              borderRadius: 9,
              background: selected ? `color-mix(in srgb, ${c.accent} 14%, transparent)` : wide ? "transparent" : c.card,
              marginBottom: wide ? 0 : 6,
              color: selected ? c.accent : c.text,
              fontFamily: UI_FONT_FAMILY,
              textAlign: "left",
              cursor: "pointer",
            }}
          >
            <Icon name={category.icon} size={18} />
            <span style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }}>
              <span style={{ fontSize: 14 }}>{pick(category.label, category.labelEn)}</span>
              {sub ? <span style={{ fontSize: 11, color: c.textMuted, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{sub}</span> : null}
            </span>
            {wide ? null : <Icon name="chevron-forward" size={16} color={c.textMuted} />}
          </button>
        );
      })}
    </nav>
  );
}

function SearchBox({ value, onChange }: { value: string; onChange(v: string): void }) {
  const { t } = useLabels();
  const c = theme.colors;
  return (
    <label style={{ display: "flex", alignItems: "center", gap: 8, padding: "7px 10px", borderRadius: 9, border: `1px solid ${c.border}`, background: c.card, color: c.textMuted, marginBottom: 12 }}>
      <Icon name="search" size={15} />
      <input
        data-testid="settings-search"
        type="search"
        value={value}
        placeholder={t("settings.searchPlaceholder")}
        aria-label={t("settings.searchPlaceholder")}
        onChange={(e) => onChange(e.target.value)}
        style={{ flex: 1, minWidth: 0, border: "none", outline: "none", background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}
      />
    </label>
  );
}

export function SettingsScreen({ cfg, actions, request, testId = "settings-screen" }: SettingsScreenProps) {
  const { t, pick } = useLabels();
  const wide = useWideLayout();
  const view = useSyncExternalStore(subscribeSettingsView, rememberedSettingsView);
  const [query, setQuery] = useState("");
  const flags = useFlags(cfg);
  const platform = settingsPlatform({ inShell: isDesktopShell() });
  const local = cfg.profileId === LOCAL_WORKSPACE_PROFILE_ID;

  // The window's requested place, once per generation.
  useLayoutEffect(() => {
    if (!request || !takeSettingsRequest(request.generation)) return;
    const category = knownSettingsCategory(request.category);
    if (category) rememberSettingsCategory(category);
    if (request.detail) requestSettingsDetail(request.detail);
  }, [request]);

  // A pending detail is taken by the page here; the local workspace has no
  // password page, so that detail leaves its category open instead.
  useEffect(() => {
    if (!view.pendingDetail) return;
    if (view.pendingDetail === "changePassword" && local) {
      closeAllSettingsPages();
      rememberSettingsCategory("account");
      return;
    }
    clearPendingSettingsDetail();
  }, [view.pendingDetail, local]);

  const shown = useMemo(() => filterSettings(query, flags, SETTINGS_CATEGORIES, platform), [query, flags, platform]);
  const searching = query.trim() !== "";
  const active = activeCategoryKey(shown, view.category);
  const activeShown = shown.find((s) => s.category.key === active) ?? null;
  const detail = view.detail ?? null;

  // Escape walks back: a detail first, then (in the narrow layout) the page.
  useEscapeLayer(() => {
    const target = settingsBackTarget(view.page, detail);
    if (target === "detail" || (target === "page" && !wide && !searching)) closeSettingsPage();
    else if (searching) setQuery("");
  });

  const scroller = useRef<HTMLDivElement>(null);
  const scrollKey = `${active}:${detail ?? ""}:${wide ? "w" : "n"}:${view.page ?? ""}`;
  useLayoutEffect(() => {
    scroller.current?.scrollTo?.(0, detail ? 0 : rememberedSettingsView().scrollY);
  }, [scrollKey, detail]);

  const openDetail = (d: SettingsDetail) => openSettingsDetail(d);
  const c = theme.colors;

  const body = (): ReactNode => {
    if (detail && (wide || view.page)) {
      const info = SETTINGS_DETAIL_PARENT[detail];
      return (
        <div data-testid="settings-detail" data-detail={detail}>
          <BackButton label={pick(SETTINGS_CATEGORIES.find((x) => x.key === info.parent)?.label ?? "", SETTINGS_CATEGORIES.find((x) => x.key === info.parent)?.labelEn ?? "")} onPress={closeSettingsPage} />
          <h2 style={{ margin: "8px 4px 14px", fontSize: 18 }}>{pick(info.title, info.titleEn)}</h2>
          <DetailPage detail={detail} cfg={cfg} actions={actions} onDone={closeSettingsPage} />
        </div>
      );
    }
    if (searching) {
      return (
        <div data-testid="settings-results">
          <h2 style={{ margin: "0 4px 14px", fontSize: 18 }}>{t("settings.searchResults")}</h2>
          {shown.length === 0 ? (
            <p data-testid="settings-no-match" style={{ margin: "0 4px", color: c.textMuted, fontSize: 13 }}>
              {t("settings.noMatch", { query: query.trim() })}
            </p>
          ) : (
            shown.map((s) => <CategoryRows key={s.category.key} shown={s} cfg={cfg} actions={actions} platform={platform} openDetail={openDetail} searching />)
          )}
        </div>
      );
    }
    if (!activeShown) return null;
    return (
      <div data-testid="settings-category" data-category={activeShown.category.key}>
        {!wide ? <BackButton label={t("settings.title")} onPress={closeSettingsPage} /> : null}
        <h2 style={{ margin: wide ? "0 4px 14px" : "8px 4px 14px", fontSize: 18 }}>{pick(activeShown.category.label, activeShown.category.labelEn)}</h2>
        <CategoryRows shown={activeShown} cfg={cfg} actions={actions} platform={platform} openDetail={openDetail} searching={false} />
      </div>
    );
  };

  const pane = (content: ReactNode) => (
    <div
      ref={scroller}
      data-testid="settings-pane"
      onScroll={(e) => rememberSettingsScroll(e.currentTarget.scrollTop)}
      style={{ flex: 1, minWidth: 0, minHeight: 0, overflowY: "auto", padding: wide ? "24px 28px" : "16px" }}
    >
      <div style={{ maxWidth: 720 }}>{content}</div>
    </div>
  );

  const root = { flex: 1, minWidth: 0, minHeight: 0, display: "flex", fontFamily: UI_FONT_FAMILY, color: c.text } as const;
  if (wide) {
    return (
      <div data-testid={testId} data-layout="two-pane" style={root}>
        <aside style={{ width: 232, flex: "none", padding: "20px 12px", borderRight: `1px solid ${c.border}`, overflowY: "auto" }}>
          <h1 style={{ margin: "0 6px 14px", fontSize: 20 }}>{t("settings.title")}</h1>
          <SearchBox value={query} onChange={setQuery} />
          {searching ? null : <CategoryList shown={shown} active={active} cfg={cfg} wide onChoose={(k) => rememberSettingsCategory(k)} />}
        </aside>
        {pane(body())}
      </div>
    );
  }
  const onPage = view.page !== null && !searching;
  return (
    <div data-testid={testId} data-layout="narrow" style={{ ...root, flexDirection: "column" }}>
      {onPage
        ? pane(body())
        : pane(
            <>
              <h1 style={{ margin: "4px 4px 14px", fontSize: 20 }}>{t("settings.title")}</h1>
              <SearchBox value={query} onChange={setQuery} />
              {searching ? body() : <CategoryList shown={shown} active={active} cfg={cfg} wide={false} onChoose={(k) => rememberSettingsCategory(k)} />}
            </>,
          )}
    </div>
  );
}

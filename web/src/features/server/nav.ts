// The Hub navigation of the server sidebar: its entries in order, their
// groups, and how a count reads on an entry.
import type { ScreenState } from "#/features/shell/screenState";
import "./navTexts";

export interface HubNavEntry {
  key: string;
  screen: ScreenState;
  // The tour points at the Hub resource entries by these.
  testId?: string;
}

export interface HubNavGroup {
  // Null for the leading entries that stand under no heading.
  title: string | null;
  entries: readonly HubNavEntry[];
}

export const HUB_NAV: readonly HubNavGroup[] = [
  {
    title: null,
    entries: [
      { key: "shell.hub.overview", screen: { name: "server" } },
      { key: "shell.hub.nodes", screen: { name: "serverNodes" } },
      { key: "shell.hub.create", screen: { name: "quickCreate" } },
      { key: "shell.hub.logs", screen: { name: "logs" } },
      { key: "shell.hub.usage", screen: { name: "hubUsage" } },
      { key: "shell.hub.members", screen: { name: "orgMembers" } },
    ],
  },
  {
    title: "server.nav.hubGroup",
    entries: [
      { key: "server.nav.skills", screen: { name: "hubSkills" }, testId: "server-nav-hubSkills" },
      { key: "server.nav.tokens", screen: { name: "hubTokens" }, testId: "server-nav-hubTokens" },
      { key: "server.nav.env", screen: { name: "hubEnv" }, testId: "server-nav-hubEnv" },
      { key: "server.nav.providers", screen: { name: "hubProviders" }, testId: "server-nav-hubProviders" },
      { key: "server.nav.voice", screen: { name: "hubVoice" }, testId: "server-nav-hubVoice" },
    ],
  },
  {
    title: "server.nav.domainGroup",
    entries: [{ key: "shell.hub.daemon", screen: { name: "serverDaemon" } }],
  },
];

// "99+" above 99, nothing for none.
export function navBadge(count: number | null | undefined): string | null {
  if (typeof count !== "number" || !Number.isFinite(count) || count <= 0) return null;
  return count > 99 ? "99+" : String(Math.floor(count));
}

// One window's update state over the native updater: the check (one at a
// time, shared by whoever asks), the pending handle of the last offer, the
// prompt's dismissal, and the download with its progress before the
// relaunch.
import { t } from "#/i18n/translate";
import { downloadEta } from "./describe";
import { updateSource, type SourceHosts } from "./source";
import "./texts";
import type { UpdateSource, UpdateState } from "./updateState";

export const UNSUPPORTED_PREFIX = "updater unsupported: ";
export const CHECK_TIMEOUT_MS = 20_000;

export interface FoundUpdateRecord {
  rid: number;
  currentVersion: string | null;
  version: string;
  notes: string | null;
  pubDate: string | null;
  manifest: unknown;
}

export type DownloadEventRecord =
  | { event: "Started"; data: { contentLength?: unknown } }
  | { event: "Progress"; data: { chunkLength?: unknown } }
  | { event: "Finished"; data?: unknown };

export interface UpdateStoreDeps {
  inShell(): boolean;
  check(timeoutMs: number): Promise<FoundUpdateRecord | null>;
  downloadAndInstall(rid: number, onEvent: (e: DownloadEventRecord) => void): Promise<void>;
  stopLocalHub(): Promise<unknown>;
  restart(): Promise<unknown>;
  closeResource(rid: number): Promise<unknown>;
  now(): number;
  delay(ms: number): Promise<void>;
  hosts: SourceHosts;
}

// What the prompt shows of an offer; kept while it downloads.
export interface UpdateOffer {
  version: string;
  notes: string;
  currentVersion: string | null;
  source: UpdateSource | null;
  publishedAt: string | null;
}

export interface CheckOptions {
  manual?: boolean;
  minVisibleMs?: number;
}

export const errorText = (error: unknown): string =>
  typeof error === "string" ? error : error instanceof Error ? error.message : String(error);

export function createUpdateStore(deps: UpdateStoreDeps) {
  let state: UpdateState = { kind: "idle" };
  let offer: UpdateOffer | null = null;
  let pendingRid: number | null = null;
  let running: Promise<UpdateState> | null = null;
  let lastCheckedAt: number | null = null;
  let fromManualCheck = false;
  let dismissed = false;
  let dismissedVersion: string | null = null;
  let installing = false;
  let installFailed = false;
  let revision = 0;
  const listeners = new Set<() => void>();

  const publish = (next?: UpdateState) => {
    if (next) state = next;
    revision += 1;
    for (const l of [...listeners]) l();
  };
  const markManual = () => {
    fromManualCheck = true;
    dismissed = false;
    publish();
  };
  const release = (rid: number | null) => {
    if (rid !== null) void deps.closeResource(rid).catch(() => {});
  };

  function settle(outcome: { found: FoundUpdateRecord | null } | { error: string }, manual: boolean): UpdateState {
    lastCheckedAt = deps.now();
    installFailed = false;
    if ("error" in outcome) {
      return outcome.error.startsWith(UNSUPPORTED_PREFIX) ? { kind: "unsupported" } : { kind: "error", message: outcome.error };
    }
    const found = outcome.found;
    if (!found) {
      release(pendingRid);
      pendingRid = null;
      return { kind: "up-to-date" };
    }
    if (pendingRid !== null && pendingRid !== found.rid) release(pendingRid);
    pendingRid = found.rid;
    if (manual || (dismissed && dismissedVersion !== found.version)) dismissed = false;
    const pub = found.pubDate?.trim() ? found.pubDate : null;
    offer = {
      version: found.version,
      notes: found.notes?.trim() ? found.notes : t("update.defaultNotes"),
      currentVersion: found.currentVersion ?? null,
      source: updateSource(found.manifest, deps.hosts),
      publishedAt: pub && Number.isFinite(Date.parse(pub)) ? pub : null,
    };
    return { kind: "available", ...offer };
  }

  function check({ manual = false, minVisibleMs = 700 }: CheckOptions = {}): Promise<UpdateState> {
    if (!deps.inShell()) {
      publish({ kind: "unsupported" });
      return Promise.resolve(state);
    }
    // The native updater decides that once, when it starts: a copy that
    // cannot update itself stays so while it runs, and asking again would
    // only flash "checking" over the answer.
    if (state.kind === "unsupported") return Promise.resolve(state);
    if (state.kind === "downloading") {
      if (manual) markManual();
      return Promise.resolve(state);
    }
    if (running) {
      if (manual) markManual();
      return running;
    }
    fromManualCheck = manual;
    if (manual) dismissed = false;
    const start = deps.now();
    publish({ kind: "checking" });
    running = (async () => {
      let outcome: { found: FoundUpdateRecord | null } | { error: string };
      try {
        outcome = { found: await deps.check(CHECK_TIMEOUT_MS) };
      } catch (error) {
        outcome = { error: errorText(error) };
      }
      const rest = start + minVisibleMs - deps.now();
      if (manual && rest > 0) await deps.delay(rest);
      publish(settle(outcome, manual));
      return state;
    })().finally(() => {
      running = null;
    });
    return running;
  }

  async function install(): Promise<void> {
    const rid = pendingRid;
    const shown = offer;
    if (rid === null || !shown) throw new Error(t("update.noPending"));
    dismissed = false;
    installing = true;
    installFailed = false;
    let downloaded = 0;
    let total: number | null = null;
    let startedAt = deps.now();
    const progress = () => {
      const estimate = downloadEta(downloaded, total, startedAt, deps.now());
      publish({
        kind: "downloading",
        version: shown.version,
        currentVersion: shown.currentVersion,
        source: shown.source,
        percent: total === null ? null : Math.min(100, Math.round((downloaded * 100) / total)),
        downloaded,
        total,
        ...estimate,
      });
    };
    progress();
    try {
      await deps.downloadAndInstall(rid, (e) => {
        if (e.event === "Started") {
          const length = e.data.contentLength;
          // A zero length is as unknown as none: no percentage from it.
          total = typeof length === "number" && length > 0 ? length : null;
          startedAt = deps.now();
        } else if (e.event === "Progress") {
          const chunk = e.data.chunkLength;
          if (typeof chunk === "number" && chunk > 0) downloaded += chunk;
        } else return;
        progress();
      });
      await deps.stopLocalHub().catch(() => {});
      await deps.restart();
    } catch (error) {
      installing = false;
      installFailed = true;
      publish({ kind: "error", message: errorText(error) });
      throw error instanceof Error ? error : new Error(errorText(error));
    }
  }

  function dismiss(): void {
    if (state.kind === "downloading") return;
    dismissed = true;
    dismissedVersion = offer?.version ?? null;
    publish();
  }

  return {
    check,
    install,
    dismiss,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    // Changes whenever anything the views read changes.
    revision: () => revision,
    snapshot: () => state,
    offer: () => offer,
    lastCheckedAt: () => lastCheckedAt,
    fromManualCheck: () => fromManualCheck,
    promptDismissed: () => dismissed,
    installing: () => installing,
    // The last install failed and its offer is still pending: the prompt
    // stays open with the reason, and its button tries again.
    installFailed: () => installFailed && pendingRid !== null,
    pendingRid: () => pendingRid,
  };
}

export type UpdateStore = ReturnType<typeof createUpdateStore>;

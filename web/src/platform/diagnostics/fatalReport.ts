import { redactSecrets } from "#/platform/redact";
import { pageStorage, readStored, removeStored, writeStored, type KeyValueStore } from "#/platform/storage";

export const FATAL_REPORT_KEY = "ravo.lastFatal.v1";
export const FATAL_REPORT_VERSION = 1;
export const MAX_NAME = 100;
export const MAX_MESSAGE = 500;
export const MAX_STACK = 4000;
export const MAX_COMPONENT_STACK = 2000;
export const APP_VERSION = __RAVO_PROGRAM_VERSION__;

export type FatalKind = "global" | "boundary";

export interface FatalReport {
  v: 1;
  kind: FatalKind;
  at: string;
  name: string;
  message: string;
  stack: string;
  appVersion: string;
  platform: string;
  osVersion: string;
  width: number;
  height: number;
  componentStack?: string;
  shown?: true;
}

export interface FatalContext {
  appVersion: string;
  platform: string;
  osVersion: string;
  width: number;
  height: number;
}

export function truncate(value: unknown, limit: number): string {
  const text = value === undefined || value === null ? "" : String(value);
  return text.length <= limit ? text : `${text.slice(0, limit)}…[+${text.length - limit}]`;
}

// Secrets go before the cut, so the count after "…[+" is of the redacted text.
const clean = (value: unknown, limit: number) => truncate(redactSecrets(value === undefined || value === null ? "" : String(value)), limit);

function describe(error: unknown): { name: string; message: string; stack: string } {
  try {
    if (error instanceof Error || (typeof error === "object" && error !== null && "message" in error)) {
      const e = error as { name?: unknown; message?: unknown; stack?: unknown };
      const name = typeof e.name === "string" && e.name ? e.name : "Error";
      let message: string;
      if (typeof e.message === "string") message = e.message;
      else {
        try {
          message = JSON.stringify(error) ?? String(error);
        } catch {
          message = String(error);
        }
      }
      return { name, message, stack: typeof e.stack === "string" ? e.stack : "" };
    }
    return { name: error === null ? "object" : typeof error, message: String(error), stack: "" };
  } catch {
    return { name: "Error", message: "<unreadable error>", stack: "" };
  }
}

export function buildFatalReport(error: unknown, context: FatalContext, kind: FatalKind, componentStack?: string, now: Date = new Date()): FatalReport {
  const d = describe(error);
  const report: FatalReport = {
    v: FATAL_REPORT_VERSION,
    kind,
    at: now.toISOString(),
    name: clean(d.name, MAX_NAME),
    message: clean(d.message, MAX_MESSAGE),
    stack: clean(d.stack, MAX_STACK),
    appVersion: context.appVersion,
    platform: context.platform,
    osVersion: context.osVersion,
    width: context.width,
    height: context.height,
  };
  if (kind === "boundary" && componentStack !== undefined) report.componentStack = clean(componentStack, MAX_COMPONENT_STACK);
  return report;
}

export function parseFatalReport(text: string | null): FatalReport | null {
  if (!text) return null;
  try {
    const v = JSON.parse(text) as Partial<FatalReport> | null;
    if (!v || typeof v !== "object" || v.v !== 1 || typeof v.message !== "string" || typeof v.at !== "string") return null;
    if (v.kind !== "global" && v.kind !== "boundary") return null;
    return v as FatalReport;
  } catch {
    return null;
  }
}

export function pageContext(): FatalContext {
  const w = (globalThis as { window?: Window }).window;
  return {
    appVersion: APP_VERSION,
    platform: "web",
    osVersion: "",
    width: w ? Math.round(w.innerWidth) || 0 : 0,
    height: w ? Math.round(w.innerHeight) || 0 : 0,
  };
}

export class FatalStore {
  private readonly listeners = new Set<() => void>();
  constructor(private readonly storage: () => KeyValueStore | null = pageStorage) {}

  read(): FatalReport | null {
    return parseFatalReport(this.readText());
  }

  // The stored text as it is: a stable snapshot for views.
  readText(): string | null {
    return readStored(FATAL_REPORT_KEY, this.storage());
  }

  private notify(): void {
    for (const l of [...this.listeners]) {
      try {
        l();
      } catch {
        // A failing listener never disturbs the others.
      }
    }
  }

  save(report: FatalReport): boolean {
    const ok = writeStored(FATAL_REPORT_KEY, JSON.stringify(report), this.storage());
    this.notify();
    return ok;
  }

  markShown(): void {
    const report = this.read();
    if (report && !report.shown) writeStored(FATAL_REPORT_KEY, JSON.stringify({ ...report, shown: true }), this.storage());
    this.notify();
  }

  clear(): void {
    removeStored(FATAL_REPORT_KEY, this.storage());
    this.notify();
  }

  subscribe(l: () => void): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }
}

export const fatalStore = new FatalStore();

export function recordFatal(error: unknown, kind: FatalKind, componentStack?: string, store: FatalStore = fatalStore): void {
  try {
    store.save(buildFatalReport(error, pageContext(), kind, componentStack));
  } catch {
    // Recording a crash must never cause another.
  }
}

export const fatalSummary = (report: FatalReport, limit = 80) => truncate(`${report.name}: ${report.message}`.replace(/\s+/g, " "), limit);

export function fatalDiagnosticsText(report: FatalReport): string {
  const { shown: _shown, ...rest } = report;
  void _shown;
  return (
    `[diagnostics] last fatal JS error · v${report.appVersion} · ${report.platform} ${report.osVersion} · ${report.at}\n` +
    JSON.stringify(rest, null, 2)
  );
}

export async function copyLastFatal(report: FatalReport, store: FatalStore = fatalStore): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(fatalDiagnosticsText(report));
    store.clear();
    return true;
  } catch {
    return false;
  }
}

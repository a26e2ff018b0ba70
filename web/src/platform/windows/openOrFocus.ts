import type { WebviewWindowOptions } from "#/platform/bridge";
import type { WindowHost } from "./windowHost";

export interface OpenPlan {
  label: string;
  options: WebviewWindowOptions;
  // Task, image-viewer and daemon-settings windows come back from the dock too.
  unminimize?: boolean;
  // Runs before an existing window is brought forward (a hand-over's show event).
  onExisting?: () => Promise<void>;
  // Gives up on a creation that reports neither "created" nor "error".
  createTimeoutMs?: number;
}

export type OpenResult =
  | { kind: "focused" }
  | { kind: "created" }
  | { kind: "failed"; error: string }
  | { kind: "timed-out" };

// Two fast opens of the same window both miss in the lookup; the host then
// refuses the second creation with this text, and that one focuses instead.
export const isDuplicateLabelError = (error: string, label: string): boolean =>
  error.includes(`window label \`${label}\` already exists`);

export async function focusWindow(host: WindowHost, label: string, unminimize = false): Promise<void> {
  if (unminimize) await host.unminimize(label).catch(() => {});
  await host.show(label);
  await host.setFocus(label);
}

// Open or focus: the same label never gets a second window. Host failures
// other than creation's own answer propagate; the openers turn them into
// `false` so their callers keep the in-window fallback.
export async function openOrFocusWindow(host: WindowHost, plan: OpenPlan): Promise<OpenResult> {
  const bringForward = async (): Promise<OpenResult> => {
    await plan.onExisting?.();
    await focusWindow(host, plan.label, plan.unminimize);
    return { kind: "focused" };
  };
  if (await host.exists(plan.label)) return bringForward();
  const creating = host.create(plan.label, plan.options);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const outcome =
    plan.createTimeoutMs === undefined
      ? await creating
      : await Promise.race([
          creating,
          new Promise<"timeout">((resolve) => (timer = setTimeout(() => resolve("timeout"), plan.createTimeoutMs))),
        ]);
  clearTimeout(timer);
  if (outcome === "timeout") return { kind: "timed-out" };
  if (outcome.created) return { kind: "created" };
  if (isDuplicateLabelError(outcome.error, plan.label)) return bringForward();
  return { kind: "failed", error: outcome.error };
}

// Every window address is relative to the program's own origin; the host
// refuses anything else, and nothing secret ever goes into one.
export function appAddress(query: Record<string, string | undefined>): string {
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) if (value !== undefined) params.set(key, value);
  return "/?" + params.toString();
}

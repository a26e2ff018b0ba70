import type { UpdatePromptMode } from "#/features/app/roles";

// The update state one window shows: its prompt, the settings row and the
// check row before sign-in.
export type UpdateSource = "mirror" | "github";

export type UpdateState =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "up-to-date" }
  | {
      kind: "available";
      version: string;
      notes: string;
      currentVersion: string | null;
      source: UpdateSource | null;
      publishedAt: string | null;
    }
  | {
      kind: "downloading";
      version: string;
      currentVersion: string | null;
      source: UpdateSource | null;
      percent: number | null;
      downloaded: number;
      total: number | null;
      etaSeconds: number | null;
      speedBps: number | null;
    }
  | { kind: "error"; message: string }
  | { kind: "unsupported" };

// Which window shows a prompt is the window role's call (updatePromptMode).
export function desktopPromptVisible(
  state: UpdateState,
  { mode, dismissed, fromManualCheck }: { mode: UpdatePromptMode; dismissed: boolean; fromManualCheck: boolean },
): boolean {
  if (mode === "none") return false;
  if (state.kind !== "available" && state.kind !== "downloading") return false;
  if (dismissed && state.kind !== "downloading") return false;
  return mode === "auto" || fromManualCheck;
}

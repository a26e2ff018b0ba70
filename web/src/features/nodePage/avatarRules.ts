// What the node page's avatar card sends: a preset's path in the page's own
// picture pool, a checked outside address, or null for the default.
import { validateCustomAvatarUrl, type CustomUrlProblem } from "#/features/avatar/customUrl";
import { POOL_FILES, poolPath } from "#/features/avatar/pool";

export type AvatarChoice = { kind: "preset"; file: string } | { kind: "url"; text: string } | { kind: "default" };

export type AvatarToSend = { ok: true; value: string | null } | { ok: false; problem: CustomUrlProblem | "preset" };

export function nodeAvatarToSend(choice: AvatarChoice): AvatarToSend {
  if (choice.kind === "default") return { ok: true, value: null };
  if (choice.kind === "preset") return POOL_FILES.includes(choice.file) ? { ok: true, value: poolPath(choice.file) } : { ok: false, problem: "preset" };
  const check = validateCustomAvatarUrl(choice.text);
  return check.ok ? { ok: true, value: check.url } : { ok: false, problem: check.problem };
}

// The text a stored value puts in the address field: only an outside address
// is the user's own text; a preset or the default leaves it empty.
export const urlFieldText = (stored: string | null): string => (stored && /^https?:\/\//i.test(stored) ? stored : "");

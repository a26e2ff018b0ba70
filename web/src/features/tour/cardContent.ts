// What a card shows besides its title and body.
import { HUB_STEPS, type StepKey } from "./steps";
import { ENTRY_PAGES, type PlannedStep } from "./tourPlan";

export type NetworkRole = "checking" | "owner" | "other";

// The Hub section each Hub step opens, by the screen name that shows it.
export const HUB_SECTIONS: Readonly<Record<"providers" | "tokens" | "env", readonly string[]>> = {
  providers: ["hubProviders"],
  // The key vault and the grants that hand its keys out.
  tokens: ["hubTokens", "hubEnv"],
  env: ["hubEnv"],
};

export type CardExtra =
  | { kind: "hub"; step: "providers" | "tokens" | "env"; role: NetworkRole }
  | { kind: "jump" }
  | { kind: "hint"; text: "tour.hint.open" | "tour.hint.replay" }
  | null;

export function cardExtra(steps: readonly PlannedStep[], index: number, page: string, hubAccount: boolean, role: NetworkRole): CardExtra {
  const key: StepKey | undefined = steps[index]?.key;
  if (!key) return null;
  if (HUB_STEPS.has(key) && hubAccount) return { kind: "hub", step: key as "providers" | "tokens" | "env", role };
  const keys = steps.map((s) => s.key);
  if (index === 0 && keys.includes("providers") && keys.includes("tokens")) return { kind: "jump" };
  if (ENTRY_PAGES.has(page)) return null;
  return { kind: "hint", text: page === "agents" && key === "open" ? "tour.hint.open" : "tour.hint.replay" };
}

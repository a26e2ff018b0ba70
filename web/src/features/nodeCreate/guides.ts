// The runtime guides of the creation screen: for Codex, Antigravity and
// (where the host supports it) Claude Code, where the host stands in one
// line, what to do next, and a ready-made task for an agent on that host.
import { t } from "#/i18n/translate";
import { INSTALL, LOGIN } from "./guidance";
import type { RuntimeVerdict } from "./readiness";
import "./texts";

export const GUIDE_IDS = ["codex-app-server", "antigravity-acp"] as const;

export interface GuideMeta {
  name: string;
  account: string;
  cli: string;
}

const META: Readonly<Record<string, GuideMeta>> = {
  "codex-app-server": { name: "Codex", account: "ChatGPT", cli: "Codex CLI" },
  "antigravity-acp": { name: "Antigravity", account: "Google", cli: "Antigravity CLI" },
  "claude-code-cli": { name: "Claude Code", account: "Claude", cli: "Claude Code CLI" },
};

export const guideMeta = (runtimeId: string): GuideMeta | undefined => META[runtimeId];

// Codex and Antigravity always; Claude Code only where the host supports
// it and it is not ready already.
export function guideRuntimes<V extends Pick<RuntimeVerdict, "runtime" | "supported" | "readiness">>(verdicts: readonly V[]): V[] {
  const out = GUIDE_IDS.map((id) => verdicts.find((v) => v.runtime.id === id)).filter((v): v is V => !!v);
  const claude = verdicts.find((v) => v.runtime.id === "claude-code-cli");
  if (claude && claude.supported && (claude.readiness.state !== "ready" || out.length > 0)) out.push(claude);
  return out;
}

export function guideSummary(v: Pick<RuntimeVerdict, "runtime" | "readiness" | "supported">, pending: boolean): string {
  const meta = META[v.runtime.id] ?? { name: v.runtime.label, account: "", cli: v.runtime.label };
  if (pending) return t("guide.summary.pending");
  if (!v.supported) return t("readiness.unsupported");
  const r = v.readiness;
  if (r.state === "missing_cli") return t("guide.summary.install", { cli: meta.cli });
  if (r.state === "not_logged_in") return t("guide.summary.login", { account: meta.account });
  if (r.state === "no_network") return t("guide.summary.network");
  if (r.state === "ready" && r.measured) return t("guide.summary.ready", { name: meta.name });
  if (r.cliDetected) return t("guide.summary.found");
  return t("guide.summary.unconfirmed");
}

// The command to run on the host for the next step, if there is one.
export function guideCommand(v: Pick<RuntimeVerdict, "runtime" | "readiness" | "supported">): string | undefined {
  const id = v.runtime.id;
  if (!v.supported) return undefined;
  if (v.readiness.state === "not_logged_in") return LOGIN[id]?.command;
  if (v.readiness.state === "missing_cli" || v.readiness.state === "unknown") return INSTALL[id];
  return undefined;
}

// A task the user can hand to an agent on the host: check or install the
// tool with their consent, or start the sign-in and stop at the provider's
// page. Only where there is such a step.
export function guideTask(v: Pick<RuntimeVerdict, "runtime" | "readiness" | "supported">, host: string): string | null {
  const meta = META[v.runtime.id];
  // Nothing to install or sign in where the host cannot run it at all.
  if (!meta || !v.supported) return null;
  const state = v.readiness.state;
  const command = guideCommand(v);
  if (state === "missing_cli" || (state === "unknown" && v.readiness.measured)) {
    return t("guide.task.install", { host, cli: meta.cli, command: command ?? t("guide.task.noCommand") });
  }
  if (state === "not_logged_in" && command) return t("guide.task.login", { host, name: meta.name, account: meta.account, command });
  return null;
}

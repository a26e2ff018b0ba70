// Who may install a runtime on a host through the Hub, whether Codex can be
// installed there right now (and why not), and when the host can be asked
// to measure its runtimes again rather than only read back.
import type { AuthMe } from "#/hub/account/authMe";
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { t } from "#/i18n/translate";
import type { InstallAnswer } from "./runtimeInstall";
import "./texts";

export type OperatorAuth = "loading" | "allowed" | "forbidden" | "wrong_network";

const elevated = (role: unknown): boolean => role === "owner" || role === "admin";

// `me` undefined: not loaded yet; null: who-am-I gave no answer.
export function evaluateOperatorInstallAuth(me: AuthMe | null | undefined, networkId: string | undefined): OperatorAuth {
  if (me === undefined) return "loading";
  if (me === null) return "forbidden";
  const current = typeof me.current_network === "object" && me.current_network !== null ? me.current_network.network_id : me.current_network;
  const network = networkId || (typeof current === "string" ? current : "");
  if (network && Array.isArray(me.networks)) {
    const row = me.networks.find((n) => n?.network_id === network);
    if (!row) return "wrong_network";
    if (row.member_role) return elevated(row.member_role) ? "allowed" : "forbidden";
  }
  return elevated(me.user?.role) ? "allowed" : "forbidden";
}

type Row = Record<string, unknown>;
const isRow = (v: unknown): v is Row => typeof v === "object" && v !== null && !Array.isArray(v);

export interface EligibilityInput {
  daemon: HostSupervisor | null | undefined;
  // The Codex row's readiness: "unsupported" when the host cannot run it.
  state: string;
  auth: OperatorAuth;
  // An install of this host is under way.
  installing: boolean;
}

export type Eligibility = { installable: true } | { installable: false; reason: string | null };

export function evaluateCodexInstallEligibility(input: EligibilityInput): Eligibility {
  const no = (key: string | null): Eligibility => ({ installable: false, reason: key ? t(key) : null });
  if (input.state === "unsupported") return no("install.eligibility.unsupported");
  if (input.state === "not_logged_in") return no("install.eligibility.login");
  if (input.state === "no_network") return no("install.eligibility.network");
  if (input.state !== "missing_cli" && !input.installing) return no(null);
  if (input.auth !== "allowed") return no("install.error.forbidden");
  if (input.daemon?.online !== true && !input.installing) return no("install.error.offline");
  const caps = isRow(input.daemon?.daemon_capabilities) ? input.daemon.daemon_capabilities : null;
  if (!caps || caps.runtime_install_capable !== true) return no("install.phase.upgrade");
  if (!Array.isArray(caps.installable_runtimes) || !caps.installable_runtimes.includes("codex")) return no("install.error.unsupported");
  return { installable: true };
}

export function daemonCanRecheckRoute(daemon: HostSupervisor | null | undefined, auth: OperatorAuth): boolean {
  const caps = isRow(daemon?.daemon_capabilities) ? daemon.daemon_capabilities : null;
  return auth === "allowed" && daemon?.online === true && caps?.runtime_install_capable === true;
}

// The line under "check again" once the host list was read afterwards.
// `answer` is the recheck request's, or null when only the list was read.
export function recheckNote(answer: InstallAnswer | null, daemonFound: boolean): string {
  if (answer === null) return daemonFound ? t("recheck.reportedOnly") : t("recheck.unconfirmedLater");
  if (answer.kind === "unsupported" || answer.kind === "forbidden") return t("recheck.reportedOnly");
  if (answer.kind === "unconfirmed" || answer.kind === "error") return t("recheck.unconfirmedKept");
  return daemonFound ? t("recheck.refreshed") : t("recheck.unconfirmedLater");
}

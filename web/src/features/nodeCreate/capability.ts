// How a daemon's ability to create nodes reads, with how long ago it was
// measured: the daemon measures it itself, so the age is what tells a stale
// answer from a fresh one.
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { t } from "#/i18n/translate";
import "./texts";

export function formatAge(ms: number | null | undefined): string {
  if (typeof ms !== "number" || !Number.isFinite(ms) || ms < 0) return "?";
  if (ms < 1000) return t("capability.age.ms", { n: Math.floor(ms) });
  const s = Math.floor(ms / 1000);
  if (s < 60) return t("capability.age.s", { n: s });
  const m = Math.floor(s / 60);
  if (m < 60) return t("capability.age.m", { n: m });
  const h = Math.floor(m / 60);
  if (h < 24) return t("capability.age.h", { n: h });
  return t("capability.age.d", { n: Math.floor(h / 24) });
}

function instant(v: unknown): number | null {
  if (typeof v === "number" && Number.isFinite(v) && v > 0) return v;
  if (typeof v === "string" && v.trim()) {
    const at = Date.parse(v);
    return Number.isFinite(at) ? at : null;
  }
  return null;
}

// The time since the daemon measured it: since it was last seen, plus how
// old the measurement already was then. Null when either is unknown.
export function capabilityAgeMs(d: HostSupervisor, now: number): number | null {
  const seen = instant(d.last_seen_at);
  const ago = d.create_capability_observed_ms_ago;
  if (seen === null || typeof ago !== "number" || !Number.isFinite(ago) || ago < 0) return null;
  return Math.max(0, now - seen) + ago;
}

export interface CapabilityView {
  kind: "unknown" | "ready" | "blocked";
  label: string;
  detail: string;
}

export function describeDaemonCapability(d: HostSupervisor, now: number = Date.now()): CapabilityView {
  if (typeof d.can_create_nodes !== "boolean") return { kind: "unknown", label: t("capability.unknown"), detail: t("capability.unknownDetail") };
  const age = capabilityAgeMs(d, now);
  if (d.can_create_nodes) {
    return age === null
      ? { kind: "ready", label: t("capability.ready"), detail: t("capability.ageUnknownDetail") }
      : { kind: "ready", label: t("capability.readyAged", { age: formatAge(age) }), detail: "" };
  }
  const reason = typeof d.create_nodes_blocked_reason === "string" && d.create_nodes_blocked_reason.trim() ? d.create_nodes_blocked_reason.trim() : "ravo_bin_unknown";
  return {
    kind: "blocked",
    label: age === null ? t("capability.blockedUnaged") : t("capability.blockedAged", { age: formatAge(age) }),
    detail: t("capability.blockedDetail", { reason }),
  };
}

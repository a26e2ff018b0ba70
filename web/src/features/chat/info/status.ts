// The tone of the agent's status dot in the info panel's header.
export type ChatInfoStatusTone = "online" | "working" | "offline";

const OFFLINE_WORDS = ["离线", "offline"];
const WORKING_WORDS = ["工作中", "处理中", "working", "processing"];

export function resolveChatInfoStatusTone(s: { busy: boolean; status?: string | null; subtitle?: string | null }): ChatInfoStatusTone {
  if (s.busy) return "working";
  const status = (s.status ?? "").trim().toLowerCase();
  if (status) {
    if (status === "offline") return "offline";
    if (status === "working" || status === "running") return "working";
    return "online";
  }
  const subtitle = (s.subtitle ?? "").trim().toLowerCase();
  if (OFFLINE_WORDS.some((w) => subtitle.includes(w))) return "offline";
  if (WORKING_WORDS.some((w) => subtitle.includes(w))) return "working";
  return "online";
}

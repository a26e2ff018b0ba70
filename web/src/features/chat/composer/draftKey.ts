export type DraftTarget = { kind: "node"; alias: string } | { kind: "dm"; userId: string } | { kind: "group"; groupId: string };

export interface DraftScope {
  serverUrl: string;
  userName?: string | null;
  profileId?: string | null;
  networkId?: string | null;
}

const targetText = (t: DraftTarget): string => (t.kind === "node" ? "node:" + t.alias : t.kind === "dm" ? "dm:" + t.userId : "group:" + t.groupId);

// One draft per server, account, network and conversation, so a draft typed
// for one account never shows for another.
export function draftKey(scope: DraftScope, target: DraftTarget): string {
  const server = scope.serverUrl.trim().replace(/\/+$/, "").toLowerCase();
  const user = (scope.userName ?? "").trim() || "profile:" + (scope.profileId ?? "");
  return ["v1", server, user, scope.networkId ?? "", targetText(target)].map((part, i) => (i === 0 ? part : encodeURIComponent(part))).join("|");
}

import { activeDmPeer, emitGroupChat, emitHumanDm, emitMemberPresence, type HumanDmEvent } from "#/hub/channels";
import { parseGroupEvent, parseMemberPresence, type MemberPresence } from "#/hub/conversationModels";
import { isHumanDmNotice, isSystemNotice } from "#/hub/messages";
import { consumeDesktopMessageEvent, type DesktopMessageNotice } from "#/hub/streams/desktopMessage";
import type { StreamEvent } from "#/hub/streams/sse";

export const SEEN_NOTICE_IDS = 200;

// The most recent notice ids; a repeated delivery of the same notice is
// shown once.
export class SeenNoticeIds {
  private readonly ids = new Set<string>();
  private readonly order: string[] = [];

  constructor(private readonly limit = SEEN_NOTICE_IDS) {}

  // True the first time an id is offered.
  remember(id: string): boolean {
    if (this.ids.has(id)) return false;
    this.ids.add(id);
    this.order.push(id);
    while (this.order.length > this.limit) this.ids.delete(this.order.shift()!);
    return true;
  }
}

// The parts of the interface the user stream feeds; those not built yet
// default to doing nothing.
export interface UserStreamSinks {
  decisions: { onEvent(event: StreamEvent): void; onDisconnected(): void };
  publishPresence(presence: MemberPresence): void;
  // Returns true when the event was a group event and has been published.
  publishGroupEvent(event: StreamEvent): boolean;
  refreshNotifications(): void;
  // `event` is the stream's own record, which names the sender by user id.
  publishDirectMessage(event: HumanDmEvent, notice: DesktopMessageNotice): void;
  // The person whose direct conversation is open (a user id, or a user name
  // where the conversation has no id), if any.
  openDirectPeer(): string | null;
  publishSystemNotice(notice: DesktopMessageNotice): void;
  acknowledge(notice: DesktopMessageNotice, action: "shown" | "opened"): void;
  showToast(notice: DesktopMessageNotice): void;
}

export const noUserStreamSinks: UserStreamSinks = {
  decisions: { onEvent: () => {}, onDisconnected: () => {} },
  publishPresence: () => {},
  publishGroupEvent: () => false,
  refreshNotifications: () => {},
  publishDirectMessage: () => {},
  openDirectPeer: () => null,
  publishSystemNotice: () => {},
  acknowledge: () => {},
  showToast: () => {},
};

// The page's channels for what they carry; a screen that lists groups,
// people or a conversation hears the stream through them.
export const channelSinks: Pick<UserStreamSinks, "publishPresence" | "publishGroupEvent" | "publishDirectMessage" | "openDirectPeer"> = {
  publishPresence: emitMemberPresence,
  publishGroupEvent: (event) => {
    const group = parseGroupEvent(event);
    if (!group) return false;
    emitGroupChat(group);
    return true;
  },
  publishDirectMessage: (event) => emitHumanDm(event),
  openDirectPeer: activeDmPeer,
};

const textOf = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

const guarded = (run: () => void) => {
  try {
    run();
  } catch {
    // A failing consumer must not stop the stream's other consumers.
  }
};

export function routeUserEvent(event: StreamEvent, account: { networkId?: string; userId?: string }, seen: SeenNoticeIds, sinks: UserStreamSinks): void {
  guarded(() => sinks.decisions.onEvent(event));
  const presence = parseMemberPresence(event);
  if (presence) {
    guarded(() => sinks.publishPresence(presence));
    return;
  }
  let group = false;
  guarded(() => {
    group = sinks.publishGroupEvent(event);
  });
  if (group) return;
  const outcome = consumeDesktopMessageEvent(event, account);
  if (outcome.status !== "present") return;
  const notice = outcome.notice;
  if (!seen.remember(notice.messageId)) return;
  guarded(() => sinks.refreshNotifications());
  if (isHumanDmNotice(notice)) {
    guarded(() => sinks.publishDirectMessage({ ...event }, notice));
    const peer = sinks.openDirectPeer();
    if (peer !== null && (peer === textOf(event.from_user_id) || peer === notice.from)) return;
  } else if (isSystemNotice({ kind: notice.kind, from: notice.from ?? undefined })) {
    guarded(() => sinks.publishSystemNotice(notice));
  }
  guarded(() => sinks.acknowledge(notice, "shown"));
  guarded(() => sinks.showToast(notice));
}

// The conversation list as the desktop sidebar holds it, beside an empty
// pane and fed by the unread feed as in a signed-in window, for the browser
// tests.
import { useState } from "react";
import { ConversationList } from "#/features/chat/conversations/ConversationList";
import { SIDEBAR_WIDTH } from "#/features/shell/sidebar";
import type { HubConfig } from "#/hub/config";
import { theme } from "#/platform/appearance/theme";
import { useUnreadFeed } from "#/features/unread/useUnreadFeed";

export function ConversationListHost({ cfg }: { cfg: HubConfig }) {
  const c = theme.colors;
  const [active, setActive] = useState<string | undefined>();
  const [opened, setOpened] = useState("");
  // The counts come from the feed the signed-in window runs.
  useUnreadFeed(cfg, cfg.username ?? "");
  return (
    <div data-testid="conversation-list-host" style={{ flex: 1, minHeight: 0, display: "flex", background: c.bg }}>
      <aside style={{ width: SIDEBAR_WIDTH, flex: "none", display: "flex", flexDirection: "column", borderRight: `1px solid ${c.border}`, background: `color-mix(in srgb, ${c.card} 35%, ${c.bg})` }}>
        <ConversationList cfg={cfg} activeAlias={active} onOpen={setActive} onOpenDetail={setOpened} />
      </aside>
      <div data-testid="conversation-host-pane" data-detail={opened} style={{ flex: 1 }} />
    </div>
  );
}

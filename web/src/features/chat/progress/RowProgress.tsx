// What a row shows besides its bubbles: the queue receipt of an own waiting
// message and the provider error card of a failed reply.
import { useState } from "react";
import type { HubConfig } from "#/hub/config";
import type { QueueOutcome } from "#/hub/tasks";
import { theme } from "#/platform/appearance/theme";
import type { ScreenState } from "#/features/shell/screenState";
import type { ChatRow } from "../model/chatRow";
import { resolveSender } from "../model/sender";
import { detectChatItemProviderError } from "./providerError";
import { ProviderErrorCard } from "./ProviderErrorCard";
import { QueueNotice, QueueResult } from "./QueueNotice";
import { readQueueReceipt } from "./queueReceipt";

export function RowProgress({ cfg, row, userName, onChanged, onNavigate }: { cfg: HubConfig; row: ChatRow; userName: string; onChanged(): void; onNavigate?(next: ScreenState): void }) {
  const own = resolveSender(row, userName).kind === "me" && !row._localId;
  const receipt = own ? readQueueReceipt(row) : null;
  const card = detectChatItemProviderError(row);
  const [result, setResult] = useState<QueueOutcome | null>(null);
  if (!receipt && !card && !result) return null;
  const c = theme.colors;
  return (
    <>
      {receipt ? <QueueNotice cfg={cfg} row={row} onChanged={onChanged} result={result} onResult={setResult} /> : null}
      {!receipt && result ? (
        <div data-testid="chat-queue-notice" style={{ alignSelf: "flex-end", padding: "6px 12px", borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, fontSize: 12.5 }}>
          <QueueResult result={result} />
        </div>
      ) : null}
      {card ? (
        <ProviderErrorCard
          card={card}
          onOpenProviders={onNavigate ? () => onNavigate({ name: "hubProviders" }) : undefined}
          onOpenNode={onNavigate && row.to_name ? () => onNavigate({ name: "nodeDetail", alias: String(row.to_name) }) : undefined}
        />
      ) : null}
    </>
  );
}

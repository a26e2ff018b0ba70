// What a row shows besides its bubbles: the queue receipt of an own waiting
// message and the provider error card of a failed reply.
import type { HubConfig } from "#/hub/config";
import type { ChatRow } from "../model/chatRow";
import { resolveSender } from "../model/sender";
import { detectChatItemProviderError } from "./providerError";
import { ProviderErrorCard } from "./ProviderErrorCard";
import { QueueNotice } from "./QueueNotice";
import { readQueueReceipt } from "./queueReceipt";

export function RowProgress({ cfg, row, userName, onChanged }: { cfg: HubConfig; row: ChatRow; userName: string; onChanged(): void }) {
  const own = resolveSender(row, userName).kind === "me" && !row._localId;
  const receipt = own ? readQueueReceipt(row) : null;
  const card = detectChatItemProviderError(row);
  if (!receipt && !card) return null;
  return (
    <>
      {receipt ? <QueueNotice cfg={cfg} row={row} onChanged={onChanged} /> : null}
      {card ? <ProviderErrorCard card={card} /> : null}
    </>
  );
}

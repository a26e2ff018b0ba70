// Moving a waiting message to another idle node of the network: the list
// (five a page, searchable when longer), then one confirmation. The move
// itself is the notice's single-flight action.
import { useEffect, useState, type CSSProperties } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchScopedStatus } from "#/hub/status";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { ChatRow } from "../model/chatRow";
import { idleRecipients, transferPage, type IdleRecipient, type IdleRecipients } from "./idleRecipients";

type Load = { kind: "loading" } | { kind: "failed" } | { kind: "ready"; list: IdleRecipients };

export function TransferPicker({ cfg, row, busy, button, onMove, onBack }: { cfg: HubConfig; row: ChatRow; busy: boolean; button(primary: boolean): CSSProperties; onMove(nodeId: string): void; onBack(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [query, setQuery] = useState("");
  const [page, setPage] = useState(0);
  const [chosen, setChosen] = useState<IdleRecipient | null>(null);
  const network = cfg.networkId ?? "";
  useEffect(() => {
    let alive = true;
    fetchScopedStatus(cfg, { includeNodeId: true }).then(
      (body) => alive && setLoad({ kind: "ready", list: idleRecipients(body.sessions ?? [], network, row) }),
      () => alive && setLoad({ kind: "failed" }),
    );
    return () => {
      alive = false;
    };
    // One list per opening; the row's later reads do not reload it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cfg, network]);

  const back = (
    <button type="button" disabled={busy} style={button(false)} onClick={chosen ? () => setChosen(null) : onBack}>
      {t("chat.queue.back")}
    </button>
  );
  const note = (key: string) => (
    <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
      <span style={{ color: c.textSecondary }}>{t(key)}</span>
      {back}
    </div>
  );
  if (load.kind === "loading") return <div data-testid="chat-transfer" style={{ color: c.textSecondary }}>{t("chat.queue.loading")}</div>;
  if (load.kind === "failed") return <div data-testid="chat-transfer">{note("chat.queue.fetchFailed")}</div>;
  if (!load.list.nodes.length) return <div data-testid="chat-transfer">{note(load.list.missingIds ? "chat.queue.missingIds" : "chat.queue.none")}</div>;

  if (chosen)
    return (
      <div data-testid="chat-transfer" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
        <strong>{t("chat.queue.sendTo", { name: chosen.alias })}</strong>
        <span style={{ color: c.textSecondary }}>{t("chat.queue.moveScope")}</span>
        <div style={{ display: "flex", gap: 8 }}>
          <button type="button" data-testid="chat-transfer-confirm" disabled={busy} style={button(true)} onClick={() => onMove(chosen.nodeId)}>
            {busy ? t("chat.queue.working") : t("chat.queue.moveOnce")}
          </button>
          {back}
        </div>
      </div>
    );

  const p = transferPage(load.list.nodes, query, page);
  return (
    <div data-testid="chat-transfer" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <span style={{ color: c.textSecondary }}>{t("chat.queue.choose")}</span>
      {p.searchable ? (
        <input
          data-testid="chat-transfer-search"
          value={query}
          placeholder={t("chat.queue.search")}
          onChange={(e) => {
            setQuery(e.target.value);
            setPage(0);
          }}
          style={{ border: `1px solid ${c.border}`, background: c.bg, color: c.text, borderRadius: 6, padding: "4px 8px", font: "inherit", fontSize: 12 }}
        />
      ) : null}
      <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
        {p.shown.map((n) => (
          <button key={n.nodeId} type="button" data-testid="chat-transfer-node" data-node-id={n.nodeId} style={button(false)} onClick={() => setChosen(n)}>
            {n.alias}
          </button>
        ))}
      </div>
      <div style={{ display: "flex", gap: 8 }}>
        {p.hasPrevious ? (
          <button type="button" style={button(false)} onClick={() => setPage(p.page - 1)}>
            {t("chat.queue.previous")}
          </button>
        ) : null}
        {p.hasMore ? (
          <button type="button" style={button(false)} onClick={() => setPage(p.page + 1)}>
            {t("chat.queue.more")}
          </button>
        ) : null}
        {back}
      </div>
    </div>
  );
}

// A failed reply that is a model provider's refusal: which kind, what to
// check, and the full error behind a toggle.
import { useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { ProviderErrorCard as Card } from "./providerError";

// The ways out lead to where the fault is mended: the Hub's providers for a
// key, a quota or a provider, the node's page for its model and settings
// (the chat has no model picker of its own).
export function ProviderErrorCard({ card, onOpenProviders, onOpenNode }: { card: Card; onOpenProviders?(): void; onOpenNode?(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  const link = { border: "none", background: "transparent", color: c.accent, font: "inherit", fontSize: 12, cursor: "pointer", padding: 0 } as const;
  return (
    <div
      data-testid="chat-provider-error"
      data-kind={card.kind}
      style={{ alignSelf: "flex-start", marginLeft: 36, maxWidth: 460, boxSizing: "border-box", padding: "10px 12px", borderRadius: 10, border: `1px solid color-mix(in srgb, ${c.failed} 35%, ${c.border})`, background: `color-mix(in srgb, ${c.failed} 6%, ${c.card})`, color: c.text, fontSize: 13, display: "flex", flexDirection: "column", gap: 6 }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, fontWeight: 600 }}>
        <svg width="15" height="15" viewBox="0 0 24 24" fill="none" stroke={c.failed} strokeWidth="2" strokeLinecap="round" aria-hidden>
          <path d="M12 3 2.5 20h19L12 3z" />
          <path d="M12 10v4.5M12 17.5v.01" />
        </svg>
        {t(card.titleKey)}
      </div>
      <div style={{ color: c.textSecondary, fontSize: 12.5 }}>{t(card.hintKey)}</div>
      <div style={{ display: "flex", gap: 14, flexWrap: "wrap" }}>
        {onOpenProviders ? (
          <button type="button" data-testid="chat-provider-error-providers" style={link} onClick={onOpenProviders}>
            {t("chat.providerError.openGlobal")}
          </button>
        ) : null}
        {onOpenNode ? (
          <button type="button" data-testid="chat-provider-error-node" style={link} onClick={onOpenNode}>
            {t("chat.providerError.openNode")}
          </button>
        ) : null}
        <button type="button" data-testid="chat-provider-error-toggle" style={{ ...link, color: c.textMuted }} onClick={() => setOpen((v) => !v)}>
          {t(open ? "chat.peer.lessReports" : "chat.peer.more")}
        </button>
      </div>
      {open ? <pre style={{ margin: 0, whiteSpace: "pre-wrap", wordBreak: "break-word", fontSize: 11.5, color: c.textSecondary, maxHeight: 160, overflow: "auto" }}>{card.text}</pre> : null}
    </div>
  );
}

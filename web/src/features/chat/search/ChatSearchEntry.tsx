// The header's way into the conversation's search; the view itself loads
// on first use.
import { lazy, Suspense, useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { ChatSearchViewProps } from "./ChatSearchView";
import "../texts/register";

const ChatSearchView = lazy(() => import("./ChatSearchView"));

// Opened from the header's button or, through `open`, from elsewhere on the
// screen (the info panel).
export function ChatSearchEntry({ open: shown, onOpenChange, ...props }: Omit<ChatSearchViewProps, "onClose" | "tab"> & { open?: boolean; onOpenChange?(open: boolean): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [own, setOwn] = useState(false);
  const open = shown ?? own;
  const setOpen = (next: boolean | ((was: boolean) => boolean)) => {
    const value = typeof next === "function" ? next(open) : next;
    setOwn(value);
    onOpenChange?.(value);
  };
  return (
    <>
      <button
        type="button"
        data-testid="chat-search-open"
        aria-pressed={open}
        onClick={() => setOpen((v) => !v)}
        style={{ border: `1px solid ${open ? c.accent : c.border}`, background: "transparent", color: open ? c.accent : c.textSecondary, borderRadius: 7, padding: "3px 10px", fontSize: 12, fontWeight: 500, cursor: "pointer", fontFamily: UI_FONT_FAMILY }}
      >
        {t("chat.info.searchFiles")}
      </button>
      {open ? (
        <Suspense fallback={null}>
          <ChatSearchView {...props} onClose={() => setOpen(false)} />
        </Suspense>
      ) : null}
    </>
  );
}

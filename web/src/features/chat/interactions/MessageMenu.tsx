// The message menu at the pointer, kept inside the window.
import { useEffect } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { anchorRowMenu } from "../flags/rowMenu";
import type { MessageMenuKey } from "./menu";
import "./texts";

const ITEM_HEIGHT = 32;
const WIDTH = 168;

export function MessageMenu({ groups, x, y, onPick, onClose }: { groups: MessageMenuKey[][]; x: number; y: number; onPick(key: MessageMenuKey): void; onClose(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  useEffect(() => {
    const key = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    const away = () => onClose();
    document.addEventListener("keydown", key, true);
    window.addEventListener("blur", away);
    return () => {
      document.removeEventListener("keydown", key, true);
      window.removeEventListener("blur", away);
    };
  }, [onClose]);
  const count = groups.reduce((n, g) => n + g.length, 0);
  const height = count * ITEM_HEIGHT + (groups.length - 1) * 9 + 8;
  const { left, top } = anchorRowMenu({ x, y, menuWidth: WIDTH, menuHeight: height, viewportWidth: window.innerWidth, viewportHeight: window.innerHeight });
  return (
    <>
      <div data-testid="message-menu-backdrop" onClick={onClose} onContextMenu={(e) => (e.preventDefault(), onClose())} style={{ position: "fixed", inset: 0, zIndex: 40 }} />
      <div role="menu" data-testid="message-menu" style={{ position: "fixed", left, top, width: WIDTH, zIndex: 41, padding: 4, borderRadius: 10, background: c.card, border: `1px solid ${c.border}`, boxShadow: "0 8px 28px rgba(0,0,0,0.16)", fontFamily: UI_FONT_FAMILY }}>
        {groups.map((group, gi) => (
          <div key={gi} style={gi ? { borderTop: `1px solid ${c.border}`, marginTop: 4, paddingTop: 4 } : undefined}>
            {group.map((key) => (
              <button
                key={key}
                type="button"
                role="menuitem"
                data-testid={`message-menu-${key}`}
                onClick={() => onPick(key)}
                style={{ display: "block", width: "100%", height: ITEM_HEIGHT, textAlign: "left", padding: "0 10px", border: "none", borderRadius: 6, background: "transparent", color: key === "delete" ? c.failed : c.text, fontSize: 13, cursor: "pointer", fontFamily: UI_FONT_FAMILY }}
              >
                {t("chat.menu." + key)}
              </button>
            ))}
          </div>
        ))}
      </div>
    </>
  );
}

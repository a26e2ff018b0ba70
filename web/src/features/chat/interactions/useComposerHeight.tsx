// The composer's height as the user drags its top edge: clamped to the
// window, remembered in whole pixels, shared by every conversation.
import { useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode, type RefObject } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { readStored, writeStored } from "#/platform/storage";
import { clampComposerHeight, COMPOSER_HEIGHT_KEY, readComposerHeight } from "./rail";
import "./texts";

const KEY_STEP = 16;
const windowHeight = () => (typeof window === "undefined" ? undefined : window.innerHeight || undefined);

// Null until the user has dragged once: the composer keeps its own height.
function storedHeight(): number | null {
  const raw = readStored(COMPOSER_HEIGHT_KEY);
  return raw === null ? null : clampComposerHeight(readComposerHeight(raw), windowHeight());
}

export function useComposerHeight(measured: RefObject<HTMLElement | null>): { height: number | null; handle: ReactNode } {
  const { t } = useTranslation();
  const c = theme.colors;
  const [height, setHeight] = useState<number | null>(storedHeight);
  const drag = useRef<{ y: number; from: number; pointer: number } | null>(null);

  const current = () => height ?? measured.current?.getBoundingClientRect().height ?? 0;
  const change = (px: number, save: boolean) => {
    const next = Math.round(clampComposerHeight(px, windowHeight()));
    setHeight(next);
    if (save) writeStored(COMPOSER_HEIGHT_KEY, String(next));
  };

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { y: e.clientY, from: current(), pointer: e.pointerId };
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (d && d.pointer === e.pointerId) change(d.from + d.y - e.clientY, false);
  };
  const onPointerEnd = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointer !== e.pointerId) return;
    drag.current = null;
    change(d.from + d.y - e.clientY, true);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    e.preventDefault();
    change(current() + (e.key === "ArrowUp" ? KEY_STEP : -KEY_STEP), true);
  };

  const handle = (
    <div
      role="separator"
      aria-orientation="horizontal"
      aria-label={t("chat.composer.resize")}
      aria-valuenow={height ?? undefined}
      tabIndex={0}
      data-testid="chat-composer-resize"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onKeyDown={onKeyDown}
      style={{ position: "absolute", left: 0, right: 0, top: -4, height: 8, cursor: "ns-resize", zIndex: 2, touchAction: "none", display: "flex", justifyContent: "center", alignItems: "center", outline: "none" }}
    >
      <span aria-hidden="true" style={{ width: 36, height: 3, borderRadius: 2, background: c.border }} />
    </div>
  );
  return { height, handle };
}

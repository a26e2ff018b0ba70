// The bodies of the windows whose screens come with later work: a plain,
// finished-looking card naming what the window is for.
import type { ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { centredColumn } from "#/ui/centredColumn";

export function PlaceholderBody({ testId, title, children }: { testId: string; title: string; children?: ReactNode }) {
  const c = theme.colors;
  return (
    <div
      data-testid={testId}
      style={{
        ...centredColumn,
        gap: 12,
        padding: 24,
        fontFamily: UI_FONT_FAMILY,
        color: c.text,
        background: c.bg,
        textAlign: "center",
      }}
    >
      <div style={{ fontSize: 16, fontWeight: 600 }}>{title}</div>
      {children}
    </div>
  );
}

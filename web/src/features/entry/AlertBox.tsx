import type { ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";
import { tint } from "./entryStyle";
import { AlertIcon } from "./icons";

// A failure inside an entry screen: a title line and what follows it.
export function AlertBox({ title, children, testId }: { title?: string; children?: ReactNode; testId?: string }) {
  const c = theme.colors;
  return (
    <div
      role="alert"
      data-testid={testId}
      style={{
        display: "flex",
        gap: 10,
        alignItems: "flex-start",
        padding: "10px 12px",
        borderRadius: 10,
        border: `1px solid ${tint(c.failed, 0.35)}`,
        background: tint(c.failed, 0.08),
        color: c.text,
        fontSize: 13,
        lineHeight: 1.5,
      }}
    >
      <span style={{ color: c.failed, paddingTop: 1 }}>
        <AlertIcon size={17} />
      </span>
      <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 2, overflowWrap: "anywhere" }}>
        {title && <strong style={{ fontWeight: 600, color: c.failed }}>{title}</strong>}
        {children}
      </div>
    </div>
  );
}

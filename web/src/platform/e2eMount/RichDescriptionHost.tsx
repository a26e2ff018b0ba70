// The rich description editor on its own, loaded on demand as a task
// screen will load it, with the Markdown it would save written out below.
import { lazy, Suspense, useState } from "react";
import { loadRichEditor } from "#/features/chat/rich/load";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

const Editor = lazy(() => loadRichEditor().then((m) => ({ default: m.RichDescriptionEditor })));

export function RichDescriptionHost({ value }: { value: string }) {
  const [saved, setSaved] = useState(value);
  const c = theme.colors;
  return (
    <div style={{ flex: "1 1 auto", padding: 24, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, display: "flex", flexDirection: "column", gap: 12 }}>
      <Suspense fallback={<div data-testid="rich-loading" />}>
        <Editor value={value} onChange={setSaved} />
      </Suspense>
      <pre data-testid="rich-saved" style={{ margin: 0, whiteSpace: "pre-wrap" }}>
        {saved}
      </pre>
    </div>
  );
}

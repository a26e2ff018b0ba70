// The image annotator over a draft image: marks in image fractions on an
// SVG over the <img>, pointer capture on the stage, and "Done" rendering
// the result at the image's natural size.
import { useEffect, useReducer, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import {
  ANNOTATOR_COLORS,
  ANNOTATOR_TOOLS,
  STROKE_SIZES,
  annotatorKeyAction,
  beginStroke,
  buildAnnotatedFilename,
  clearMarks,
  commitStroke,
  createAnnotatorState,
  dragCrop,
  hasEdits,
  isFullCrop,
  moveStroke,
  redo,
  setColor,
  setCrop,
  setStrokeSize,
  setTool,
  strokePixels,
  undo,
  type AnnotatorState,
  type Crop,
  type CropHandle,
  type Point,
  type Stroke,
  type StrokeSize,
  type Tool,
} from "./model";
import { renderAnnotated } from "./render";
import { useObjectUrl } from "../attachments/useObjectUrl";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import "../texts/register";

type Action =
  | { type: "tool"; tool: Tool }
  | { type: "color"; color: string }
  | { type: "size"; size: StrokeSize }
  | { type: "begin" | "move"; at: Point }
  | { type: "commit" | "undo" | "redo" | "clear" }
  | { type: "crop"; crop: Crop };

function reducer(s: AnnotatorState, a: Action): AnnotatorState {
  switch (a.type) {
    case "tool":
      return setTool(s, a.tool);
    case "color":
      return setColor(s, a.color);
    case "size":
      return setStrokeSize(s, a.size);
    case "begin":
      return beginStroke(s, a.at);
    case "move":
      return moveStroke(s, a.at);
    case "commit":
      return commitStroke(s);
    case "undo":
      return undo(s);
    case "redo":
      return redo(s);
    case "clear":
      return clearMarks(s);
    case "crop":
      return setCrop(s, a.crop);
  }
}

const COLOR_KEYS: Record<string, string> = { "#EF4444": "red", "#F59E0B": "amber", "#22C55E": "green", "#3B82F6": "blue", "#FFFFFF": "white" };

function StrokeShape({ s, w, h }: { s: Stroke; w: number; h: number }) {
  const px = strokePixels(s.size, w, h);
  const pts = s.points.map((p) => [p.x * w, p.y * h] as const);
  if (s.tool === "pen" || s.tool === "mosaic") {
    const d = pts.map(([x, y], i) => `${i ? "L" : "M"}${x} ${y}`).join(" ") + (pts.length === 1 ? ` l0.01 0` : "");
    return s.tool === "pen" ? (
      <path d={d} fill="none" stroke={s.color} strokeWidth={px.line} strokeLinecap="round" strokeLinejoin="round" />
    ) : (
      <path d={d} fill="none" stroke="rgba(55,65,81,0.82)" strokeWidth={px.brush} strokeLinecap="round" strokeLinejoin="round" />
    );
  }
  if (pts.length < 2) return null;
  const [[x1, y1], [x2, y2]] = pts;
  if (s.tool === "rect") return <rect x={Math.min(x1, x2)} y={Math.min(y1, y2)} width={Math.abs(x2 - x1)} height={Math.abs(y2 - y1)} fill="none" stroke={s.color} strokeWidth={px.line} strokeLinejoin="round" />;
  if (s.tool === "ellipse") return <ellipse cx={(x1 + x2) / 2} cy={(y1 + y2) / 2} rx={Math.abs(x2 - x1) / 2} ry={Math.abs(y2 - y1) / 2} fill="none" stroke={s.color} strokeWidth={px.line} />;
  const angle = Math.atan2(y2 - y1, x2 - x1);
  const len = Math.max(10, px.line * 4.5);
  const head = [
    [x2, y2],
    [x2 - len * Math.cos(angle - Math.PI / 7), y2 - len * Math.sin(angle - Math.PI / 7)],
    [x2 - len * Math.cos(angle + Math.PI / 7), y2 - len * Math.sin(angle + Math.PI / 7)],
  ];
  return (
    <g>
      <line x1={x1} y1={y1} x2={x2} y2={y2} stroke={s.color} strokeWidth={px.line} strokeLinecap="round" />
      <polygon points={head.map((p) => p.join(",")).join(" ")} fill={s.color} />
    </g>
  );
}

export default function Annotator({ file, onCancel, onDone }: { file: File; onCancel(): void; onDone(next: File | null): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [state, dispatch] = useReducer(reducer, undefined, createAnnotatorState);
  const url = useObjectUrl(file);
  const [natural, setNatural] = useState<{ w: number; h: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const img = useRef<HTMLImageElement>(null);
  const stage = useRef<HTMLDivElement>(null);
  const cropDrag = useRef<{ handle: CropHandle; start: Crop; from: Point } | null>(null);
  const [liveCrop, setLiveCrop] = useState<Crop | null>(null);


  // Fractions of the picture itself, not of the stage around it.
  const fraction = (e: { clientX: number; clientY: number }): Point => {
    const r = img.current?.getBoundingClientRect();
    if (!r || !r.width || !r.height) return { x: 0, y: 0 };
    return { x: (e.clientX - r.left) / r.width, y: (e.clientY - r.top) / r.height };
  };

  async function done() {
    if (!hasEdits(state)) return onDone(null);
    const el = img.current;
    if (!el) return;
    setBusy(true);
    try {
      const blob = await renderAnnotated(el, state);
      if (!blob) throw new Error("empty");
      onDone(new File([blob], buildAnnotatedFilename(file.name, "image/png"), { type: "image/png" }));
    } catch {
      setError(t("annotator.exportFailed"));
      setBusy(false);
    }
  }

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = annotatorKeyAction(e);
      if (!action) return;
      e.preventDefault();
      if (action === "cancel") onCancel();
      else dispatch({ type: action });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onCancel]);

  const onDown = (e: ReactPointerEvent) => {
    if (e.button !== 0 || state.tool === "crop") return;
    e.currentTarget.setPointerCapture(e.pointerId);
    dispatch({ type: "begin", at: fraction(e) });
  };
  const onMove = (e: ReactPointerEvent) => {
    const drag = cropDrag.current;
    if (drag) {
      const p = fraction(e);
      setLiveCrop(dragCrop(drag.start, drag.handle, p.x - drag.from.x, p.y - drag.from.y));
      return;
    }
    if (state.drawing) dispatch({ type: "move", at: fraction(e) });
  };
  const onUp = () => {
    if (cropDrag.current) {
      if (liveCrop) dispatch({ type: "crop", crop: liveCrop });
      cropDrag.current = null;
      setLiveCrop(null);
      return;
    }
    if (state.drawing) dispatch({ type: "commit" });
  };
  const onCropDown = (e: ReactPointerEvent<HTMLElement>) => {
    if (state.tool !== "crop") return;
    e.stopPropagation();
    const handle = (e.currentTarget.dataset.handle ?? "move") as CropHandle;
    stage.current?.setPointerCapture(e.pointerId);
    cropDrag.current = { handle, start: state.crop, from: fraction(e) };
  };

  const w = natural?.w ?? 1;
  const h = natural?.h ?? 1;
  const crop = liveCrop ?? state.crop;
  const strokes = state.drawing ? [...state.strokes, state.drawing] : state.strokes;
  const chip = (on: boolean) => ({ border: `1px solid ${on ? c.accent : c.border}`, background: on ? `color-mix(in srgb, ${c.accent} 16%, ${c.card})` : c.card, color: on ? c.text : c.textSecondary, borderRadius: 8, padding: "5px 10px", font: "inherit", fontSize: 12.5, cursor: "pointer" }) as const;
  const handleStyle = (x: number, y: number) => ({ position: "absolute", left: `${x * 100}%`, top: `${y * 100}%`, width: 14, height: 14, margin: -7, borderRadius: 3, background: "#fff", border: "2px solid #3B82F6", cursor: "nwse-resize", touchAction: "none" }) as const;

  return (
    <div role="dialog" aria-label={t("annotator.editImage")} data-testid="annotator" style={{ position: "fixed", inset: 0, zIndex: 1000, display: "flex", flexDirection: "column", background: theme.themeMode() === "dark" ? "#030712" : "#1E293B", fontFamily: UI_FONT_FAMILY }}>
      <div style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 6, padding: "10px 14px", background: c.card, borderBottom: `1px solid ${c.border}` }}>
        <strong style={{ fontSize: 14, color: c.text, marginRight: 8 }}>{t("annotator.editImage")}</strong>
        {ANNOTATOR_TOOLS.map((tool) => (
          <button key={tool} type="button" data-testid={`annotator-tool-${tool}`} aria-pressed={state.tool === tool} onClick={() => dispatch({ type: "tool", tool })} style={chip(state.tool === tool)}>
            {t(`annotator.tool.${tool}`)}
          </button>
        ))}
        <span style={{ width: 1, height: 22, background: c.border, margin: "0 4px" }} />
        {ANNOTATOR_COLORS.map((color) => (
          <button key={color} type="button" aria-label={t(`annotator.color.${COLOR_KEYS[color]}`)} aria-pressed={state.color === color} onClick={() => dispatch({ type: "color", color })} style={{ width: 22, height: 22, borderRadius: 11, background: color, border: state.color === color ? `2px solid ${c.accent}` : `1px solid ${c.border}`, boxShadow: state.color === color ? `0 0 0 2px ${c.card} inset` : "none", cursor: "pointer", padding: 0 }} />
        ))}
        <span style={{ width: 1, height: 22, background: c.border, margin: "0 4px" }} />
        {STROKE_SIZES.map((size) => (
          <button key={size} type="button" aria-pressed={state.size === size} onClick={() => dispatch({ type: "size", size })} style={chip(state.size === size)}>
            {t(`annotator.size.${size}`)}
          </button>
        ))}
        <span style={{ flex: 1 }} />
        <button type="button" onClick={() => dispatch({ type: "undo" })} disabled={!state.past.length} style={chip(false)}>
          {t("annotator.undo")}
        </button>
        <button type="button" onClick={() => dispatch({ type: "redo" })} disabled={!state.future.length} style={chip(false)}>
          {t("annotator.redo")}
        </button>
        <button type="button" onClick={() => dispatch({ type: "clear" })} disabled={!hasEdits(state)} style={chip(false)}>
          {t("annotator.clear")}
        </button>
        <button type="button" data-testid="annotator-cancel" onClick={onCancel} style={chip(false)}>
          {t("annotator.cancel")}
        </button>
        <button type="button" data-testid="annotator-done" onClick={() => void done()} disabled={busy} style={{ ...chip(true), background: c.accent, color: "#fff", border: "none", fontWeight: 600 }}>
          {t("annotator.done")}
        </button>
      </div>
      <div style={{ flex: 1, minHeight: 0, display: "flex", alignItems: "center", justifyContent: "center", padding: 24 }}>
        <div
          ref={stage}
          data-testid="annotator-stage"
          onPointerDown={onDown}
          onPointerMove={onMove}
          onPointerUp={onUp}
          onPointerCancel={onUp}
          style={{ position: "relative", touchAction: "none", cursor: state.tool === "crop" ? "default" : "crosshair", maxWidth: "100%", maxHeight: "100%", lineHeight: 0, userSelect: "none" }}
        >
          <img ref={img} src={url ?? undefined} alt={file.name} draggable={false} onLoad={(e) => setNatural({ w: e.currentTarget.naturalWidth, h: e.currentTarget.naturalHeight })} style={{ display: "block", maxWidth: "calc(100vw - 48px)", maxHeight: "calc(100vh - 140px)", borderRadius: 4 }} />
          {natural ? (
            <svg viewBox={`0 0 ${w} ${h}`} preserveAspectRatio="none" style={{ position: "absolute", inset: 0, width: "100%", height: "100%", pointerEvents: "none" }}>
              {strokes.map((s, i) => (
                <StrokeShape key={i} s={s} w={w} h={h} />
              ))}
            </svg>
          ) : null}
          {state.tool === "crop" || !isFullCrop(crop) ? (
            <div style={{ position: "absolute", inset: 0, pointerEvents: state.tool === "crop" ? "auto" : "none" }}>
              <div
                data-testid="annotator-crop"
                data-handle="move"
                onPointerDown={onCropDown}
                style={{ position: "absolute", left: `${crop.x * 100}%`, top: `${crop.y * 100}%`, width: `${crop.w * 100}%`, height: `${crop.h * 100}%`, boxShadow: "0 0 0 9999px rgba(0,0,0,0.45)", outline: "1.5px dashed #fff", cursor: state.tool === "crop" ? "move" : "default" }}
              />
              {state.tool === "crop"
                ? (["nw", "ne", "sw", "se"] as const).map((handle) => (
                    <div key={handle} data-testid={`annotator-crop-${handle}`} data-handle={handle} onPointerDown={onCropDown} style={handleStyle(crop.x + (handle.endsWith("e") ? crop.w : 0), crop.y + (handle.startsWith("s") ? crop.h : 0))} />
                  ))
                : null}
            </div>
          ) : null}
        </div>
      </div>
      <div style={{ textAlign: "center", padding: "0 0 14px", fontSize: 12.5, color: error ? "#FCA5A5" : "rgba(255,255,255,0.7)" }}>{error ?? (state.tool === "crop" ? t("annotator.cropHint") : "\u00a0")}</div>
    </div>
  );
}

// The team panorama: department discs on rings seen from a tilted camera,
// drawn on a 2D canvas (no GPU compositing needed). Drag tilts, the wheel
// zooms; a click on a member opens its drawer.
import { useEffect, useRef, useState } from "react";
import { hubTs } from "#/hub/messages";
import type { FlowEvent } from "#/hub/org/liveFlow";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { clampCamera, panoramaDiscs, PANORAMA_DEFAULT_CAMERA, STUDIO_RECENT_WINDOW_MS, type PanoramaCamera, type StudioDepartment, type StudioMember } from "./studioModel";
import { stateHue } from "./studioTheme";

export function StudioPanorama({ members, departments, events, onPick, onBackToAll }: { members: StudioMember[]; departments: StudioDepartment[]; events: FlowEvent[]; onPick(id: string): void; onBackToAll?: () => void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const canvas = useRef<HTMLCanvasElement>(null);
  const [camera, setCamera] = useState<PanoramaCamera>(PANORAMA_DEFAULT_CAMERA);
  const [only, setOnly] = useState<"all" | "working" | "fault">("all");
  const [query, setQuery] = useState("");
  const hits = useRef<{ x: number; y: number; r: number; id: string }[]>([]);
  const q = query.trim().toLowerCase();
  const visible = members.filter((m) => (only === "working" ? m.status === "working" : only === "fault" ? !!m.faultReason : true));
  const matched = q ? visible.filter((m) => `${m.displayName} ${m.alias}`.toLowerCase().includes(q)) : visible;
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60000);
    return () => clearInterval(timer);
  }, []);
  // Hub records are UTC, whatever their written form.
  const recent = events.filter((e) => {
    const ts = hubTs(e.created_at);
    const at = ts ? Date.parse(`${ts.replace(" ", "T")}Z`) : NaN;
    return Number.isFinite(at) && now - at <= STUDIO_RECENT_WINDOW_MS;
  }).length;

  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext("2d");
    if (!el || !ctx) return;
    const w = el.clientWidth;
    const h = el.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    el.width = w * ratio;
    el.height = h * ratio;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, w, h);
    const discs = panoramaDiscs(matched, departments, t("studio.ungrouped"));
    const scale = Math.min(w, h) * 0.4 * camera.zoom;
    const tilt = Math.cos(camera.pitch) * 0.5 + 0.15;
    const lift = (d: { y: number; z: number }) => d.z * scale * tilt + d.y * scale * Math.sin(camera.pitch + 0.6) * 0.6;
    // The scene is centred on its discs, whichever rings are in use.
    const mid = discs.length ? (Math.min(...discs.map(lift)) + Math.max(...discs.map(lift))) / 2 : 0;
    hits.current = [];
    for (const d of discs) {
      const cx = w / 2 + d.x * scale;
      const cy = h / 2 + lift(d) - mid;
      const r = d.radius * scale;
      ctx.beginPath();
      ctx.ellipse(cx, cy, r, r * tilt, 0, 0, Math.PI * 2);
      ctx.fillStyle = d.primary ? "rgba(99,132,255,0.16)" : "rgba(120,130,150,0.12)";
      ctx.fill();
      ctx.strokeStyle = c.border;
      ctx.stroke();
      ctx.fillStyle = c.textSecondary;
      ctx.font = `600 12px ${UI_FONT_FAMILY}`;
      ctx.textAlign = "center";
      ctx.fillText(d.name, cx, cy - r * tilt - 6);
      d.members.forEach((m, i) => {
        const a = (i / Math.max(1, d.members.length)) * Math.PI * 2;
        const mx = cx + Math.cos(a) * r * 0.68 * (d.members.length > 1 ? 1 : 0);
        const my = cy + Math.sin(a) * r * 0.68 * tilt * (d.members.length > 1 ? 1 : 0);
        ctx.beginPath();
        ctx.arc(mx, my, 8, 0, Math.PI * 2);
        ctx.fillStyle = stateHue(m.status);
        ctx.fill();
        ctx.fillStyle = c.text;
        ctx.font = `500 11px ${UI_FONT_FAMILY}`;
        ctx.fillText(Array.from(m.displayName).slice(0, 6).join(""), mx, my + 21);
        hits.current.push({ x: mx, y: my, r: 10, id: m.nodeId });
      });
    }
  }, [matched, departments, camera, c, t]);

  const onClick = (e: React.MouseEvent<HTMLCanvasElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const x = e.clientX - box.left;
    const y = e.clientY - box.top;
    const hit = hits.current.find((p) => Math.hypot(p.x - x, p.y - y) <= p.r);
    if (hit) onPick(hit.id);
  };
  const drag = useRef<{ y: number; pitch: number } | null>(null);
  return (
    <div data-testid="studio-panorama" style={{ display: "flex", flexDirection: "column", gap: 8, minHeight: 420 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12.5 }}>
        <span style={{ color: c.textSecondary }}>{t("studio.v4.window")}</span>
        <span style={{ color: c.textMuted }}>{t("studio.eventCount", { count: recent })}</span>
        <span style={{ flex: 1 }} />
        {(["all", "working", "fault"] as const).map((k) => (
          <button key={k} type="button" aria-pressed={only === k} onClick={() => setOnly(k)} style={{ padding: "3px 10px", borderRadius: 999, border: `1px solid ${only === k ? c.accent : c.border}`, background: "transparent", color: only === k ? c.accent : c.textSecondary, fontSize: 12, fontFamily: "inherit", cursor: "pointer" }}>
            {t(`studio.v4.filter${k === "all" ? "All" : k === "working" ? "Working" : "Fault"}`)}
          </button>
        ))}
        <input value={query} onChange={(e) => setQuery(e.target.value)} placeholder={t("studio.v4.search")} style={{ width: 140, padding: "4px 8px", borderRadius: 6, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: "inherit", fontSize: 12 }} />
        {onBackToAll ? (
          <button type="button" data-testid="studio-panorama-all" onClick={onBackToAll} style={{ padding: "3px 10px", borderRadius: 999, border: `1px solid ${c.border}`, background: "transparent", color: c.accent, fontSize: 12, fontFamily: "inherit", cursor: "pointer" }}>
            {t("studio.v4.backAll")}
          </button>
        ) : null}
        {q ? <span data-testid="studio-panorama-hits">{matched.length ? t("studio.v4.hits", { count: matched.length }) : t("studio.v4.noMatch")}</span> : null}
      </div>
      {visible.length === 0 ? <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("studio.v4.noneVisible")}</span> : null}
      <canvas
        ref={canvas}
        aria-label={t("studio.view.panorama")}
        onClick={onClick}
        onWheel={(e) => setCamera((cam) => clampCamera({ ...cam, zoom: cam.zoom * (e.deltaY < 0 ? 1.1 : 1 / 1.1) }))}
        onPointerDown={(e) => (drag.current = { y: e.clientY, pitch: camera.pitch })}
        onPointerMove={(e) => (drag.current ? setCamera((cam) => clampCamera({ ...cam, pitch: drag.current!.pitch + (e.clientY - drag.current!.y) / 200 })) : undefined)}
        onPointerUp={() => (drag.current = null)}
        style={{ flex: 1, boxSizing: "border-box", width: "100%", minHeight: 380, borderRadius: 12, border: `1px solid ${c.border}`, background: c.card, cursor: "grab" }}
      />
    </div>
  );
}

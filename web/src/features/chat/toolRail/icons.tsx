// Line icons of the rail's tools, drawn on a 24 px grid.
import type { RailTool } from "../interactions/rail";

const PATHS: Record<RailTool, string> = {
  info: "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 11v5M12 8h.01",
  rules: "M6 3h9l3 3v15H6zM9 9h6M9 13h6M9 17h4",
  skills: "M13 2L4 14h7l-1 8 9-12h-7z",
  files: "M3 6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z",
  tasks: "M9 6h11M9 12h11M9 18h11M4 6l1 1 2-2M4 12l1 1 2-2M4 18l1 1 2-2",
  schedules: "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 7v5l3 2",
  logs: "M4 5h16M4 10h16M4 15h10M4 20h7",
};

export function RailIcon({ tool, size = 18 }: { tool: RailTool; size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      <path d={PATHS[tool]} />
    </svg>
  );
}

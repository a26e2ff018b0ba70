// The shell's line icons: an outline form, and a filled form for the active
// tab. Drawn on a 24-unit grid in the current colour.
import type { ReactNode } from "react";

export type IconName = "agents" | "tasks" | "scheduled" | "messages" | "server" | "org" | "studio" | "settings" | "phone" | "hub" | "computer";

interface Shape {
  // Closed areas: filled in the active form.
  areas: ReactNode;
  // Strokes drawn on top in both forms.
  lines?: ReactNode;
}

const SHAPES: Record<IconName, Shape> = {
  agents: {
    areas: (
      <>
        <circle cx="9" cy="8" r="3.5" />
        <path d="M2.5 19.5c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6z" />
      </>
    ),
    lines: <path d="M15.5 4.8a3.5 3.5 0 0 1 0 6.4M17.5 13.8c2.3.7 4 2.8 4 5.7" />,
  },
  tasks: {
    areas: <rect x="3.5" y="3.5" width="17" height="17" rx="3.5" />,
    lines: <path d="M8 9h8M8 12.5h8M8 16h5" />,
  },
  scheduled: {
    areas: <circle cx="12" cy="12" r="8.5" />,
    lines: <path d="M12 7.5V12l3 2" />,
  },
  messages: {
    areas: <path d="M4 5.5A2.5 2.5 0 0 1 6.5 3h9A2.5 2.5 0 0 1 18 5.5v6a2.5 2.5 0 0 1-2.5 2.5H10l-4 3.5V14h0A2 2 0 0 1 4 12z" />,
    lines: <path d="M20.5 8.5v5.5a2.5 2.5 0 0 1-2.5 2.5h-.5v3l-3.5-3h-2.5" />,
  },
  server: {
    areas: (
      <>
        <rect x="3.5" y="4" width="17" height="6.5" rx="2" />
        <rect x="3.5" y="13.5" width="17" height="6.5" rx="2" />
      </>
    ),
    lines: <path d="M7 7.25h.01M7 16.75h.01M11 7.25h5M11 16.75h5" />,
  },
  org: {
    areas: (
      <>
        <rect x="9" y="3" width="6" height="5" rx="1.5" />
        <rect x="2.5" y="16" width="6" height="5" rx="1.5" />
        <rect x="15.5" y="16" width="6" height="5" rx="1.5" />
      </>
    ),
    lines: <path d="M12 8v4M5.5 16v-2.5a1.5 1.5 0 0 1 1.5-1.5h10a1.5 1.5 0 0 1 1.5 1.5V16" />,
  },
  studio: {
    areas: <rect x="2.5" y="4" width="19" height="16" rx="4" />,
    lines: <path d="M5.5 12.5h3l2-4 3 7.5 2-3.5h3" />,
  },
  settings: {
    areas: (
      <path d="M10.3 3.2h3.4l.5 2.3 1.6.9 2.2-.8 1.7 2.9-1.8 1.6v1.8l1.8 1.6-1.7 2.9-2.2-.8-1.6.9-.5 2.3h-3.4l-.5-2.3-1.6-.9-2.2.8-1.7-2.9 1.8-1.6v-1.8L4.3 8.5 6 5.6l2.2.8 1.6-.9z" />
    ),
    lines: <circle cx="12" cy="12" r="2.8" />,
  },
  phone: {
    areas: <rect x="6.5" y="2.5" width="11" height="19" rx="2.5" />,
    lines: <path d="M10.5 18.5h3" />,
  },
  hub: {
    areas: <circle cx="12" cy="12" r="4" />,
    lines: <path d="M12 3v5M12 16v5M3 12h5M16 12h5" />,
  },
  computer: {
    areas: <rect x="3" y="4" width="18" height="12" rx="2" />,
    lines: <path d="M9 20h6M12 16v4" />,
  },
};

export function Icon({ name, size = 22, filled = false, title }: { name: IconName; size?: number; filled?: boolean; title?: string }) {
  const shape = SHAPES[name];
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.7}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden={title ? undefined : true}
      role={title ? "img" : undefined}
      style={{ display: "block", flex: "none" }}
    >
      {title ? <title>{title}</title> : null}
      <g fill={filled ? "currentColor" : "none"} fillOpacity={filled ? 0.22 : undefined} strokeWidth={filled ? 1.9 : 1.7}>
        {shape.areas}
      </g>
      {shape.lines}
    </svg>
  );
}

// The product's mark: a rounded square with the letter's stroke.

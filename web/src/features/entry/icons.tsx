// The entry screens' pictures, drawn in the current text or accent colour.
import type { ReactNode } from "react";

interface IconProps {
  size?: number;
  color?: string;
}

function Stroke({ size = 20, color = "currentColor", children }: IconProps & { children: ReactNode }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke={color}
      strokeWidth={1.7}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      style={{ flex: "none", display: "block" }}
    >
      {children}
    </svg>
  );
}

export const LaptopIcon = (p: IconProps) => (
  <Stroke {...p}>
    <rect x="4" y="5" width="16" height="11" rx="1.8" />
    <path d="M2.5 19h19" />
    <path d="M10 8.5l-2 2 2 2M14 8.5l2 2-2 2" strokeWidth={1.4} />
  </Stroke>
);

export const GlobeIcon = (p: IconProps) => (
  <Stroke {...p}>
    <circle cx="12" cy="12" r="9" />
    <path d="M3 12h18" />
    <path d="M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z" />
  </Stroke>
);

export const ArrowIcon = (p: IconProps) => (
  <Stroke {...p}>
    <path d="M9 5.5l6.5 6.5L9 18.5" />
  </Stroke>
);

export const BackIcon = (p: IconProps) => (
  <Stroke {...p}>
    <path d="M15 5.5L8.5 12l6.5 6.5" />
  </Stroke>
);

export const EyeIcon = (p: IconProps) => (
  <Stroke {...p}>
    <path d="M2.5 12s3.5-6.5 9.5-6.5 9.5 6.5 9.5 6.5-3.5 6.5-9.5 6.5S2.5 12 2.5 12z" />
    <circle cx="12" cy="12" r="2.8" />
  </Stroke>
);

export const EyeOffIcon = (p: IconProps) => (
  <Stroke {...p}>
    <path d="M9.9 5.7A9.6 9.6 0 0 1 12 5.5c6 0 9.5 6.5 9.5 6.5a16 16 0 0 1-2.6 3.4M6.3 7.1C3.9 8.8 2.5 12 2.5 12s3.5 6.5 9.5 6.5a9 9 0 0 0 4.4-1.1" />
    <path d="M9.9 10a2.8 2.8 0 0 0 4 4" />
    <path d="M3.5 3.5l17 17" />
  </Stroke>
);

export const AlertIcon = (p: IconProps) => (
  <Stroke {...p}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7.5v5.5" />
    <path d="M12 16.3v.2" strokeWidth={2.2} />
  </Stroke>
);

export const InfoIcon = (p: IconProps) => (
  <Stroke {...p}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 11v5.5" />
    <path d="M12 7.7v.2" strokeWidth={2.2} />
  </Stroke>
);

export const ShieldIcon = (p: IconProps) => (
  <Stroke {...p}>
    <path d="M12 3l7 3v5.5c0 4.3-3 7.8-7 9.5-4-1.7-7-5.2-7-9.5V6z" />
    <path d="M12 8v4.5" />
    <path d="M12 15.6v.2" strokeWidth={2.2} />
  </Stroke>
);

export const CompassIcon = (p: IconProps) => (
  <Stroke {...p}>
    <circle cx="12" cy="12" r="9" />
    <path d="M15.5 8.5l-2 5-5 2 2-5z" />
  </Stroke>
);

export const TeamIcon = (p: IconProps) => (
  <Stroke {...p}>
    <circle cx="9" cy="8.5" r="3.2" />
    <path d="M3 19c.6-3.2 3-5 6-5s5.4 1.8 6 5" />
    <path d="M15.5 5.6a3 3 0 0 1 0 5.8M17.5 14.3c1.8.6 3 2.3 3.5 4.7" />
  </Stroke>
);

export const WifiIcon = (p: IconProps) => (
  <Stroke {...p}>
    <path d="M2.5 9a14 14 0 0 1 19 0" />
    <path d="M5.5 12.4a9.5 9.5 0 0 1 13 0" />
    <path d="M8.6 15.7a5 5 0 0 1 6.8 0" />
    <path d="M12 19v.2" strokeWidth={2.4} />
  </Stroke>
);

export const SparkIcon = (p: IconProps) => (
  <Stroke {...p}>
    <path d="M12 3.5l1.9 5.1 5.1 1.9-5.1 1.9L12 17.5l-1.9-5.1L5 10.5l5.1-1.9z" />
    <path d="M18.5 16v4M16.5 18h4" />
  </Stroke>
);

const SPIN = "@keyframes ravo-entry-spin { to { transform: rotate(360deg); } }";

export function Spinner({ size = 16, color = "currentColor" }: IconProps) {
  return (
    <>
      {/* Hoisted into the document head once, however many spinners show. */}
      <style href="ravo-entry-spin" precedence="default">
        {SPIN}
      </style>
      <svg
        width={size}
        height={size}
        viewBox="0 0 24 24"
        aria-hidden="true"
        focusable="false"
        data-testid="entry-spinner"
        style={{ flex: "none", display: "block", animation: "ravo-entry-spin 0.9s linear infinite" }}
      >
        <circle cx="12" cy="12" r="9" fill="none" stroke={color} strokeOpacity={0.22} strokeWidth={2.6} />
        <path d="M12 3a9 9 0 0 1 9 9" fill="none" stroke={color} strokeWidth={2.6} strokeLinecap="round" />
      </svg>
    </>
  );
}

// The product's mark: three connected points (a person and two agents) on
// the accent.
export interface IllustrationColors {
  accent: string;
  card: string;
  border: string;
  muted: string;
  soft: string;
}

// A task sent from a phone and answered in the same chat on the computer.
export function EntryIllustration({ colors: k, width = 300 }: { colors: IllustrationColors; width?: number }) {
  return (
    <svg width={width} height={(width * 180) / 300} viewBox="0 0 300 180" aria-hidden="true" focusable="false" style={{ display: "block", maxWidth: "100%" }}>
      <ellipse cx="150" cy="96" rx="136" ry="74" fill={k.soft} />
      {/* laptop */}
      <rect x="30" y="34" width="156" height="100" rx="9" fill={k.card} stroke={k.border} strokeWidth="2" />
      <rect x="30" y="34" width="156" height="16" rx="9" fill={k.border} fillOpacity="0.5" />
      <circle cx="42" cy="42" r="2.4" fill={k.muted} />
      <circle cx="50" cy="42" r="2.4" fill={k.muted} />
      <path d="M16 142h184l-10 9H26z" fill={k.card} stroke={k.border} strokeWidth="2" strokeLinejoin="round" />
      <rect x="44" y="60" width="74" height="16" rx="8" fill={k.border} />
      <rect x="44" y="82" width="52" height="16" rx="8" fill={k.border} />
      <rect x="100" y="106" width="74" height="18" rx="9" fill={k.accent} />
      <circle cx="110" cy="115" r="2.2" fill={k.card} />
      <circle cx="118" cy="115" r="2.2" fill={k.card} />
      <circle cx="126" cy="115" r="2.2" fill={k.card} />
      {/* phone */}
      <rect x="214" y="50" width="58" height="104" rx="11" fill={k.card} stroke={k.border} strokeWidth="2" />
      <rect x="235" y="57" width="16" height="3" rx="1.5" fill={k.border} />
      <rect x="224" y="72" width="38" height="13" rx="6.5" fill={k.accent} />
      <rect x="224" y="91" width="28" height="13" rx="6.5" fill={k.border} />
      {/* the task travelling between them */}
      <path d="M222 40c-14-22-52-26-72-6" fill="none" stroke={k.accent} strokeWidth="2" strokeDasharray="4 5" strokeLinecap="round" />
      <path d="M150 28.5l-1.5 8.5 8-3" fill="none" stroke={k.accent} strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
      <path d="M250 22l2.4 6 6 2.4-6 2.4-2.4 6-2.4-6-6-2.4 6-2.4z" fill={k.accent} />
    </svg>
  );
}

// The few marks the root draws itself.

export function BrandMark({ size, accent }: { size: number; accent: string }) {
  return (
    <svg width={size} height={size} viewBox="0 0 72 72" aria-hidden="true" focusable="false">
      <rect x="2" y="2" width="68" height="68" rx="18" fill={accent} />
      <path
        d="M24 52V20h13.5c7 0 11.5 4 11.5 10.2 0 4.6-2.6 8-6.8 9.4L50 52h-7.6l-6.9-11.6H31V52h-7Zm7-18h6c3 0 4.9-1.5 4.9-4s-1.9-4-4.9-4h-6v8Z"
        fill="#ffffff"
      />
    </svg>
  );
}

export function ChatBubblesIcon({ size, color }: { size: number; color: string }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false" fill="none" stroke={color} strokeWidth="1.5" strokeLinejoin="round" strokeLinecap="round">
      <path d="M15.5 9.5c0 3.3-3 6-6.75 6-.9 0-1.77-.15-2.56-.44L3 16.5l.98-3.05A5.6 5.6 0 0 1 2 9.5c0-3.3 3-6 6.75-6s6.75 2.7 6.75 6Z" />
      <path d="M9.2 17.3c1.2 1.4 3.1 2.2 5.3 2.2.9 0 1.77-.15 2.56-.44L20.5 20.5l-.98-3.05A5.6 5.6 0 0 0 21.5 13.5c0-1.9-.98-3.6-2.52-4.7" />
    </svg>
  );
}

export function AgentsIcon({ size, color }: { size: number; color: string }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false" fill="none" stroke={color} strokeWidth="1.6" strokeLinejoin="round" strokeLinecap="round">
      <rect x="4" y="7" width="16" height="12" rx="3.5" />
      <path d="M12 3.5V7M9 12.5v1.2M15 12.5v1.2M2 12v3M22 12v3" />
    </svg>
  );
}

export function FeedIcon({ size, color }: { size: number; color: string }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false" fill="none" stroke={color} strokeWidth="1.6" strokeLinejoin="round" strokeLinecap="round">
      <path d="M3 12h4l2.5-6 5 12 2.5-6h4" />
    </svg>
  );
}

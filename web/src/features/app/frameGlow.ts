// The frame window's glow behind every screen: two soft spots of the theme's
// glow colour in opposite corners, or none for a palette without one.
export function frameGlow(glow: string | undefined | null): string {
  if (!glow) return "none";
  const spot = (at: string) => `radial-gradient(60% 65% at ${at}, ${glow}17 0%, ${glow}08 40%, ${glow}00 72%)`;
  return `${spot("8% 10%")}, ${spot("94% 92%")}`;
}

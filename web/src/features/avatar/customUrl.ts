// The rules for a picture at an outside address.
export const MAX_AVATAR_URL_LENGTH = 2048;

export type CustomUrlProblem = "empty" | "spaces" | "scheme" | "tooLong" | "invalid" | "credentials";

export type CustomUrlCheck = { ok: true; url: string } | { ok: false; problem: CustomUrlProblem };

export function validateCustomAvatarUrl(input: string): CustomUrlCheck {
  const url = input.trim();
  if (url === "") return { ok: false, problem: "empty" };
  if (/\s/.test(url)) return { ok: false, problem: "spaces" };
  if (!/^https?:\/\//i.test(url)) return { ok: false, problem: "scheme" };
  if (url.length > MAX_AVATAR_URL_LENGTH) return { ok: false, problem: "tooLong" };
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return { ok: false, problem: "invalid" };
  }
  // A picture address must not carry a secret: it is stored on the Hub and
  // shown to everyone who sees the user.
  if (parsed.username !== "" || parsed.password !== "") return { ok: false, problem: "credentials" };
  return { ok: true, url };
}

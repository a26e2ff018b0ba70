// The rules of an account an administrator creates. Lengths count code
// points; "letters" are ASCII, ideographs are allowed beside them.
export const MIN_PASSWORD = 8;

export type NewAccountProblem = "username" | "usernameChars" | "password";

const NAME_CHARS = /^[A-Za-z0-9_\-\p{Unified_Ideograph}]+$/u;

export function newAccountProblem(username: string, password: string): NewAccountProblem | null {
  const name = username.trim();
  const length = Array.from(name).length;
  if (length < 2 || length > 50) return "username";
  if (!NAME_CHARS.test(name)) return "usernameChars";
  if (Array.from(password).length < MIN_PASSWORD) return "password";
  return null;
}

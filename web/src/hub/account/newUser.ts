export const MIN_PASSWORD = 8;

export type NewUserProblem = "username" | "usernameChars" | "password";

// Counted in UTF-16 units and matched without the `u` flag on purpose: a
// character outside the basic plane shows as two surrogates, which the
// character rule refuses.
const USERNAME_CHARS = /^[A-Za-z0-9_\-\u4E00-\u9FFF]+$/;

export function validateNewUser({ username, password }: { username: string; password: string }): NewUserProblem | null {
  const name = (username ?? "").trim();
  if (name.length < 2 || name.length > 50) return "username";
  if (!USERNAME_CHARS.test(name)) return "usernameChars";
  if ((password ?? "").length < MIN_PASSWORD) return "password";
  return null;
}

export const NEW_USER_TEXTS: Record<string, readonly [string, string]> = {
  "users.err.username": ["用户名需要 2–50 个字符", "Username must be 2–50 characters"],
  "users.err.usernameChars": ["用户名只能包含字母、数字、下划线、短横线或汉字", "Username may contain letters, digits, _ , - or Chinese characters only"],
  "users.err.password": ["密码至少 8 位", "Password must be at least 8 characters"],
};

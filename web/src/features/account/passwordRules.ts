// What a new Hub password must be: long enough and not one of the passwords
// that guessing tools try first. Lengths count code points, so a password of
// Chinese characters is measured as the user typed it.

export const PASSWORD_MIN_LENGTH = 8;

// Widely known weak passwords of eight or more characters (shorter ones are
// refused as too short before this list is read), lower case.
const COMMON_PASSWORDS: ReadonlySet<string> = new Set([
  // digit runs and repeats
  "12345678", "123456789", "1234567890", "0123456789", "87654321", "987654321", "11111111", "00000000",
  "88888888", "66666666", "12341234", "11223344", "12121212", "123123123", "112233445566", "147258369",
  "123456abc", "abc12345", "abcd1234", "a1234567", "1234qwer", "qwer1234", "1q2w3e4r", "1q2w3e4r5t",
  "5201314520", "woaini1314", "aa123456", "a12345678", "123456aa", "zxcv1234",
  // keyboard rows and walks
  "qwertyuiop", "asdfghjkl", "zxcvbnm123", "1qaz2wsx", "1qaz2wsx3edc", "qazwsxedc", "qwerasdf", "asdf1234",
  "asdfasdf", "zaq12wsx", "!qaz2wsx", "q1w2e3r4", "qwertyui", "asdfghjk", "zxcvbnma", "1234asdf",
  // words and phrases
  "password", "passw0rd", "p@ssw0rd", "p@ssword", "iloveyou", "iloveyou1", "sunshine", "princess",
  "football", "baseball", "basketball", "superman", "starwars", "whatever", "trustno1", "letmein1",
  "welcome1", "welcome123", "admin123", "admin1234", "administrator", "changeme", "computer", "internet",
  "sunshine1", "monkey123", "dragon123", "master123", "abcdefgh", "abcdefg1",
  // names
  "aaaaaaaa", "zxcvbnm1", "football1", "qwerty123456",
  "michelle", "jennifer", "jessica1", "michael1", "charlie1", "liverpool", "chelsea1",
]);

// "000000" … "000999", and "password"/"qwerty" with 0 … 999 (no leading zeros).
const GENERATED = [/^000\d{3}$/, /^(password|qwerty)(0|[1-9]\d{0,2})$/];

export const commonPasswordCount = (): number => COMMON_PASSWORDS.size;

export function isCommonPassword(password: string): boolean {
  const lower = password.toLowerCase();
  return COMMON_PASSWORDS.has(lower) || GENERATED.some((re) => re.test(lower));
}

export const codePointLength = (text: string): number => [...text].length;

export type StrengthProblem = "too-short" | "too-common";

export function passwordStrengthProblem(password: string): StrengthProblem | null {
  if (codePointLength(password) < PASSWORD_MIN_LENGTH) return "too-short";
  if (isCommonPassword(password)) return "too-common";
  return null;
}

export interface ChangePasswordForm {
  current: string;
  next: string;
  confirm: string;
}

export type FormProblem = "current-required" | StrengthProblem | "mismatch" | "same-as-current";

export function changePasswordFormProblem(form: ChangePasswordForm): FormProblem | null {
  if (form.current === "") return "current-required";
  const strength = passwordStrengthProblem(form.next);
  if (strength) return strength;
  if (form.confirm !== form.next) return "mismatch";
  if (form.next === form.current) return "same-as-current";
  return null;
}

// The line under the new-password field, as a text key and its parameters.
export function strengthHint(password: string): { key: string; params?: Record<string, unknown>; tone: "muted" | "warning" | "ok" } {
  if (password === "") return { key: "password.hint.rule", tone: "muted" };
  const length = codePointLength(password);
  if (length < PASSWORD_MIN_LENGTH) return { key: "password.hint.short", params: { n: Math.max(1, PASSWORD_MIN_LENGTH - length) }, tone: "warning" };
  if (isCommonPassword(password)) return { key: "password.hint.common", tone: "warning" };
  return { key: "password.hint.ok", tone: "ok" };
}

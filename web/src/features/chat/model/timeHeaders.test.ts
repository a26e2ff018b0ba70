import { afterEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { attachmentPreviewText, formatChatHeader, formatTime, localizedChatHeader, showsTimeHeader } from "./timeHeaders";

// Local times of the test zone (Asia/Shanghai).
const at = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();

describe("time headers", () => {
  afterEach(() => setLanguagePreference("zh"));

  it.each([
    ["today just after midnight", at(2025, 3, 10, 0, 5), at(2025, 3, 10, 0, 1), "00:01", "00:01"],
    ["yesterday just before midnight", at(2025, 3, 10, 0, 5), at(2025, 3, 9, 23, 59), "昨天 23:59", "Yesterday 23:59"],
    ["two days ago", at(2025, 3, 10, 0, 5), at(2025, 3, 8, 12, 0), "3月8日 12:00", "Mar 8 12:00"],
    ["yesterday across New Year", at(2025, 1, 1, 0, 30), at(2024, 12, 31, 22, 0), "昨天 22:00", "Yesterday 22:00"],
    ["last year", at(2025, 1, 2, 9, 0), at(2024, 12, 30, 8, 7), "2024年12月30日 08:07", "Dec 30, 2024 08:07"],
  ])("%s", (_n, now, ms, zh, en) => {
    expect(formatChatHeader(ms, now)).toBe(zh);
    setLanguagePreference("en");
    expect(localizedChatHeader(ms, now, false)).toBe(en);
  });

  it.each([
    [30_000, "刚刚"],
    [5 * 60_000 + 1, "5分钟前"],
    [59 * 60_000, "59分钟前"],
  ])("relative time %i ms ago", (age, text) => {
    const now = at(2025, 3, 10, 12, 0);
    expect(formatTime(now - age, now)).toBe(text);
  });

  it("older than an hour shows the clock, then the date", () => {
    const now = at(2025, 3, 10, 12, 0);
    expect(formatTime(at(2025, 3, 10, 9, 3), now)).toBe("09:03");
    expect(formatTime(at(2025, 3, 9, 23, 3), now)).toBe("03-09 23:03");
  });

  it("a header opens each group more than five minutes after the older row", () => {
    const rows = [
      { created_at: "2025-01-01 00:10:01" },
      { created_at: "2025-01-01 00:05:00" },
      { created_at: "2025-01-01 00:00:00" },
      { created_at: "2025-01-01 00:00:00" },
    ];
    expect(rows.map((_, i) => showsTimeHeader(rows, i))).toEqual([true, false, false, true]);
  });

  it.each([
    [[{ mimeType: "image/png" }, { mime: "image/jpeg" }], "[图片]"],
    [[{ mimeType: "image/png" }, { mimeType: "application/pdf" }], "[文件]"],
    [[], "[文件]"],
  ])("attachment preview of %j", (list, text) => {
    expect(attachmentPreviewText(list)).toBe(text);
  });
});

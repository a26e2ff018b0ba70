import { describe, expect, it } from "vitest";
import {
  normalizeRemoteStageDetail,
  normalizeRemoteStageKind,
  normalizeRemoteStepCount,
  parseTaskStageEvent,
  replyWakesConversation,
  taskStageMatchesConversation,
} from "./taskStage";

describe("normalizeRemoteStageDetail", () => {
  it.each([
    ["folds tabs, breaks and runs of blanks", "  read\tfile\r\n\n  now ", "read file now"],
    ["blank is none", " \n\t ", null],
    ["URL user and password", "GET https://bob:hunter2@example.test/x", "GET https://***@example.test/x"],
    ["token query parameter", "fetch https://e.test/a?page=2&access_token=abc123&x=1", "fetch https://e.test/a?page=2&access_token=***&x=1"],
    ["bearer credential", "header Authorization: Bearer abcdef123456", "header Authorization: Bearer ***"],
    ["short bearer word kept", "Bearer abc", "Bearer abc"],
    ["named secret value", "using api_key=sk12345 now", "using api_key=*** now"],
    ["password with colon", "password: swordfish!", "password: ***"],
    ["web token", "jwt eyJhbGciOi.eyJzdWIiOiIx.c2lnbmF0dXJl done", "jwt *** done"],
    ["Hub user token", "run with utsv_0123456789abcdef", "run with ***"],
    ["code-hosting token", "push ghp_AbCdEfGh12345678", "push ***"],
    ["code-hosting app token", "clone with ghs_AbCdEfGh12345678", "clone with ***"],
    ["another code host's token", "auth glpat-AbCdEfGh12345678", "auth ***"],
    ["chat-workspace bot token", "post via xoxb-1234567890-abcdefABCD", "post via ***"],
    ["cloud access key id", "using AKIAIOSFODNN7EXAMPLE for s3", "using *** for s3"],
    ["cloud API key", "maps key AIzaSyA1234567890abcdefghij", "maps key ***"],
    ["a word that only starts like a key", "ghost town, AKIA", "ghost town, AKIA"],
    ["home path keeps the file name", "editing /home/alice/work/secret-plan.md now", "editing secret-plan.md now"],
    ["macOS user path", "open /Users/bob/Desktop/a.png", "open a.png"],
    ["bare root directory", "cd /tmp", "cd ***"],
    ["path inside a URL left alone", "see https://e.test/home/page", "see https://e.test/home/page"],
    ["drive-letter path", "wrote C:\\Users\\bob\\report.docx", "wrote report.docx"],
    ["not a stage text", 42, null],
  ])("%s", (_name, input, expected) => expect(normalizeRemoteStageDetail(input)).toBe(expected));

  it("cuts above 120 code points to 119 and an ellipsis, never inside a pair", () => {
    expect(normalizeRemoteStageDetail("a".repeat(120))).toBe("a".repeat(120));
    expect(normalizeRemoteStageDetail("a".repeat(121))).toBe("a".repeat(119) + "…");
    const emoji = normalizeRemoteStageDetail("😀".repeat(130))!;
    expect([...emoji]).toHaveLength(120);
    expect(emoji.endsWith("😀…")).toBe(true);
  });
});

describe("stage fields", () => {
  it.each([
    [" Thinking ", "thinking"],
    ["TOOL", "tool"],
    ["sleeping", null],
    [3, null],
  ])("kind %j → %j", (input, expected) => expect(normalizeRemoteStageKind(input)).toBe(expected));

  it.each([
    [3.9, 3],
    [0, 0],
    [-1, null],
    [Infinity, null],
    [12000, 9999],
    ["5", null],
  ])("step count %j → %j", (input, expected) => expect(normalizeRemoteStepCount(input)).toBe(expected));
});

describe("parseTaskStageEvent", () => {
  const base = { type: "task_stage", task_id: " t1 ", to: " bot ", status: " running " };

  it("normalises a full event", () => {
    expect(
      parseTaskStageEvent({
        ...base,
        from: " ann ",
        started_at: " 2026-01-01T00:00:00Z ",
        consumed_at: "  ",
        queue_ahead: 2.7,
        queue: { version: 1 },
        stage: "Responding",
        detail: "line1\nline2",
        step_count: 4,
      }),
    ).toEqual({
      task_id: "t1",
      to: "bot",
      from: "ann",
      status: "running",
      started_at: "2026-01-01T00:00:00Z",
      runtime_submitted_at: null,
      consumed_at: null,
      stage_updated_at: null,
      queue_ahead: 2,
      queueChanged: true,
      stage: "responding",
      detail: "line1 line2",
      step_count: 4,
    });
  });

  it.each([
    ["another type", { ...base, type: "new_reply" }],
    ["blank status", { ...base, status: "  " }],
    ["no receiver", { ...base, to: undefined }],
    ["no task id", { ...base, task_id: 7 }],
    ["not an object", "task_stage"],
  ])("refuses %s", (_name, event) => expect(parseTaskStageEvent(event)).toBeNull());

  it("a queue of another version is no queue change", () => {
    expect(parseTaskStageEvent({ ...base, queue: { version: 2 } })?.queueChanged).toBe(false);
  });
});

describe("conversation matching", () => {
  const shown = (id: string) => id === "t9";
  const stage = parseTaskStageEvent({ type: "task_stage", task_id: "t9", to: "other", status: "running" })!;

  it.each([
    ["receiver is the alias", "other", undefined, true],
    ["task is shown", "bot", shown, true],
    ["neither", "bot", undefined, false],
  ])("stage: %s", (_name, alias, isShown, expected) => expect(taskStageMatchesConversation(stage, alias, isShown)).toBe(expected));

  it.each([
    ["reply from the alias", { type: "new_reply", from: "bot" }, true],
    ["reply to a shown task", { type: "new_reply", from: "x", task_id: "t9" }, true],
    ["reply elsewhere", { type: "new_reply", from: "x", task_id: "t1" }, false],
    ["not a reply", { type: "new_task", from: "bot" }, false],
  ])("reply: %s", (_name, event, expected) => expect(replyWakesConversation(event, "bot", shown)).toBe(expected));
});

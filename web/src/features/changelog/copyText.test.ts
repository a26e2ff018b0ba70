// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { copyText } from "./copyText";

describe("copyText", () => {
  const scope = (writeText: (() => Promise<void>) | null, exec: () => boolean) => {
    const execCommand = vi.fn<(cmd: string) => boolean>(() => exec());
    const copied: string[] = [];
    return {
      scope: {
        clipboard: writeText ? { writeText: vi.fn(writeText) } : null,
        document: {
          createElement: document.createElement.bind(document),
          body: document.body,
          execCommand: (cmd: string) => {
            copied.push((document.querySelector("textarea") as HTMLTextAreaElement | null)?.value ?? "");
            return execCommand(cmd);
          },
        } as unknown as Document,
      },
      execCommand,
      copied,
    };
  };

  it.each([
    ["the page clipboard takes it", async () => {}, () => false, true, 0],
    ["a refused clipboard falls back to the selection", async () => Promise.reject(new Error("denied")), () => true, true, 1],
    ["no clipboard at all falls back too", null, () => true, true, 1],
    ["both failing report a failure", async () => Promise.reject(new Error("denied")), () => false, false, 1],
    [
      "a throwing copy command is a failure",
      null,
      () => {
        throw new Error("x");
      },
      false,
      1,
    ],
  ])("%s", async (_name, writeText, exec, ok, fallbacks) => {
    const s = scope(writeText, exec);
    expect(await copyText("Ravo v1", s.scope)).toBe(ok);
    expect(s.execCommand).toHaveBeenCalledTimes(fallbacks);
    if (fallbacks) expect(s.copied).toEqual(["Ravo v1"]);
    // The hidden text area never stays behind.
    expect(document.querySelector("textarea")).toBeNull();
  });
});

import { describe, expect, it } from "vitest";
import { rejectionText, showableNativeMessage, showablePathMessage } from "./nativeText";

describe("native message filters", () => {
  it.each([
    // [message, shown by the path filter, shown by the IPC filter]
    ["  socket busy  ", "socket busy", "socket busy"],
    ["", null, null],
    ["   ", null, null],
    [42, null, null],
    ["cannot read /home/ann/.ravo/x", null, null],
    ["cannot read /Users/ann/x", null, null],
    ["cannot read C:\\Users\\x", null, null],
    ["see d:\\tmp", null, null],
    ["digit 3:\\ is no drive", "digit 3:\\ is no drive", "digit 3:\\ is no drive"],
    ["cannot read /root/x", "cannot read /root/x", "cannot read /root/x"],
    ["token utsv_abcdefgh leaked", "token utsv_abcdefgh leaked", null],
    ["token ntsv_ab-d_fgh", "token ntsv_ab-d_fgh", null],
    ["atsv_abcdefghij", "atsv_abcdefghij", null],
    ["short utsv_abcdefg only", "short utsv_abcdefg only", "short utsv_abcdefg only"],
    ["inside xutsv_abcdefgh word", "inside xutsv_abcdefgh word", "inside xutsv_abcdefgh word"],
  ])("%j", (message, path, ipc) => {
    expect(showablePathMessage(message)).toBe(path);
    expect(showableNativeMessage(message)).toBe(ipc);
  });

  it.each([
    ["plain text", "plain text"],
    [new Error("boom"), "boom"],
    [{ message: "from object" }, "from object"],
    [7, "7"],
  ])("rejection %j reads as %j", (error, text) => {
    expect(rejectionText(error)).toBe(text);
  });
});

import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { EMPTY_PROVIDER_FORM, codexSubmitGate, folderError, opencodeCreateError, scrubSecret } from "./checks";

beforeAll(() => setLanguagePreference("zh"));

describe("folderError", () => {
  it.each([
    ["", "请填写文件夹名"],
    ["a".repeat(65), "文件夹名最多 64 个字符"],
    ["Abc", "文件夹名只能用小写英文字母、数字和 -"],
    ["a_b", "文件夹名只能用小写英文字母、数字和 -"],
    ["1abc", "文件夹名要以小写英文字母开头"],
    ["-abc", "文件夹名要以小写英文字母开头"],
    ["fa-bu-zhu-shou", null],
  ])("%j → %j", (folder, expected) => {
    expect(folderError(folder)).toBe(expected);
  });
});

describe("opencodeCreateError", () => {
  const v2 = (model: string, consent = true) => opencodeCreateError({ runtime: "opencode-cli", generation: "v2", consent, model });
  const bad = "V2 模型必须是有效的 provider/model（最多 100 个字符），且需已在目标机器配置可用。";
  it.each([
    ["opencode/mimo-v2.6-flash-free", null],
    ["a:b/c.d", null],
    ["a/b/c", bad],
    ["../x", bad],
    ["a/..", bad],
    ["/x", bad],
    ["ａ/b", bad],
    [`p/${"m".repeat(98)}`, null],
    [`p/${"m".repeat(99)}`, bad],
  ])("V2 model %j", (model, expected) => {
    expect(v2(model)).toBe(expected);
  });

  it("asks for the generation and the consent first, and leaves other runtimes alone", () => {
    expect(opencodeCreateError({ runtime: "opencode-cli", generation: "", consent: true, model: "a/b" })).toBe("请选择明确的 OpenCode 代际。");
    expect(v2("not a model", false)).toBe("创建 V2 前，请明确同意仅将其用于可信任务，并允许所有本地工具。");
    expect(opencodeCreateError({ runtime: "opencode-cli", generation: "v1", consent: false, model: "" })).toBeNull();
    expect(opencodeCreateError({ runtime: "claude-agent-sdk", generation: "", consent: false, model: "" })).toBeNull();
  });
});

describe("codexSubmitGate", () => {
  const hubNotReady = "需升级 Hub 后才能保存供应商密钥。这一版不会把密钥发出去，也不会在没有密钥的情况下创建节点。";
  const full = { baseUrl: "https://api.example.test/v1", model: "m", apiKey: "sk-test" };
  it.each([
    ["the Codex login", "codex-app-server", { ...EMPTY_PROVIDER_FORM }, { ok: true }],
    ["DeepSeek, filled in", "codex-app-server", { ...EMPTY_PROVIDER_FORM, choice: "deepseek", ...full }, { ok: false, text: hubNotReady }],
    ["MiniMax on the SDK", "codex-sdk", { ...EMPTY_PROVIDER_FORM, choice: "minimax", ...full }, { ok: false, text: hubNotReady }],
    ["a custom one without a key", "codex-app-server", { ...EMPTY_PROVIDER_FORM, choice: "custom-openai-compat", baseUrl: "https://h/v1", model: "m" }, { ok: false, text: "请填写 API Key" }],
    ["a custom one without an address", "codex-app-server", { ...EMPTY_PROVIDER_FORM, choice: "custom-openai-compat" }, { ok: false, text: "请填写有效的 http(s) API 地址" }],
    ["another runtime", "claude-agent-sdk", { ...EMPTY_PROVIDER_FORM, choice: "deepseek", ...full }, { ok: true }],
  ] as const)("%s", (_, runtime, form, expected) => {
    expect(codexSubmitGate(runtime, form)).toEqual(expected);
  });
});

describe("scrubSecret", () => {
  it.each([
    ["the key twice", "bad key sk-1 and sk-1", "sk-1", "bad key [redacted] and [redacted]"],
    ["an empty key leaves the text as it is", "abc", "", "abc"],
    ["a key with pattern characters is plain text", "k=a+b.c; a+bXc", "a+b.c", "k=[redacted]; a+bXc"],
  ])("%s", (_, input, key, expected) => {
    expect(scrubSecret(input, key)).toBe(expected);
  });
});

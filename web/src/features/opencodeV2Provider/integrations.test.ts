import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import {
  authFlowFromAttempt,
  buildCustomProviderPayload,
  checkCustomBaseUrl,
  checkEnvRows,
  checkHeaderRows,
  customFormFromReported,
  checkTimeout,
  credentialsByIntegration,
  filterAndSortIntegrations,
  formatCountdown,
  parseCredential,
  parseIntegration,
  splitVariants,
  validateAndBuildFormAnswer,
  type Integration,
  type MethodField,
} from "./integrations";

beforeAll(() => setLanguagePreference("zh"));

const integ = (id: string, name = id, extra: Partial<Integration> = {}): Integration => ({ id, name, methods: [], connections: [], ...extra });

describe("filterAndSortIntegrations", () => {
  const list = [integ("zeta-ai", "Zeta"), integ("moonshotai", "Moonshot AI"), integ("openai", "OpenAI"), integ("deepseek", "DeepSeek"), integ("alpha-ai", "Alpha"), integ("openai-like", "Open Like")];
  it.each([
    ["", ["deepseek", "openai", "moonshotai", "alpha-ai", "openai-like", "zeta-ai"]],
    ["kimi", ["moonshotai"]],
    ["openai", ["openai", "openai-like"]],
    ["a", ["alpha-ai", "openai", "moonshotai", "openai-like", "zeta-ai"]],
    ["open like", ["openai-like"]],
  ])("%j", (query, ids) => {
    expect(filterAndSortIntegrations(list, query).map((i) => i.id)).toEqual(ids);
  });
});

describe("validateAndBuildFormAnswer", () => {
  const field = (type: MethodField["type"], extra: Partial<MethodField> = {}): MethodField => ({ name: "f", label: "档数", type, required: true, secret: false, options: [], ...extra });
  it.each([
    ["integer", "", { ok: false, error: "请填写 档数" }],
    ["integer", " ", { ok: false, error: "请填写 档数" }],
    ["integer", "0x10", { ok: false, error: "档数 需要填写整数" }],
    ["integer", "12abc", { ok: false, error: "档数 需要填写整数" }],
    ["integer", "1.5", { ok: false, error: "档数 需要填写整数" }],
    ["integer", "-3", { ok: true, answer: { f: -3 } }],
    ["integer", "99999999999999999999", { ok: false, error: "档数 需要填写整数" }],
    ["number", "1e3", { ok: true, answer: { f: 1000 } }],
    ["number", "abc", { ok: false, error: "档数 需要填写有效数字" }],
  ] as const)("%s %j", (type, value, expected) => {
    expect(validateAndBuildFormAnswer([field(type)], { f: value })).toEqual(expected);
  });

  it.each([
    ["a, b", { ok: true, answer: { f: "a,b" } }],
    ["a, z", { ok: false, error: "请从可选项中选择 档数" }],
    [" , ", { ok: false, error: "请至少选择一项 档数" }],
  ])("multiselect %j", (value, expected) => {
    expect(validateAndBuildFormAnswer([field("multiselect", { options: ["a", "b"] })], { f: value })).toEqual(expected);
  });

  it("select takes only an option; optional blanks and defaults", () => {
    expect(validateAndBuildFormAnswer([field("select", { options: ["cn"] })], { f: "us" })).toEqual({ ok: false, error: "请从可选项中选择 档数" });
    expect(validateAndBuildFormAnswer([field("string", { required: false }), field("select", { name: "r", options: ["global"], defaultValue: "global" })], { f: "  " })).toEqual({ ok: true, answer: { r: "global" } });
  });
});

describe("checkCustomBaseUrl", () => {
  it.each([
    ["http://127.0.0.1:11434/v1", "openai-chat-completions", "/v1/chat/completions"],
    ["http://127.1/", "openai-responses", "/responses"],
    ["http://[::1]/", "openai-responses", "/responses"],
    ["http://localhost:8080/api/", "openai-responses", "/api/responses"],
    ["https://api.example.com/v1", "anthropic-messages", "/v1/messages"],
  ] as const)("accepts %s", (url, protocol, route) => {
    expect(checkCustomBaseUrl(url, protocol)).toEqual({ ok: true, route, hints: [] });
  });

  it.each(["http://localhost./", "http://192.168.1.5/v1", "https://u:p@h/", "https://h/v1?x", "https://h/v1#", "ftp://h/", "not a url"])("refuses %s", (url) => {
    expect(checkCustomBaseUrl(url, "openai-responses").ok).toBe(false);
  });

  it("hints at a doubled suffix and a missing /v1", () => {
    expect(checkCustomBaseUrl("https://h/v1/chat/completions", "openai-chat-completions")).toMatchObject({ ok: true, hints: ["地址已以 /chat/completions 结尾，通常应去掉它，由协议自动补上"] });
    expect(checkCustomBaseUrl("https://h/api", "anthropic-messages")).toMatchObject({ ok: true, hints: ["Anthropic Messages 地址通常以 /v1 结尾，请确认是否需要补上"] });
  });
});

describe("custom providers", () => {
  const draft = { id: "my-llm", name: " Mine ", package: "@opencode/ai/providers/openai-compatible", baseURL: "https://h/v1", source: "manual" as const, apiKey: " sk-1 ", secretKeyRef: "", models: "m1, m2", variants: "low，high\nlow" };
  it("builds the upsert body", () => {
    expect(buildCustomProviderPayload(draft)).toEqual({
      ok: true,
      body: {
        id: "my-llm",
        name: "Mine",
        package: "@opencode/ai/providers/openai-compatible",
        settings: { baseURL: "https://h/v1" },
        apiKey: "sk-1",
        models: [
          { modelID: "m1", variants: ["low", "high"], toolCall: true },
          { modelID: "m2", variants: ["low", "high"], toolCall: true },
        ],
      },
    });
  });
  it.each([
    [{ id: "My" }, false],
    [{ id: "-x" }, false],
    [{ baseURL: "http://10.0.0.2/v1" }, false],
    [{ source: "vault" as const }, false],
    [{ source: "vault" as const, secretKeyRef: "K" }, true],
  ])("%j", (over, ok) => {
    expect(buildCustomProviderPayload({ ...draft, ...over }).ok).toBe(ok);
  });
  it.each([
    ["", true, { ok: true, value: undefined }],
    ["false", true, { ok: true, value: false }],
    ["false", false, { ok: false, error: "超时 需要填写正整数（毫秒/Token）" }],
    ["0", false, { ok: false, error: "超时 需要大于 0" }],
    ["1500", false, { ok: true, value: 1500 }],
  ])("timeout %j", (text, allowFalse, expected) => {
    expect(checkTimeout(text, "超时", allowFalse)).toEqual(expected);
  });
  const row = (name: string, value: string, secret = false) => ({ name, value, secret });
  it.each([
    ["blank rows are dropped", [row("", ""), row(" ", " ")], { ok: true, value: undefined }],
    ["a name and value, trimmed", [row(" X-Title ", " ravo "), row("x-api-key", "k", true)], { ok: true, value: { "X-Title": "ravo", "x-api-key": "k" } }],
    ["a value without a name", [row("", "v")], { ok: false, error: "请填写 Header 名称" }],
    ["a name with a space", [row("X Title", "v")], { ok: false, error: "Header 名称「X Title」只能含字母、数字和 !#$%&'*+.^_`|~-" }],
    ["a name with a colon", [row("Host:", "v")], { ok: false, error: "Header 名称「Host:」只能含字母、数字和 !#$%&'*+.^_`|~-" }],
    ["a full-width name", [row("Ｘ-Key", "v")], { ok: false, error: "Header 名称「Ｘ-Key」只能含字母、数字和 !#$%&'*+.^_`|~-" }],
    ["the same name in two cases", [row("X-Key", "a"), row("x-key", "b")], { ok: false, error: "Header「x-key」重复了（名称不区分大小写）" }],
    ["a value that would start a second header", [row("X-Key", "a\r\nX-Other: b")], { ok: false, error: "Header「X-Key」的值不能含换行或控制字符" }],
    ["a value with a NUL", [row("X-Key", "a\u0000")], { ok: false, error: "Header「X-Key」的值不能含换行或控制字符" }],
    ["a tab inside a value is allowed", [row("X-Key", "a\tb")], { ok: true, value: { "X-Key": "a\tb" } }],
    ["a name without a value", [row("X-Key", "  ")], { ok: false, error: "请填写 Header「X-Key」的值" }],
  ])("headers: %s", (_name, rows, expected) => {
    expect(checkHeaderRows(rows)).toEqual(expected);
  });
  it.each([
    ["names and values", [row("GW_REGION", "eu"), row("_X1", "a b")], { ok: true, value: { GW_REGION: "eu", _X1: "a b" } }],
    ["a leading digit", [row("1X", "v")], { ok: false, error: "环境变量名「1X」只能含字母、数字和下划线，且不能以数字开头" }],
    ["a dash", [row("MY-KEY", "v")], { ok: false, error: "环境变量名「MY-KEY」只能含字母、数字和下划线，且不能以数字开头" }],
    ["an equals sign", [row("A=B", "v")], { ok: false, error: "环境变量名「A=B」只能含字母、数字和下划线，且不能以数字开头" }],
    ["names are case sensitive", [row("Key", "a"), row("KEY", "b")], { ok: true, value: { Key: "a", KEY: "b" } }],
    ["the same name twice", [row("KEY", "a"), row(" KEY ", "b")], { ok: false, error: "环境变量「KEY」重复了" }],
    ["a NUL in a value", [row("KEY", "a\u0000b")], { ok: false, error: "环境变量「KEY」的值不能含空字符" }],
    ["an empty value", [row("KEY", "")], { ok: false, error: "请填写环境变量「KEY」的值" }],
    ["a value without a name", [row("", "v", true)], { ok: false, error: "请填写环境变量名" }],
  ])("env: %s", (_name, rows, expected) => {
    expect(checkEnvRows(rows)).toEqual(expected);
  });
  it("puts timeouts in the settings, headers, env and limits in the body", () => {
    const built = buildCustomProviderPayload({
      ...draft,
      timeout: "false",
      headerTimeout: " 5000 ",
      chunkTimeout: "",
      headers: [row("X-Key", "hdr-secret", true)],
      env: [row("GW_REGION", "eu")],
      apiKeyEnvName: " GW_KEY ",
      limits: { m1: { context: "128000", input: "", output: "8192" }, gone: { context: "x", input: "", output: "" } },
    });
    expect(built).toMatchObject({
      ok: true,
      body: {
        settings: { baseURL: "https://h/v1", timeout: false, headerTimeout: 5000 },
        headers: { "X-Key": "hdr-secret" },
        env: { GW_REGION: "eu" },
        apiKeyEnvName: "GW_KEY",
        models: [{ modelID: "m1", limit: { context: 128000, output: 8192 } }, { modelID: "m2" }],
      },
    });
    // A limit kept for a model no longer listed is not checked or sent.
    expect(built.ok && (built.body.models as Array<Record<string, unknown>>)[1]).not.toHaveProperty("limit");
    expect(built.ok && built.body.settings).not.toHaveProperty("chunkTimeout");
  });
  it("sends tool calls on unless turned off, and other abilities only when turned on", () => {
    const built = buildCustomProviderPayload({ ...draft, variants: "", limits: { m1: { context: "", input: "", output: "", reasoning: true, imageInput: true, toolCall: false, disabled: true } } });
    expect(built.ok && built.body.models).toEqual([
      { modelID: "m1", reasoning: true, imageInput: true, toolCall: false, disabled: true },
      { modelID: "m2", toolCall: true },
    ]);
  });
  it.each([
    [{ timeout: "1.5" }, "请求超时（毫秒，可填 false 关闭） 需要填写正整数（毫秒/Token）"],
    [{ headerTimeout: "false" }, "响应头超时（毫秒） 需要填写正整数（毫秒/Token）"],
    [{ chunkTimeout: "-1" }, "流式分块超时（毫秒） 需要大于 0"],
    [{ chunkTimeout: "0x10" }, "流式分块超时（毫秒） 需要填写正整数（毫秒/Token）"],
    [{ limits: { m2: { context: "", input: "0", output: "" } } }, "m2 输入上限 需要大于 0"],
    [{ limits: { m1: { context: "1e6", input: "", output: "" } } }, "m1 上下文上限 需要填写正整数（毫秒/Token）"],
    [{ limits: { m1: { context: "9007199254740993", input: "", output: "" } } }, "m1 上下文上限 需要填写正整数（毫秒/Token）"],
    [{ apiKeyEnvName: "gw-key" }, "API Key 环境变量名只能含字母、数字和下划线，且不能以数字开头"],
    [{ headers: [row("X Key", "v")] }, "Header 名称「X Key」只能含字母、数字和 !#$%&'*+.^_`|~-"],
  ])("refuses %j", (over, error) => {
    expect(buildCustomProviderPayload({ ...draft, ...over })).toEqual({ ok: false, error });
  });
  it("edits what the node reports: values it never answers come back as empty secret rows", () => {
    const reported = {
      id: "gw",
      name: "gw",
      package: "@opencode/ai/providers/openai",
      settings: { baseURL: "https://gw/v1", timeout: false, chunkTimeout: 900 },
      models: [{ modelID: "a", variants: ["low", "high"], limit: { context: 1000 }, toolCall: false }, { modelID: "b", variants: ["high", "max"], reasoning: true }, { name: "no id" }],
      headers: [{ name: "X-Key", length: 12 }],
      env: [{ name: "REGION", length: 2 }],
      apiKeyEnvName: "GW_KEY",
      credential: "key",
    };
    const form = customFormFromReported(reported);
    expect(form).toEqual({
      id: "gw",
      name: "",
      package: "@opencode/ai/providers/openai",
      protocol: "openai-responses",
      baseURL: "https://gw/v1",
      models: "a, b",
      variants: "low, high, max",
      timeout: "false",
      headerTimeout: "",
      chunkTimeout: "900",
      headers: [{ name: "X-Key", value: "", secret: true }],
      env: [{ name: "REGION", value: "", secret: true }],
      apiKeyEnvName: "GW_KEY",
      limits: {
        a: { context: "1000", input: "", output: "", reasoning: false, imageInput: false, toolCall: false, disabled: false },
        b: { context: "", input: "", output: "", reasoning: true, imageInput: false, toolCall: true, disabled: false },
      },
    });
    // Saved as it comes back, the empty header is refused rather than sent blank.
    const again = { ...form, source: "manual" as const, apiKey: "", secretKeyRef: "" };
    expect(buildCustomProviderPayload(again)).toEqual({ ok: false, error: "请填写 Header「X-Key」的值" });
    const withoutRows = buildCustomProviderPayload({ ...again, headers: [], env: [] });
    expect(withoutRows).toMatchObject({ ok: true, body: { package: "@opencode/ai/providers/openai", settings: { baseURL: "https://gw/v1", timeout: false, chunkTimeout: 900 }, apiKeyEnvName: "GW_KEY" } });
    expect(withoutRows.ok && withoutRows.body).not.toHaveProperty("apiKey");
  });
  it("splits variants on commas, the Chinese comma, line breaks and spaces", () => {
    expect(splitVariants("a,b，c\r\nd e")).toEqual(["a", "b", "c", "d", "e"]);
  });
});

describe("sign-in flows and credentials", () => {
  it.each([
    [{ id: "c", status: "error", error: "exit 1" }, 0, { state: "failed", attemptID: "c", error: "exit 1" }],
    [{ id: "c", status: "polling", instructions: "claude setup-token", expiresAt: 9000 }, 1000, { state: "pending", attemptID: "c", needsCode: false, expiresAt: 9000, leftMs: 8000, instructions: "claude setup-token" }],
    [{ id: "a", status: "succeeded" }, 0, { state: "completed", attemptID: "a" }],
    [{ id: "a", status: "canceled" }, 0, { state: "cancelled", attemptID: "a" }],
    [{ id: "a", status: "pending", expiresAt: 100 }, 100, { state: "expired", attemptID: "a" }],
    [{ id: "a", status: "pending", mode: "code", url: "https://auth.test/x", expiresAt: 545000 }, 0, { state: "pending", attemptID: "a", url: "https://auth.test/x", needsCode: true, expiresAt: 545000, leftMs: 545000 }],
    [{ id: "a", status: "pending", url: "javascript:alert(1)" }, 0, { state: "pending", attemptID: "a", needsCode: false, expiresAt: null, leftMs: null }],
  ])("%j", (attempt, now, expected) => {
    expect(authFlowFromAttempt({ attempt }, now)).toEqual(expected);
  });

  it("counts down in two-digit minutes and seconds", () => {
    expect([formatCountdown(545000), formatCountdown(-5), formatCountdown(3599999)]).toEqual(["09:05", "00:00", "59:59"]);
  });

  it("merges credential rows with integration connections, active first, popular integrations first", () => {
    const rows = [
      { id: "c1", integrationID: "zz", label: "b" },
      { id: "c2", integrationID: "openai", methodType: "oauth", active: false },
      { id: "c3", providerID: "openai", label: "a", active: true },
    ].map(parseCredential);
    const integrations = [parseIntegration({ id: "openai", connections: [{ id: "c2", integrationID: "openai" }, { id: "c4", label: "z" }] })!];
    const groups = credentialsByIntegration(rows.filter((x) => x !== null), integrations);
    expect(groups.map((g) => [g.integrationID, g.credentials.map((c) => `${c.id}:${c.label}`)])).toEqual([
      ["openai", ["c3:a", "c2:OAuth 账号", "c4:z"]],
      ["zz", ["c1:b"]],
    ]);
  });
});

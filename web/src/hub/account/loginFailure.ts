export type LoginFailureKind = "bad-url" | "unreachable" | "bad-credentials" | "server-error";

const COPY: Record<LoginFailureKind, { what: readonly [string, string]; next: readonly [string, string] }> = {
  "bad-url": {
    what: ["Hub 地址格式不对", "Check the Hub URL"],
    next: ["请填 Hub 地址，例如 https://hub.example.com。省略协议时默认使用 HTTPS。", "Enter an address such as https://hub.example.com. HTTPS is the default."],
  },
  unreachable: {
    what: ["连不上 Hub", "Cannot reach the Hub"],
    next: [
      "核对地址和端口。连接内网 Hub 时，先连上同一局域网或团队 VPN。",
      "Check the address and port. For a private Hub, join the same local network or your team VPN.",
    ],
  },
  "bad-credentials": {
    what: ["用户名或密码不对", "Incorrect username or password"],
    next: ["请用这个 Hub 的账号登录。忘记密码可以联系管理员。", "Use the account for this Hub. Ask your admin if you forgot your password."],
  },
  "server-error": {
    what: ["Hub 响应异常", "Unexpected Hub response"],
    next: [
      "请确认填的是 Hub 地址。如果地址正确，请稍后重试或联系管理员。",
      "Check that the address points to a Hub, then try again or contact your admin.",
    ],
  },
};

export const LOGIN_FAILURE_TEXTS = Object.fromEntries(
  Object.entries(COPY).flatMap(([kind, pair]) => [
    [`login.failure.${kind}.what`, pair.what],
    [`login.failure.${kind}.next`, pair.next],
  ]),
) as Record<string, readonly [string, string]>;

export function classifyLoginFailure(networkFailed: boolean, status: number): Exclude<LoginFailureKind, "bad-url"> {
  if (networkFailed) return "unreachable";
  return status === 401 || status === 403 ? "bad-credentials" : "server-error";
}

export function loginFailureCopy(kind: LoginFailureKind, english: boolean): { what: string; next: string } {
  const copy = COPY[kind] ?? COPY["server-error"];
  const i = english ? 1 : 0;
  return { what: copy.what[i], next: copy.next[i] };
}

// The role an agent plays, read from words: its tags and description, then
// its department names from the deepest up to the second level, then its
// alias, then its root department. The first of these sources in which any
// role's word appears decides, the roles tried in a fixed order within it.
//
// Short Latin words match only as whole words, bounded by ASCII letters and
// digits alone: "qa_bot", "qa-bot" and "qa测试" are QA, "aqa" is not, and
// "modern" holds no "rn". Other words match anywhere, which Chinese needs.
export const ROLES = ["pm", "eng", "client", "qa", "ops", "sec", "design", "general"] as const;
export type Role = (typeof ROLES)[number];

const MATCH_ORDER: readonly Role[] = ["sec", "client", "qa", "ops", "design", "pm", "eng"];

const whole = (word: string) => `(?<![A-Za-z0-9])${word}(?![A-Za-z0-9])`;
const escape = (word: string) => word.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
const anywhere = (words: string[]) => words.map(escape);

const PATTERNS: Record<Exclude<Role, "general">, RegExp> = {
  sec: new RegExp(anywhere(["安全", "密钥", "secret", "security", "vault", "auth", "合规", "风控", "审计"]).join("|"), "i"),
  client: new RegExp(
    [
      ...anywhere(["客户端", "前端"]),
      "ui\\/?ux",
      ...anywhere(["ios", "android", "flutter", "react native"]),
      whole("rn"),
      ...anywhere(["桌面", "desktop", "鸿蒙", "harmony", "app端", "web端", "小程序", "frontend"]),
    ].join("|"),
    "i",
  ),
  qa: new RegExp([...anywhere(["测试"]), whole("qa"), ...anywhere(["质检", "验收", "回归", "巡检"]), whole("e2e"), ...anywhere(["质量"])].join("|"), "i"),
  ops: new RegExp(
    [...anywhere(["运维", "基建", "infra", "devops"]), whole("sre"), ...anywhere(["发布", "发版"]), "ci\\/?cd", ...anywhere(["部署", "监控", "服务器", "daemon", "集群", "打包", "签名"])].join("|"),
    "i",
  ),
  design: new RegExp(anywhere(["设计", "内容", "营销", "运营", "文档", "文案", "宣传", "视觉", "品牌", "视频", "媒体", "design", "content", "marketing", "growth"]).join("|"), "i"),
  pm: new RegExp(
    [...anywhere(["统筹", "产品"]), whole("pm"), ...anywhere(["需求", "协调", "调度", "总监", "负责人", "主管", "管家", "架构师", "总控", "product", "coord"])].join("|"),
    "i",
  ),
  eng: new RegExp(
    [
      ...anywhere(["研发", "工程", "后端", "服务端", "服务", "核心", "引擎", "模型", "算法", "数据"]),
      whole("hub"),
      ...anywhere(["runtime", "backend", "server"]),
      whole("dev"),
      whole("eng"),
      ...anywhere(["code"]),
    ].join("|"),
    "i",
  ),
};

function roleIn(text: string): Role | null {
  if (text.trim() === "") return null;
  for (const role of MATCH_ORDER) if (PATTERNS[role as Exclude<Role, "general">].test(text)) return role;
  return null;
}

export interface RoleSources {
  tags?: readonly string[];
  description?: string;
  // Department names from the agent's own department up to the root.
  departmentsDeepestFirst: readonly string[];
  alias: string;
}

export function roleOf(agent: RoleSources): Role {
  const names = agent.departmentsDeepestFirst;
  const sources = [
    [...(agent.tags ?? []), agent.description ?? ""].join(" "),
    names.slice(0, Math.max(0, names.length - 1)).join(" "),
    agent.alias,
    names.length > 0 ? names[names.length - 1] : "",
  ];
  for (const source of sources) {
    const role = roleIn(source);
    if (role) return role;
  }
  return "general";
}

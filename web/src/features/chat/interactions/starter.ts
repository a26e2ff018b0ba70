// The starter view of a conversation without any rows.
import type { ChatRow } from "../model/chatRow";
import { isRecalledTask } from "./recall";

export type StarterHint = "readOnly" | "offline" | "working" | "typing" | "default";

export function shouldShowFirstChatStarter(s: { loaded: boolean; rows: number; draftsLoaded: boolean }): boolean {
  return s.loaded && s.rows === 0 && s.draftsLoaded;
}

export function starterHint(s: { readOnly: boolean; status: string; typing: boolean }): StarterHint {
  if (s.readOnly) return "readOnly";
  const status = s.status.trim().toLowerCase();
  if (status === "offline" || status === "error" || status === "faulty") return "offline";
  if (status === "working" || status === "running" || status === "busy") return "working";
  if (s.typing) return "typing";
  return "default";
}

export interface StarterActions {
  examples: boolean;
  readOnlyCheck: boolean;
}

export function starterActions(s: { readOnly: boolean; status: string; typing: boolean; composerEmpty: boolean }): StarterActions {
  if (s.readOnly) return { examples: false, readOnlyCheck: false };
  const online = !["offline", "error", "faulty", ""].includes(s.status.trim().toLowerCase());
  return { examples: s.composerEmpty, readOnlyCheck: !s.typing && online };
}

export const STARTER_TASKS = {
  zh: {
    plan: "我要准备一场产品发布会。请拆成 3 个步骤，列出每一步要交付什么。",
    post: "写一段公众号开场白，介绍如何用手机指挥电脑上的 AI。只写草稿，不发布。",
    check:
      "【只读验证】请不要修改、创建或删除任何文件。直接检查当前工作目录状态（是否为空目录）并确认你的运行时与基础环境信息，用 3 条简短要点回复我，让我确认连接已就绪。",
  },
  en: {
    plan: "Help me plan a product launch. List three steps and the result of each step.",
    post: "Draft a post about using Ravo to control a computer from a phone. Do not publish.",
    check:
      "[Read-only check] Do not modify, create, or delete any files. Check the current working directory status (including whether it is empty) and confirm your runtime and basic environment info, then reply in 3 short bullet points so I can verify everything is ready.",
  },
} as const;

export const starterTaskForLanguage = (language: string) => (language.startsWith("zh") ? STARTER_TASKS.zh : STARTER_TASKS.en);

const FINISHED = new Set(["replied", "completed", "done", ""]);

export function isValidFirstReplyMessage(row: ChatRow, alias: string): boolean {
  const status = (row.status ?? "").trim().toLowerCase();
  if (row._failed || isRecalledTask(row) || status === "recalled" || status === "cancelled" || status === "failed") return false;
  if (row._proactive) return Boolean((row.content ?? "").trim());
  if ((row.result ?? "").trim() && FINISHED.has(status)) return true;
  return row.from_name === alias && Boolean((row.content ?? "").trim());
}

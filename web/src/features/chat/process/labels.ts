// What a step is called: structured parts (an action with its parameters,
// a target, whether it is still running) from which the shown label is
// derived, so that a finished tool step only clears its running flag.

export interface Text {
  key: string;
  params?: Record<string, string | number>;
}

export const text = (key: string, params?: Record<string, string | number>): Text => (params ? { key, params } : { key });

const clean = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export function phaseLabel(phase: string, runtime: string | null): Text {
  const r = clean(runtime);
  switch (phase) {
    case "delivered":
      return text("chat.process.phase.delivered");
    case "spawning":
    case "starting":
      return r ? text("chat.process.phase.starting", { runtime: r }) : text("chat.process.phase.startingAi");
    case "connecting":
      return r ? text("chat.process.phase.connecting", { runtime: r }) : text("chat.process.phase.connectingAi");
    case "loading_session":
      return text("chat.process.phase.loadingSession");
    case "setting_model":
      return text("chat.process.phase.settingModel");
    case "running_tool":
      return text("chat.process.phase.runningTool");
    case "streaming":
      return text("chat.process.phase.streaming");
    case "idle":
      return text("chat.process.phase.idle");
    default:
      return text("chat.process.phase.thinking");
  }
}

// Internal words of the event protocol never reach the screen.
const JARGON = /\b(?:tool_start|tool_end|text_delta|turn_state|local_ipc|remote_stage|ACP)\b/g;
export const stripJargon = (value: string): string => value.replace(JARGON, "").replace(/[ \t]{2,}/g, " ").trim();

const FILE_FIELDS = ["path", "file", "filename", "target", "query", "url"];
const ARG_PATH_FIELDS = ["file_path", "filePath", "path", "notebook_path", "file", "filename", "target", "url"];
const FILE_NAME_CUT = 45;
const FILE_NAME_MAX = 48;

function lastComponent(value: string): string {
  const parts = value.replace(/[?#].*$/, "").split(/[\\/]/).filter(Boolean);
  return parts.length ? parts[parts.length - 1] : value;
}

export function shownFileName(data: Record<string, unknown>, args: unknown): string {
  let raw = "";
  for (const f of FILE_FIELDS) if (!raw) raw = clean(data[f]);
  if (!raw && args && typeof args === "object") for (const f of ARG_PATH_FIELDS) if (!raw) raw = clean((args as Record<string, unknown>)[f]);
  if (!raw) return "";
  const name = lastComponent(raw);
  const points = [...name];
  return points.length > FILE_NAME_MAX ? points.slice(0, FILE_NAME_CUT).join("") + "…" : name;
}

export interface ToolAction {
  action: Text;
  target: string;
  // "调用 X（file）" puts its target in brackets.
  bracketTarget: boolean;
}

const READ = /^(?:read|read_file|readfile|view|cat|open_file|notebookread)$/;
const EDIT = /(?:edit|write|replace|patch|create|str_replace|multiedit|apply_diff)/;
const SHELL = /^(?:bash|shell|sh|zsh|exec|execute|run|run_command|run_shell_command|terminal|command|local_shell|exec_command)$/;
const SEARCH = /^(?:grep|glob|find|ls|list|list_files|list_dir|search|search_files|codebase_search|ripgrep|rg)$/;
const WEB = /^(?:web_search|websearch|web_fetch|webfetch|fetch|browse|search_web|google_search)$/;
const COLLABORATION: Record<string, string> = {
  send_message: "chat.process.tool.sendMessage",
  create_task: "chat.process.tool.createTask",
  reply_task: "chat.process.tool.replyTask",
  list_nodes: "chat.process.tool.listNodes",
};
const NAME_OK = /^[\p{L}\p{N}\p{Script=Han} ]{1,36}$/u;
const SECRET_WORDS = /secret|password|credential|token|key/i;

function commandAction(command: string): Text {
  const c = command.trim();
  if (/\b(?:vitest|jest|pytest|mocha|ctest|go test|cargo test|npm (?:run )?test|yarn test|pnpm test)\b/.test(c)) return text("chat.process.tool.test");
  if (/\b(?:tsc|mypy|pyright|typecheck|type-check)\b/.test(c)) return text("chat.process.tool.typecheck");
  if (/\b(?:eslint|ruff|flake8|clippy|lint)\b/.test(c)) return text("chat.process.tool.lint");
  if (/\b(?:npm (?:ci|install|i)|pip3? install|apt(?:-get)? install|yarn add|pnpm add|cargo add)\b/.test(c)) return text("chat.process.tool.install");
  if (/\b(?:make|cmake --build|npm run build|cargo build|go build|ninja)\b/.test(c)) return text("chat.process.tool.build");
  const script = /^(?:python3?|node|bash|sh|ruby|deno|bun|perl|tsx|ts-node)\s+([^\s-][^\s]*)/.exec(c);
  if (script) {
    const name = lastComponent(script[1]);
    return SECRET_WORDS.test(c) ? text("chat.process.tool.script") : text("chat.process.tool.scriptNamed", { name });
  }
  return text("chat.process.tool.exec");
}

export function toolAction(rawName: string, data: Record<string, unknown>, args: unknown): ToolAction {
  const name = stripJargon(rawName)
    .replace(/^default_api:/, "")
    .replace(/^mcp_[^_]+_/, "");
  const lower = name.toLowerCase();
  const file = shownFileName(data, args);
  const argRecord = args && typeof args === "object" ? (args as Record<string, unknown>) : {};
  if (READ.test(lower)) return { action: text("chat.process.tool.read"), target: file, bracketTarget: false };
  if (EDIT.test(lower)) return { action: text("chat.process.tool.edit"), target: file, bracketTarget: false };
  if (SHELL.test(lower)) {
    const command = clean(argRecord.command) || clean(argRecord.cmd) || (typeof args === "string" ? args : "");
    return { action: command ? commandAction(command) : text("chat.process.tool.command"), target: "", bracketTarget: false };
  }
  if (SEARCH.test(lower)) return { action: text("chat.process.tool.search"), target: "", bracketTarget: false };
  if (WEB.test(lower)) return { action: text("chat.process.tool.web"), target: "", bracketTarget: false };
  if (COLLABORATION[lower]) return { action: text(COLLABORATION[lower]), target: "", bracketTarget: false };
  const readable = name.replace(/[_./-]+/g, " ").trim();
  if (readable && NAME_OK.test(readable)) return { action: text("chat.process.tool.call", { name: readable }), target: file, bracketTarget: true };
  return { action: text("chat.process.tool.generic"), target: "", bracketTarget: false };
}

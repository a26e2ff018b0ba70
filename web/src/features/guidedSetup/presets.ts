// The model sources offered without a Hub provider: the built-in services
// (their public API addresses), a local model on this machine, and the
// recipes' template steps.
import type { Protocol, Recipe } from "./rules";

export interface Preset {
  id: string;
  name: string;
  protocol: Protocol;
  base: string;
  model: string;
  needsKey: boolean;
  primary: boolean;
}

export const PRESETS: readonly Preset[] = [
  { id: "deepseek", name: "DeepSeek", protocol: "chat", base: "https://api.deepseek.com/v1", model: "deepseek-chat", needsKey: true, primary: true },
  { id: "minimax", name: "MiniMax", protocol: "chat", base: "https://api.minimax.chat/v1", model: "MiniMax-Text-01", needsKey: true, primary: true },
  { id: "openai", name: "OpenAI", protocol: "responses", base: "https://api.openai.com/v1", model: "gpt-4.1-mini", needsKey: true, primary: true },
  { id: "anthropic", name: "Anthropic", protocol: "anthropic", base: "https://api.anthropic.com/v1", model: "claude-3-5-haiku-latest", needsKey: true, primary: true },
  { id: "dashscope", name: "DashScope", protocol: "chat", base: "https://dashscope.aliyuncs.com/compatible-mode/v1", model: "qwen-plus", needsKey: true, primary: false },
  { id: "kimi", name: "Kimi", protocol: "chat", base: "https://api.moonshot.cn/v1", model: "moonshot-v1-8k", needsKey: true, primary: false },
  { id: "zhipu", name: "Zhipu", protocol: "chat", base: "https://open.bigmodel.cn/api/paas/v4", model: "glm-4-flash", needsKey: true, primary: false },
  { id: "openrouter", name: "OpenRouter", protocol: "chat", base: "https://openrouter.ai/api/v1", model: "openai/gpt-4o-mini", needsKey: true, primary: false },
  { id: "local", name: "Local", protocol: "chat", base: "http://127.0.0.1:11434/v1", model: "qwen2.5:7b", needsKey: false, primary: false },
];

// Each recipe's goal and its three template steps, as [Chinese, English] text keys.
export const RECIPE_STEPS: Record<Recipe, number> = { publish: 3, dev: 3, research: 3, organize: 3 };

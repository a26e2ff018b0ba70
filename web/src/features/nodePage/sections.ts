// The node page's sections, their rail groups, which of them a node shows,
// and the remembered choice.
import type { HubConfig } from "#/hub/config";

export type NodeSectionKey = "overview" | "model" | "secrets" | "rules" | "skills" | "files" | "tasks" | "schedules" | "logs" | "permissions" | "communication" | "danger";

export const NODE_SECTIONS: ReadonlyArray<{ key: NodeSectionKey; label: string; icon: string }> = [
  { key: "overview", label: "概览", icon: "grid-outline" },
  { key: "model", label: "模型与运行时", icon: "hardware-chip-outline" },
  { key: "secrets", label: "密钥", icon: "key-outline" },
  { key: "rules", label: "规则文件", icon: "document-text-outline" },
  { key: "skills", label: "技能", icon: "extension-puzzle-outline" },
  { key: "files", label: "项目文件夹", icon: "folder-open-outline" },
  { key: "tasks", label: "任务", icon: "list-outline" },
  { key: "schedules", label: "定时任务", icon: "alarm-outline" },
  { key: "logs", label: "运行日志", icon: "document-text-outline" },
  { key: "permissions", label: "权限", icon: "shield-checkmark-outline" },
  { key: "communication", label: "通信权限", icon: "swap-horizontal-outline" },
  { key: "danger", label: "危险操作", icon: "warning-outline" },
];

export const NODE_SECTION_GROUPS: ReadonlyArray<readonly NodeSectionKey[]> = [["overview"], ["model", "secrets", "rules", "skills", "files"], ["tasks", "schedules", "logs"], ["permissions", "communication"], ["danger"]];

export interface VisibilityFacts {
  hasRulesTarget: boolean;
  skillsCapable: boolean;
  // False only when the node says it cannot hold secrets.
  secretsAllowed: boolean;
  permissionsAllowed: boolean;
  readOnly: boolean;
  // Whether this build has the section's view at all.
  mounted(key: NodeSectionKey): boolean;
}

export function visibleSections(f: VisibilityFacts): NodeSectionKey[] {
  return NODE_SECTIONS.map((s) => s.key).filter((key) => {
    if (key !== "overview" && !f.mounted(key)) return false;
    switch (key) {
      case "rules":
        return f.hasRulesTarget;
      case "skills":
        return f.skillsCapable;
      case "secrets":
        return f.secretsAllowed;
      case "permissions":
        return f.permissionsAllowed;
      case "danger":
      case "communication":
        return !f.readOnly;
      default:
        return true;
    }
  });
}

// A remembered section that is not shown falls back to the first shown, else the overview.
export function chosenSection(remembered: unknown, visible: readonly NodeSectionKey[]): NodeSectionKey {
  if (typeof remembered === "string" && (visible as readonly string[]).includes(remembered)) return remembered as NodeSectionKey;
  return visible[0] ?? "overview";
}

export const sectionMemoryKey = (mode: "info" | "detail", cfg: Pick<HubConfig, "profileId" | "serverUrl">, alias: string): string =>
  `nodeSection:${mode}:${cfg.profileId || cfg.serverUrl}:${alias}`;

export const COMPACT_WIDTH = 640;
export const CONTENT_MAX_WIDTH = 1080;
// The rules editor and the logs take the page's height, down to this.
export const RULES_EDITOR_MIN_HEIGHT = 120;
// Sections that fill the page's height instead of scrolling with it.
export const fillsPage = (key: NodeSectionKey): boolean => key === "rules" || key === "logs";
export const factColumns = (width: number): number => (width >= 900 ? 3 : width >= 480 ? 2 : 1);

import { registerTranslations } from "#/i18n/translate";

export const NODE_SKILLS_TEXTS = {
  "nodeSkills.title": ["技能", "Skills"],
  "nodeSkills.info": [
    "这个节点实际能加载的技能(只读)。SKILL.md 所在目录由节点按自己的运行时决定,这里只能查看,不能修改。",
    "The skills this node can actually load (read-only). The node decides where SKILL.md lives for its runtime; they can be viewed here, not changed.",
  ],
  "nodeSkills.infoRoots": [
    "这个节点实际能加载的技能(只读)。扫描目录：{roots}。这里只能查看,不能修改。",
    "The skills this node can actually load (read-only). Scanned folders: {roots}. They can be viewed here, not changed.",
  ],
  "nodeSkills.count": ["共 {n} 个技能", "{n} skills"],
  "nodeSkills.none": ["这个节点的运行时目录下还没有技能", "This node's runtime folder has no skills yet"],
  "nodeSkills.reading": ["正在向节点读取技能…", "Reading skills from the node…"],
  "nodeSkills.failed": ["节点读取技能失败:{error}", "The node failed to read its skills: {error}"],
  "nodeSkills.unparsable": ["节点返回的技能内容无法解析", "The skills the node returned could not be read"],
  "nodeSkills.pick": ["选一个技能查看内容", "Pick a skill to see its text"],
  "nodeSkills.badge.team": ["团队", "Team"],
  "nodeSkills.badge.hub": ["技能库", "Library"],
  "nodeSkills.badge.user": ["用户", "User"],
  "nodeSkills.badge.system": ["内置", "Built-in"],
  "nodeSkills.badge.project": ["项目", "Project"],
  "nodeSkills.library.title": ["技能库", "Skill library"],
  "nodeSkills.library.search": ["搜索已发布技能…", "Search published skills…"],
  "nodeSkills.library.empty": ["暂无可安装的已发布技能", "No published skills to install"],
  "nodeSkills.library.loading": ["正在读取技能库…", "Reading the skill library…"],
  "nodeSkills.library.install": ["安装", "Install"],
  "nodeSkills.library.update": ["更新", "Update"],
  "nodeSkills.library.installing": ["安装中…", "Installing…"],
  "nodeSkills.library.uninstall": ["卸载", "Uninstall"],
  "nodeSkills.library.uninstalling": ["卸载中…", "Uninstalling…"],
  "nodeSkills.library.installed": ["已安装「{name}」", "Installed “{name}”"],
  "nodeSkills.library.uninstalled": ["已卸载「{name}」", "Uninstalled “{name}”"],
  "nodeSkills.library.hint": ["（{hint}）", " ({hint})"],
  "nodeSkills.library.installFailed": ["安装失败：{error}", "Install failed: {error}"],
  "nodeSkills.library.uninstallFailed": ["卸载失败：{error}", "Uninstall failed: {error}"],
} as const satisfies Record<string, readonly [string, string]>;

registerTranslations(NODE_SKILLS_TEXTS);

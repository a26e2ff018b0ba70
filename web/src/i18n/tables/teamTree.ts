// Texts of the agent team tree on the members page.
import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "users.teams.title": ["Agent 团队", "Agent teams"],
  "users.teams.intro": ["Agent 自己的组织树,和人的部门互不影响;一个 Agent 最多归一个团队。", "The agents' own tree, apart from people's departments; an agent belongs to at most one team."],
  "users.teams.unassigned": ["未分组", "No team"],
  "users.teams.new": ["+ 新建团队", "+ New team"],
  "users.teams.newChild": ["+ 新建子团队", "+ New sub-team"],
  "users.teams.rename": ["重命名团队", "Rename team"],
  "users.teams.move": ["移动到…", "Move to…"],
  "users.teams.topLevel": ["顶层", "Top level"],
  "users.teams.delete": ["删除团队", "Delete team"],
  "users.teams.deleteConfirm": ["删除「{name}」?里面的 {n} 个 Agent 会回到未分组。", "Delete “{name}”? Its {n} agents return to no team."],
  "users.teams.deleteBlocked": ["有 {n} 个子团队,先删掉或移走才能删除", "It has {n} sub-teams; delete or move them first"],
  "users.teams.assign": ["分配到团队…", "Assign to a team…"],
  "users.teams.reassign": ["调到其他团队…", "Move to another team…"],
  "users.teams.name": ["团队名称", "Team name"],
  "users.teams.save": ["保存", "Save"],
  "users.teams.cancel": ["取消", "Cancel"],
  "users.teams.confirm": ["删除", "Delete"],
  "users.teams.empty": ["还没有团队", "No teams yet"],
  "users.teams.agentCount": ["{n} 个 Agent", "{n} agents"],
  "users.teams.noAgents": ["没有未分组的 Agent", "Every agent is in a team"],
  "users.teams.loading": ["正在读取团队…", "Reading teams…"],
  "users.teams.failed": ["没有读到团队：{reason}", "Teams could not be read: {reason}"],
  "users.teams.saved": ["已保存", "Saved"],
});

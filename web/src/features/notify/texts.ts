import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "notify.titleMany": ["{agent}({count} 条新消息)", "{agent} ({count} new messages)"],
  "notify.taskDueTitle": ["任务提醒", "Task reminder"],
  "notify.code": ["［代码］", "[code]"],
  "notify.codeLanguage": ["［{language} 代码］", "[{language} code]"],
  "notify.table": ["［表格］", "[table]"],
  "notify.tableRow": ["［表格：{cells}］", "[table: {cells}]"],
  "notify.image": ["［图片］", "[image]"],
  "notify.listJoin": ["；", "; "],
});

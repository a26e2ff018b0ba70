import { registerTranslations } from "#/i18n/translate";

export const NODE_RULES_TEXTS = {
  "nodeRules.title": ["规则文件", "Rules file"],
  "nodeRules.info": [
    "这是节点工作目录里的 {file}，节点每次开会话都会读它。保存会直接覆盖节点机器上的这个文件；文件名和位置由节点自己决定，这里改不了。",
    "This is {file} in the node's working directory; the node reads it at the start of every session. Saving overwrites this file on the node's machine; the node decides the file's name and place, which cannot be changed here.",
  ],
  "nodeRules.mode.read": ["阅读", "Read"],
  "nodeRules.mode.edit": ["编辑", "Edit"],
  "nodeRules.mode.split": ["左右", "Side by side"],
  "nodeRules.save": ["保存", "Save"],
  "nodeRules.saving": ["保存中…", "Saving…"],
  "nodeRules.reread": ["重新读取", "Read again"],
  "nodeRules.missingLocal": ["工作目录下还没有规则文件，可编辑后点击保存创建", "The working directory has no rules file yet; edit and save to create it"],
  "nodeRules.readError": ["读取出错：{message}", "Reading failed: {message}"],
  "nodeRules.saveError": ["保存出错：{message}", "Saving failed: {message}"],
  "nodeRules.readIncomplete": ["读取没有完成，请点「重新读取」", "The read did not finish; click “Read again”"],
  "nodeRules.saveAgain": ["上一条请求已结束，请再点一次保存", "The previous request has finished; click Save once more"],
  "nodeRules.empty": ["（空）", "(empty)"],
  "nodeRules.infoDoubleClick": ["阅读模式下双击任意内容，可跳到对应的源码行编辑。", " In read mode, double-click anything to edit its source line."],
  "nodeRules.outline": ["大纲", "Outline"],
  "nodeRules.outlineEmpty": ["没有标题", "No headings"],
  "nodeRules.divider": ["调整左右宽度", "Resize the two panes"],
  "nodeRules.find.open": ["查找", "Find"],
  "nodeRules.find.placeholder": ["查找", "Find"],
  "nodeRules.find.replacement": ["替换为", "Replace with"],
  "nodeRules.find.replace": ["替换", "Replace"],
  "nodeRules.find.replaceAll": ["全部替换", "Replace all"],
  "nodeRules.find.none": ["无结果", "No results"],
  "nodeRules.find.case": ["区分大小写", "Match case"],
  "nodeRules.find.previous": ["上一个", "Previous"],
  "nodeRules.find.next": ["下一个", "Next"],
  "nodeRules.find.close": ["关闭查找", "Close find"],
} as const satisfies Record<string, readonly [string, string]>;

registerTranslations(NODE_RULES_TEXTS);

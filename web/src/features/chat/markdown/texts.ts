import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "chat.markdown.foldMore": ["展开还有 {n} 行", "Show the rest ({n} more)"],
  "chat.markdown.foldLess": ["收起(共 {n} 行)", "Collapse ({n} lines)"],
  "chat.markdown.scrollTable": ["可横向滚动的表格", "Table, scrolls sideways"],
  "chat.markdown.copyCode": ["复制代码", "Copy code"],
});

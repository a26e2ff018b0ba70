import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "nodeName.empty": ["名字不能为空", "The name cannot be empty"],
  "nodeName.tooLong": ["名字最多 {max} 个字符", "At most {max} characters"],
  "nodeName.notNfc": ["名字需要是 Unicode NFC 规范形式", "The name must be in Unicode NFC form"],
  "nodeName.leadingDash": ["名字不能以 - 开头", "The name cannot start with -"],
  "nodeName.badChar": [
    "名字里不能有「{char}」：只能用文字、字母、数字、_ 和 -",
    "The name cannot contain “{char}”: use only letters, digits, _ and -",
  ],
  "nodeName.space": ["空格", "space"],
});

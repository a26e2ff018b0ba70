// One collator for every name list: Chinese names by reading, then Latin
// ones regardless of case.
export const localeOrder = new Intl.Collator("zh-CN");

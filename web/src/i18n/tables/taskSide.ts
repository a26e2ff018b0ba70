// Texts of the Tasks screen's sidebar: projects, tags and their managers.
import { registerTranslations, type TranslationTable } from "#/i18n/translate";

export const TASK_SIDE_TEXTS: TranslationTable = {
  // Tag op and tag creation failures, by the key the tag client returns.
  "tagErr.deadline": ["Hub 没有响应，请重试。", "The Hub did not answer. Please try again."],
  "tagErr.invalid_tag": ["标签 1–20 个字，不含控制字符。", "A tag is 1–20 characters, without control characters."],
  "tagErr.invalid_tag_color": ["颜色不对，请重选。", "That colour is not valid. Please pick again."],
  "tagErr.same_tag": ["新名字和原来一样。", "The new name is the same as the old one."],
  "tagErr.invalid_tag_op": ["这个 Hub 还不支持改父级（需求已提：Hub #2204）。", "This Hub cannot change parents yet (requested: Hub #2204)."],
  "tagErr.tag_cycle": ["父级不合法：不能挂到自己或自己的子标签下，层级也不能太深。", "Invalid parent: a tag cannot go under itself or its own children, and the tree cannot get too deep."],
  "tagErr.tag_not_found": ["这个标签已经不在了，列表已刷新。", "This tag no longer exists. The list was refreshed."],
  "tagErr.forbidden": ["你没有管理标签的权限。", "You are not allowed to manage tags."],
  "tagErr.other": ["没有保存，请重试。", "Not saved. Please try again."],
  "tagErr.tooManySources": ["一次最多合并 50 个标签。", "At most 50 tags can be merged at once."],
  "tagErr.needsTree": ["需要升级Hub后创建子标签", "Upgrade the Hub to create child tags"],
  "tagErr.parentMissing": ["父标签不存在或不可用，请刷新目录。", "The parent tag is missing or unavailable. Refresh the list."],
  "tagErr.exists": ["已存在同名标签，请使用其他名称。", "A tag with this name exists. Use another name."],
  "tagErr.depth": ["标签最多支持 4 层，请选择更上层的父标签。", "Tags go at most 4 levels deep. Pick a parent higher up."],
  "tagErr.createUnconfirmed": ["无法确认标签是否创建成功，请刷新目录后检查，勿重复提交。", "Could not confirm the tag was created. Refresh the list and check before trying again."],
  "tagErr.parentCycle": ["父标签层级存在循环，请刷新目录后重新选择。", "The parent tags form a loop. Refresh the list and pick again."],
  "tagErr.createUnsupported": ["这个 Hub 还不支持新建标签，升级 Hub 后再试。", "This Hub cannot create tags yet. Upgrade the Hub and try again."],
};

registerTranslations(TASK_SIDE_TEXTS);

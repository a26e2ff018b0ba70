// Texts of the phone task screen's dispatch log.
import type { TranslationTable } from "../translate";

export const taskDispatchTranslations: TranslationTable = {
  "tdispatch.chip.all": ["全部", "All"],
  "tdispatch.chip.running": ["进行中", "Running"],
  "tdispatch.chip.failed": ["失败", "Failed"],
  "tdispatch.chip.replied": ["已回复", "Replied"],
  "tdispatch.chip.count": ["{label} {n}", "{label} {n}"],
  "tdispatch.status.running": ["进行中", "Running"],
  "tdispatch.status.failed": ["失败", "Failed"],
  "tdispatch.status.replied": ["已回复", "Replied"],
  "tdispatch.status.pending": ["等待中", "Waiting"],
  "tdispatch.noContent": ["（无内容）", "(no content)"],
  "tdispatch.none": ["还没有派发记录", "Nothing dispatched yet"],
  "tdispatch.loading": ["正在读取派发记录…", "Loading the dispatch log…"],
  "tdispatch.failed": ["暂时无法读取派发记录", "Couldn't read the dispatch log"],
  "tdispatch.retry": ["重试", "Retry"],
  "tdispatch.more": ["正在读取更早的记录…", "Loading older entries…"],
};

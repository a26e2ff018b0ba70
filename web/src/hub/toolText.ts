// Texts of tool failures that mean the same across Hub versions.

// The Hub has no such tool: "unknown tool …", or "tool … not found".
export const isToolMissing = (text: string): boolean => /unknown tool/i.test(text) || /tool.*not found/i.test(text);

// A write refused because the record moved on since it was read.
export const isConflictText = (text: string): boolean => /409|conflict|revision/i.test(text);

// The interface's type faces. Chinese comes first: each platform's own UI face
// with its Chinese companion, and on Linux Noto Sans CJK (a Debian package the
// program depends on), whose Latin letters match its Chinese ones, before
// whatever the desktop's default sans face is.
export const UI_FONT_FAMILY =
  '-apple-system, BlinkMacSystemFont, "Segoe UI", "PingFang SC", "Hiragino Sans GB", "Microsoft YaHei", "Noto Sans CJK SC", "Noto Sans SC", system-ui, sans-serif';

export const MONO_FONT_FAMILY = 'ui-monospace, "SF Mono", Menlo, Consolas, "DejaVu Sans Mono", monospace';

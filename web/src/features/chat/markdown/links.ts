// Which link targets exist at all: only web addresses. Anything else
// ("javascript:", "data:", a path, "//host") is shown as text, so no click
// can run script or navigate the app's own window.
export function isSafeMarkdownUrl(url: string): boolean {
  return url.startsWith("http://") || url.startsWith("https://");
}

// What the opener is handed: a web address without blanks.
export const isOpenableUrl = (url: string): boolean => /^https?:\/\/\S+$/.test(url);

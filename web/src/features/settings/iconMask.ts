// The icon package's data addresses leave fill and stroke to its own style
// sheet (classes "ionicon", "ionicon-fill-none", "ionicon-stroke-width"). As
// a mask image the SVG is drawn on its own, without that sheet, and every
// outline would come out as a filled blob: the same rules go inside it.
const RULES = "<style>.ionicon{fill:black;stroke:black}.ionicon-fill-none{fill:none}.ionicon-stroke-width{stroke-width:32px}</style>";

export function maskableIcon(dataUrl: string): string {
  return dataUrl.replace(/(<svg\b[^>]*>)/, `$1${encodeURIComponent(RULES)}`);
}

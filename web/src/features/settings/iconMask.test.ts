// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { micOutline, serverOutline } from "ionicons/icons";
import { maskableIcon } from "./iconMask";

const svgOf = (dataUrl: string) => decodeURIComponent(dataUrl.slice(dataUrl.indexOf(",") + 1));

describe("maskableIcon", () => {
  it.each([
    ["strokes drawn through classes", micOutline],
    ["the fill-none class on the root", serverOutline],
  ])("puts the package's fill and stroke rules inside the picture (%s)", (_, icon) => {
    const svg = svgOf(maskableIcon(icon));
    expect(svg).toMatch(/^<svg\b[^>]*><style>\.ionicon\{fill:black;stroke:black\}\.ionicon-fill-none\{fill:none\}\.ionicon-stroke-width\{stroke-width:32px\}<\/style>/);
    expect(svg.match(/<style>/g)).toHaveLength(1);
    expect(svg.endsWith("</svg>")).toBe(true);
  });

  it("parses as an SVG document with the rules as its first child", () => {
    const doc = new DOMParser().parseFromString(svgOf(maskableIcon(micOutline)), "image/svg+xml");
    expect(doc.documentElement.firstElementChild?.tagName.toLowerCase()).toBe("style");
  });
});

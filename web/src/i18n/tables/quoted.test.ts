// @vitest-environment node
// The Chinese texts these screens must show as written, punctuation and
// blanks included (half- and full-width marks are mixed on purpose): each
// fixture row was copied once from the product's text list, and a "tidied"
// table entry fails here.
import { describe, expect, it } from "vitest";
import { translate } from "#/i18n/translate";
import usage from "./hubUsage.quoted.json";
import members from "./members.quoted.json";
import "./hubUsage";
import "./members";
import "./departmentEditing";
import "./teamTree";
import "./memberAccess";

describe.each([
  ["usage", usage],
  ["members", members],
])("%s texts", (_, rows: Record<string, string>) => {
  it.each(Object.entries(rows))("%s", (key, text) => {
    expect(translate(key, undefined, "zh")).toBe(text);
  });
});

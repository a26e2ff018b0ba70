import { expect, test } from "./fixtures";

// The colour at the window's centre, where the gradients have faded out.
async function centreColour(page: import("@playwright/test").Page): Promise<string> {
  return page.evaluate(() => getComputedStyle(document.body).backgroundColor);
}

const DARK = "rgb(17, 17, 19)";
const LIGHT = "rgb(246, 247, 249)";

const matrix: Array<[string | null, "light" | "dark", string]> = [
  [null, "light", LIGHT],
  [null, "dark", DARK],
  ["system", "light", LIGHT],
  ["system", "dark", DARK],
  ["light", "dark", LIGHT],
  ["dark", "light", DARK],
  ["Dark", "light", LIGHT],
];

for (const [stored, scheme, colour] of matrix) {
  test(`boot colour: stored ${stored ?? "nothing"} on a ${scheme} system`, async ({ page, dist }) => {
    await page.emulateMedia({ colorScheme: scheme });
    if (stored !== null) {
      await page.addInitScript((value) => localStorage.setItem("theme_mode_v1", value), stored);
    }
    await page.goto(`${dist.origin}/index.html`);
    expect(await centreColour(page)).toBe(colour);
  });
}

test("boot colour: a failing local storage follows the system", async ({ page, dist }) => {
  await page.emulateMedia({ colorScheme: "dark" });
  await page.addInitScript(() => {
    Object.defineProperty(window, "localStorage", {
      get() {
        throw new Error("storage disabled");
      },
    });
  });
  await page.goto(`${dist.origin}/index.html`);
  expect(await centreColour(page)).toBe(DARK);
  // The root still mounts: without storage there is simply no account.
  await expect(page.locator("#root > [data-screen]")).toHaveCount(1);
});

test("the document runs under the program's policy", async ({ page, dist }) => {
  const violations: string[] = [];
  page.on("console", (m) => {
    if (m.type() === "error" && /Content Security Policy/i.test(m.text())) violations.push(m.text());
  });
  await page.addInitScript(() => localStorage.setItem("theme_mode_v1", "dark"));
  const response = await page.goto(`${dist.origin}/?window=settings`);
  expect(response?.headers()["content-security-policy"]).toBe(dist.csp);
  // The hashed boot script and the bundle ran; no violation was reported.
  await expect(page.locator("html")).toHaveAttribute("data-boot-theme", "dark");
  await expect(page.locator("#root > [data-screen]")).toHaveAttribute("data-screen", "login");
  expect(violations).toEqual([]);
  // Any other inline script or handler stays blocked. (Eval cannot be shown
  // from here: the test's own evaluation is exempt from the page's policy.)
  expect(
    await page.evaluate(() => {
      const s = document.createElement("script");
      s.textContent = "window.__injected = 1";
      document.head.appendChild(s);
      document.body.setAttribute("onclick", "window.__clicked = 1");
      document.body.click();
      const w = window as { __injected?: number; __clicked?: number };
      return [w.__injected === undefined, w.__clicked === undefined];
    }),
  ).toEqual([true, true]);
});

test("the stand-in bridge answers the page that holds the shell's token", async ({ page, dist, withShell }) => {
  await withShell();
  await page.goto(`${dist.origin}/index.html`);
  const answers = await page.evaluate(async () => {
    const shell = (window as unknown as { __RAVO_SHELL__: { token: string; label: string; platform: string } })
      .__RAVO_SHELL__;
    const call = async (name: string, token: string | null) => {
      const headers: Record<string, string> = { "Content-Type": "application/json" };
      if (token !== null) headers["X-Ravo-Token"] = token;
      const r = await fetch(`${location.origin}/__ipc/${encodeURIComponent(name)}`, {
        method: "POST",
        headers,
        body: JSON.stringify({ a: "\u2028</script>" }),
      });
      return [r.status, await r.text()];
    };
    return {
      shell: [shell.label, shell.platform, Object.isFrozen(shell)],
      echo: await call("echo", shell.token),
      missing: await call("plugin:nosuch|x", shell.token),
      refused: await call("echo", null),
    };
  });
  expect(answers).toEqual({
    shell: ["main", "linux", true],
    echo: [200, '{"a":"\u2028</script>"}'],
    missing: [400, '"Command plugin:nosuch|x not found"'],
    refused: [403, '"bridge call refused"'],
  });
});

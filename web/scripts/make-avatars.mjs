// Draws the twenty preset avatars into public/avatars/ once; the pictures
// are committed, so the build never runs this. Every shape comes from a
// seeded generator, so running it again draws the same pictures.
//   node scripts/make-avatars.mjs
/* global document, FileReader -- draw() runs inside the browser page */
import { chromium } from "@playwright/test";
import { mkdirSync, writeFileSync } from "node:fs";

const SIZE = 256;
const COUNT = 20;
const out = new URL("../public/avatars/", import.meta.url);
mkdirSync(out, { recursive: true });

// Hue pairs spread round the colour wheel, soft enough for light and dark.
const palette = Array.from({ length: COUNT }, (_, i) => {
  const hue = (i * 137.508) % 360;
  return { bg: `hsl(${hue.toFixed(1)} 62% 58%)`, deep: `hsl(${((hue + 28) % 360).toFixed(1)} 58% 38%)`, light: `hsl(${((hue + 320) % 360).toFixed(1)} 80% 86%)` };
});

function draw({ index, size, colours }) {
  let seed = (index + 1) * 2654435761;
  const rand = () => {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return ((seed >>> 0) % 100000) / 100000;
  };
  const canvas = document.createElement("canvas");
  canvas.width = size;
  canvas.height = size;
  const g = canvas.getContext("2d");
  const grad = g.createLinearGradient(0, 0, size, size);
  grad.addColorStop(0, colours.bg);
  grad.addColorStop(1, colours.deep);
  g.fillStyle = grad;
  g.fillRect(0, 0, size, size);
  // A few soft blobs behind the figure.
  for (let i = 0; i < 4; i += 1) {
    g.globalAlpha = 0.18 + rand() * 0.12;
    g.fillStyle = i % 2 ? colours.light : "#ffffff";
    g.beginPath();
    g.arc(rand() * size, rand() * size, size * (0.12 + rand() * 0.22), 0, Math.PI * 2);
    g.fill();
  }
  g.globalAlpha = 1;
  // The figure: one of four shapes, turned and scaled by the seed.
  const cx = size / 2;
  const cy = size / 2;
  const r = size * (0.26 + rand() * 0.06);
  g.save();
  g.translate(cx, cy);
  g.rotate(rand() * Math.PI * 2);
  g.fillStyle = colours.light;
  g.strokeStyle = "rgba(255,255,255,0.9)";
  g.lineWidth = size * 0.03;
  g.beginPath();
  const kind = index % 4;
  if (kind === 0) g.arc(0, 0, r, 0, Math.PI * 2);
  else {
    const corners = kind === 1 ? 3 : kind === 2 ? 4 : 6;
    for (let k = 0; k < corners; k += 1) {
      const a = (k / corners) * Math.PI * 2;
      g.lineTo(Math.cos(a) * r * 1.15, Math.sin(a) * r * 1.15);
    }
    g.closePath();
  }
  g.fill();
  g.stroke();
  // Eyes, so that the shapes read as faces.
  g.restore();
  g.fillStyle = colours.deep;
  const eye = size * 0.035;
  const spread = size * 0.09;
  const eyeY = cy - size * 0.02;
  for (const dx of [-spread, spread]) {
    g.beginPath();
    g.arc(cx + dx, eyeY, eye, 0, Math.PI * 2);
    g.fill();
  }
  g.strokeStyle = colours.deep;
  g.lineWidth = size * 0.025;
  g.lineCap = "round";
  g.beginPath();
  g.arc(cx, eyeY + size * 0.05, size * 0.07, Math.PI * 0.2, Math.PI * 0.8);
  g.stroke();
  return new Promise((resolve) =>
    canvas.toBlob(
      (blob) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result.split(",")[1]);
        reader.readAsDataURL(blob);
      },
      "image/webp",
      0.9,
    ),
  );
}

const browser = await chromium.launch({ executablePath: process.env.RAVO_CHROMIUM ?? "/usr/bin/chromium" });
try {
  const page = await browser.newPage();
  for (let index = 0; index < COUNT; index += 1) {
    const base64 = await page.evaluate(draw, { index, size: SIZE, colours: palette[index] });
    const name = `avatar-${String(index + 1).padStart(2, "0")}.webp`;
    writeFileSync(new URL(name, out), Buffer.from(base64, "base64"));
    console.log(name);
  }
} finally {
  await browser.close();
}

// @vitest-environment node
import { describe, expect, it } from "vitest";
import { validateCustomAvatarUrl } from "./customUrl";
import { passesDecodeGuard, readImageSize } from "./imageHeader";
import { POOL_FILES, poolFileNameForAlias } from "./pool";
import { avatarSource, uploadedAvatarUrl } from "./source";
import { avatarFileProblem, avatarImageType, MAX_USER_AVATAR_BYTES, scaledAvatarSize, scalingSteps } from "./uploadRules";

describe("pool picture of a name", () => {
  it.each([
    ["", "avatar-02.webp"],
    ["a", "avatar-11.webp"],
    ["alice", "avatar-16.webp"],
    ["3f2b8c1e-0d4a-4c7e-9b1a-2f6d8e9c0a11", "avatar-19.webp"],
    ["智能体", "avatar-04.webp"],
    // Two UTF-16 units; a code-point loop lands elsewhere.
    ["😀", "avatar-03.webp"],
  ])("%j → %s", (alias, file) => {
    expect(poolFileNameForAlias(alias)).toBe(file);
  });

  it("stays inside the twenty shipped pictures for long names", () => {
    const name = "x".repeat(5000);
    expect(POOL_FILES).toContain(poolFileNameForAlias(name));
    expect(POOL_FILES).toHaveLength(20);
    expect(POOL_FILES[0]).toBe("avatar-01.webp");
    expect(POOL_FILES[19]).toBe("avatar-20.webp");
  });
});

describe("custom picture address", () => {
  it.each([
    ["", "empty"],
    ["   ", "empty"],
    ["https://a.example/x y.png", "spaces"],
    ["https://a.example/x\ty.png", "spaces"],
    ["ftp://a.example/x.png", "scheme"],
    ["data:image/png;base64,AAAA", "scheme"],
    ["file:///home/u/x.png", "scheme"],
    ["//a.example/x.png", "scheme"],
    [`https://a.example/${"x".repeat(2031)}`, "tooLong"],
    ["https://", "invalid"],
    ["http://[::1/x.png", "invalid"],
    ["https://user:pw@a.example/x.png", "credentials"],
    ["https://user@a.example/x.png", "credentials"],
    ["https://:pw@a.example/x.png", "credentials"],
  ])("%#: %s is refused as %s", (input, problem) => {
    expect(validateCustomAvatarUrl(input)).toEqual({ ok: false, problem });
  });

  it.each([
    ["  https://a.example/x.png  ", "https://a.example/x.png"],
    ["HTTP://A.example/x.png", "HTTP://A.example/x.png"],
    [`https://a.example/${"x".repeat(2048 - 18)}`, `https://a.example/${"x".repeat(2048 - 18)}`],
  ])("%#: %s is kept trimmed, as typed", (input, url) => {
    expect(validateCustomAvatarUrl(input)).toEqual({ ok: true, url });
  });
});

describe("what a stored avatar shows", () => {
  it.each([
    ["no avatar: the pool picture of the user id", null, { kind: "pool", src: "/avatars/avatar-16.webp" }],
    ["blank", "  ", { kind: "pool", src: "/avatars/avatar-16.webp" }],
    ["a preset", "/avatars/avatar-05.webp", { kind: "pool", src: "/avatars/avatar-05.webp" }],
    ["a preset outside the pool", "/avatars/avatar-21.webp", { kind: "pool", src: "/avatars/avatar-16.webp" }],
    ["a path climbing out of the pool", "/avatars/../api/x", { kind: "pool", src: "/avatars/avatar-16.webp" }],
    ["an uploaded picture", "/api/users/u1/avatar/0123abcd.png", { kind: "uploaded", path: "/api/users/u1/avatar/0123abcd.png" }],
    ["an uploaded-looking path of another shape", "/api/users/u1/avatar/x.jpg", { kind: "pool", src: "/avatars/avatar-16.webp" }],
    ["an outside address", "https://cdn.example/me.png", { kind: "custom", src: "https://cdn.example/me.png" }],
    ["an outside address with credentials", "https://u:p@cdn.example/me.png", { kind: "pool", src: "/avatars/avatar-16.webp" }],
  ])("%s", (_, stored, source) => {
    expect(avatarSource(stored, "alice")).toEqual(source);
  });

  it.each([
    ["the account's Hub", "http://127.0.0.1:4000", "/api/users/u1/avatar/v1.png", "http://127.0.0.1:4000/api/users/u1/avatar/v1.png"],
    ["a Hub under a path, trailing slash", "https://h.example/hub/", "/api/users/u1/avatar/v1.png", "https://h.example/hub/api/users/u1/avatar/v1.png"],
    ["not an uploaded path", "https://h.example", "//evil.example/api/users/u1/avatar/v1.png", null],
    ["a server address that does not parse", "not a url", "/api/users/u1/avatar/v1.png", null],
  ])("uploaded picture on %s", (_, serverUrl, path, url) => {
    expect(uploadedAvatarUrl(serverUrl, path)).toBe(url);
  });
});

// Headers only: enough bytes to carry the size, no picture data.
function png(width: number, height: number): Uint8Array {
  const b = new Uint8Array(33);
  b.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(b.buffer).setUint32(16, width);
  new DataView(b.buffer).setUint32(20, height);
  return b;
}

function jpeg(width: number, height: number, frameMarker = 0xc0): Uint8Array {
  const app0 = [0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0];
  // Huffman tables come first in some encoders and share the marker range.
  const dht = [0xff, 0xc4, 0, 4, 0, 0];
  const sof = [0xff, frameMarker, 0, 11, 8, height >> 8, height & 255, width >> 8, width & 255, 1, 1, 0x11, 0];
  return new Uint8Array([0xff, 0xd8, ...app0, 0xff, ...dht, ...sof, 0xff, 0xda]);
}

function riff(chunk: string, payload: number[]): Uint8Array {
  const head = [..."RIFF"].map((c) => c.charCodeAt(0)).concat([0, 0, 0, 0], [..."WEBP"].map((c) => c.charCodeAt(0)), [...chunk].map((c) => c.charCodeAt(0)), [0, 0, 0, 0]);
  return new Uint8Array([...head, ...payload, ...new Array(16).fill(0)]);
}

const vp8 = (w: number, h: number) => riff("VP8 ", [0, 0, 0, 0x9d, 0x01, 0x2a, w & 255, w >> 8, h & 255, h >> 8]);
function vp8l(w: number, h: number) {
  const bits = ((w - 1) | ((h - 1) << 14)) >>> 0;
  return riff("VP8L", [0x2f, bits & 255, (bits >> 8) & 255, (bits >> 16) & 255, bits >>> 24]);
}
const le24 = (n: number) => [n & 255, (n >> 8) & 255, (n >> 16) & 255];
const vp8x = (w: number, h: number) => riff("VP8X", [0, 0, 0, 0, ...le24(w - 1), ...le24(h - 1)]);

describe("image size from the header", () => {
  it.each([
    ["PNG", png(3000, 2000), { width: 3000, height: 2000 }],
    ["baseline JPEG after APP0 and DHT", jpeg(3000, 2000), { width: 3000, height: 2000 }],
    ["progressive JPEG", jpeg(640, 480, 0xc2), { width: 640, height: 480 }],
    ["lossy WebP", vp8(1024, 768), { width: 1024, height: 768 }],
    ["lossless WebP", vp8l(16384, 3), { width: 16384, height: 3 }],
    ["extended WebP", vp8x(20000, 10000), { width: 20000, height: 10000 }],
  ])("%s", (_, bytes, size) => {
    expect(readImageSize(bytes)).toEqual(size);
  });

  it.each([
    ["empty", new Uint8Array()],
    ["a PNG signature alone", png(1, 1).slice(0, 12)],
    ["a PNG of zero width", png(0, 10)],
    ["a JPEG whose scan starts before any frame", new Uint8Array([0xff, 0xd8, 0xff, 0xda, 0, 2])],
    ["a JPEG cut inside its frame header", jpeg(100, 100).slice(0, 28)],
    ["a JPEG with a broken segment length", new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 1, 0, 0])],
    ["a VP8 frame without its start code", riff("VP8 ", [0, 0, 0, 0, 0, 0, 16, 0, 16, 0])],
    ["a RIFF of another chunk", riff("ALPH", [1, 2, 3, 4])],
    ["GIF", new Uint8Array([..."GIF89a"].map((c) => c.charCodeAt(0)).concat([1, 0, 1, 0]))],
  ])("%s is unreadable", (_, bytes) => {
    expect(readImageSize(bytes)).toBeNull();
    expect(passesDecodeGuard(bytes)).toBe(false);
  });

  it.each([
    ["8000 × 5000, exactly the limit", png(8000, 5000), true],
    ["8000 × 5001", png(8000, 5001), false],
    ["8000 × 6000 JPEG", jpeg(8000, 6000), false],
    ["a WebP claiming 16384 × 16384", vp8l(16384, 16384), false],
    ["3000 × 2000 JPEG", jpeg(3000, 2000), true],
  ])("decode guard: %s → %s", (_, bytes, allowed) => {
    expect(passesDecodeGuard(bytes)).toBe(allowed);
  });
});

describe("upload limits", () => {
  it.each([
    [{ name: "a.jpg", type: "image/jpeg" }, "image/jpeg"],
    [{ name: "a.bin", type: "IMAGE/PNG" }, "image/png"],
    [{ name: "a.WEBP", type: "" }, "image/webp"],
    [{ name: "a.JPEG", type: "" }, "image/jpeg"],
    // A type the picker reported wins over the extension.
    [{ name: "a.png", type: "image/gif" }, null],
    [{ name: "a.gif", type: "" }, null],
    [{ name: "png", type: "" }, null],
  ])("type of %j → %s", (file, type) => {
    expect(avatarImageType(file)).toBe(type);
  });

  it.each([
    ["empty", 0, "size"],
    ["exactly 8 MiB", MAX_USER_AVATAR_BYTES, null],
    ["one byte over", MAX_USER_AVATAR_BYTES + 1, "size"],
    ["9 MB", 9_000_000, "size"],
    ["unknown size", Number.NaN, "size"],
  ])("a PNG of size %s → %s", (_, size, problem) => {
    expect(avatarFileProblem({ name: "a.png", type: "image/png", size })).toBe(problem);
  });

  it("checks the type before the size", () => {
    expect(avatarFileProblem({ name: "a.gif", type: "image/gif", size: 0 })).toBe("type");
  });

  it.each([
    [{ width: 3000, height: 2000 }, { width: 512, height: 341 }],
    [{ width: 2000, height: 3000 }, { width: 341, height: 512 }],
    [{ width: 4096, height: 4096 }, { width: 512, height: 512 }],
    [{ width: 10000, height: 3 }, { width: 512, height: 1 }],
    [{ width: 513, height: 200 }, { width: 512, height: 200 }],
    // Never up.
    [{ width: 512, height: 100 }, { width: 512, height: 100 }],
    [{ width: 40, height: 30 }, { width: 40, height: 30 }],
  ])("%j scales to %j", (from, to) => {
    expect(scaledAvatarSize(from)).toEqual(to);
  });

  it.each([
    [{ width: 3000, height: 2000 }, [{ width: 1500, height: 1000 }, { width: 750, height: 500 }, { width: 512, height: 341 }]],
    [{ width: 1024, height: 1024 }, [{ width: 512, height: 512 }]],
    [{ width: 1025, height: 1025 }, [{ width: 513, height: 513 }, { width: 512, height: 512 }]],
    [{ width: 300, height: 200 }, [{ width: 300, height: 200 }]],
  ])("%j is drawn down through %j", (from, steps) => {
    expect(scalingSteps(from, scaledAvatarSize(from))).toEqual(steps);
  });
});

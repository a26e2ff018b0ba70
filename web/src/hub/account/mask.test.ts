// @vitest-environment node
import { describe, expect, it } from "vitest";
import { displayHubAddress, maskHubAddress, maskedHubHost, maskUrlsInText } from "./mask";

describe("maskHubAddress", () => {
  it.each([
    ["https://hub.example.com", "https://h.e****.com"],
    ["localhost", "l****"],
    ["example.com", "e****.com"],
    ["http://192.168.1.20:9200/", "http://192.***.***.20:9200"],
    ["https://a.b.c.example.com/x?y", "https://a.b****.com/****"],
    ["https://hub.example.com#frag", "https://h.e****.com/****"],
    ["[fe80::1]:9200", "[fe80:****]:9200"],
    ["[::1]", "[****]"],
    ["[::ffff:10.0.0.1]", "[****]"],
    ["[zz]", "****"],
    ["[fe80::1", "****"],
    ["https://u:secret@hub.example.com", "https://h.e****.com"],
    ["https://hub.example.com:abc", "****"],
    ["\u0007 https://h.com\u007f ", "https://h****.com"],
    ["", ""],
    ["https://..", "https://****"],
  ])("%j → %j", (text, masked) => {
    expect(maskHubAddress(text)).toBe(masked);
  });

  it("shows a host without scheme and one trailing slash", () => {
    expect(displayHubAddress("HTTP://hub.example.com/", true)).toBe("hub.example.com");
    expect(maskedHubHost("https://hub.example.com/")).toBe("h.e****.com");
  });
});

describe("maskUrlsInText", () => {
  it.each([
    ["连不上 https://hub.example.com/api。", "连不上 https://h.e****.com/****。"],
    ["连不上 https://hub.example.com。 请检查", "连不上 https://h.e****.com。 请检查"],
    ["（地址 http://10.1.2.3:9200）", "（地址 http://10.***.***.3:9200）"],
    ['request to "https://hub.example.com/api/auth/login" failed', 'request to "https://h.e****.com/****" failed'],
    ["see HTTPS://Hub.Example.com, then retry.", "see HTTPS://H.E****.com, then retry."],
    ["ECONNREFUSED 10.0.0.5:9200", "ECONNREFUSED 10.***.***.5:9200"],
    ["getaddrinfo ENOTFOUND hub.internal.corp.", "getaddrinfo ENOTFOUND h.i****.corp."],
    ["ECONNRESET [fd00::2]:443", "ECONNRESET [fd00:****]:443"],
    ["Could not resolve host: hub.example.com", "Could not resolve host: h.e****.com"],
    ["Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server", "Failed to connect to 127.***.***.1 port 9 after 0 ms: Couldn't connect to server"],
    ["ECONNREFUSED https://hub.example.com", "ECONNREFUSED https://h.e****.com"],
    ["no address here: ETIMEDOUT", "no address here: ETIMEDOUT"],
  ])("%j", (text, masked) => {
    expect(maskUrlsInText(text)).toBe(masked);
  });
});

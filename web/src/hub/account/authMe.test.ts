// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import { reply, type FetchMock } from "#/hub/fakeFetchCalls";

const fetchMock: FetchMock = vi.hoisted(() => vi.fn());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { AUTH_ME_TTL_MS, fetchAuthMe, forgetAuthMe, forgetAuthMeFor } from "./authMe";

const cfg = { serverUrl: "http://hub", token: "t1" };
let clock = 0;
const now = () => clock;

beforeEach(() => {
  fetchMock.mockReset();
  forgetAuthMe();
  clock = 1_000_000;
});

describe("who-am-I cache", () => {
  it("shares one request within the minute and asks again after it", async () => {
    fetchMock.mockImplementation(() => reply({ user: { username: "a" } }));
    const [a, b] = [fetchAuthMe(cfg, now), fetchAuthMe(cfg, now)];
    expect(await a).toEqual(await b);
    clock += AUTH_ME_TTL_MS - 1;
    await fetchAuthMe(cfg, now);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    clock += 1;
    await fetchAuthMe(cfg, now);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("keys on server and token together", async () => {
    fetchMock.mockImplementation(() => reply({}));
    await fetchAuthMe(cfg, now);
    await fetchAuthMe({ ...cfg, token: "t2" }, now);
    await fetchAuthMe({ ...cfg, serverUrl: "http://other" }, now);
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });

  it("does not keep a failure", async () => {
    fetchMock.mockReturnValueOnce(reply({ error: "down" }, 503)).mockReturnValueOnce(reply({ username: "a" }));
    await expect(fetchAuthMe(cfg, now)).rejects.toThrow("HTTP 503");
    expect(await fetchAuthMe(cfg, now)).toEqual({ username: "a" });
  });

  it("a failing old request leaves the newer entry in place", async () => {
    let failOld!: (e: Error) => void;
    fetchMock.mockReturnValueOnce(new Promise((_r, reject) => (failOld = reject)));
    fetchMock.mockReturnValueOnce(reply({ username: "new" }));
    const old = fetchAuthMe(cfg, now);
    clock += AUTH_ME_TTL_MS;
    const fresh = await fetchAuthMe(cfg, now);
    failOld(new Error("network"));
    await expect(old).rejects.toThrow("network");
    expect(await fetchAuthMe(cfg, now)).toBe(fresh);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("forgets one pair or all", async () => {
    fetchMock.mockImplementation(() => reply({}));
    const other = { ...cfg, token: "t2" };
    await Promise.all([fetchAuthMe(cfg, now), fetchAuthMe(other, now)]);
    forgetAuthMeFor(cfg);
    await Promise.all([fetchAuthMe(cfg, now), fetchAuthMe(other, now)]);
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });
});

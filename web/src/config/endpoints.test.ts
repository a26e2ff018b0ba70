import { describe, expect, it } from "vitest";
import { applyEndpointOverride, DEFAULT_ENDPOINTS, ENDPOINT_ENV, endpointsFromEnv } from "./endpoints";

describe("build settings", () => {
  it("keeps the defaults, which are all https, when nothing is set", () => {
    const { endpoints, problems } = endpointsFromEnv({});
    expect(problems).toEqual([]);
    expect(endpoints).toEqual(DEFAULT_ENDPOINTS);
  });

  it("reads every setting from its variable, lists split on commas", () => {
    const { endpoints, problems } = endpointsFromEnv({
      [ENDPOINT_ENV.mirrorBase]: " https://m.example/base ",
      [ENDPOINT_ENV.updateEndpoints]: "https://a.example/latest.json, https://b.example/latest.json",
      [ENDPOINT_ENV.mirrorHosts]: "m.example,cdn.m.example,",
      [ENDPOINT_ENV.privacyUrl]: "",
    });
    expect(problems).toEqual([]);
    expect(endpoints.mirrorBase).toBe("https://m.example/base");
    expect(endpoints.updateEndpoints).toEqual(["https://a.example/latest.json", "https://b.example/latest.json"]);
    expect(endpoints.mirrorHosts).toEqual(["m.example", "cdn.m.example"]);
    expect(endpoints.privacyUrl).toBe(DEFAULT_ENDPOINTS.privacyUrl);
  });

  it.each([
    ["plain http", ENDPOINT_ENV.websiteUrl, "http://ravo.example", "is not https"],
    ["loopback http", ENDPOINT_ENV.releaseApiUrl, "http://127.0.0.1:9/api", "is not https"],
    ["another scheme", ENDPOINT_ENV.privacyUrl, "ftp://ravo.example/privacy", "is not https"],
    ["a relative address", ENDPOINT_ENV.mirrorBase, "/mirror", "is not an absolute address"],
    ["credentials", ENDPOINT_ENV.releasePageBase, "https://u:p@code.example/releases", "holds a user name or password"],
    ["a blank", ENDPOINT_ENV.websiteUrl, "https://ravo.example/a b", "holds a blank"],
    ["a query", ENDPOINT_ENV.releaseApiUrl, "https://api.example/releases?per_page=1", "holds a query or fragment"],
    ["a trailing slash", ENDPOINT_ENV.mirrorBase, "https://m.example/base/", "ends with /"],
    ["one update endpoint", ENDPOINT_ENV.updateEndpoints, "https://a.example/latest.json", "must name two addresses"],
    ["an http update endpoint", ENDPOINT_ENV.updateEndpoints, "https://a.example/l.json,http://b.example/l.json", "is not https"],
    ["a host with a scheme", ENDPOINT_ENV.mirrorHosts, "https://m.example", "is not a lower-case host name"],
    ["an upper-case host", ENDPOINT_ENV.codeHostHosts, "Code.Example", "is not a lower-case host name"],
  ])("refuses %s", (_, variable, value, problem) => {
    const { problems } = endpointsFromEnv({ [variable]: value });
    expect(problems).toHaveLength(1);
    expect(problems[0]).toContain(problem);
  });
});

describe("e2e override", () => {
  it.each([
    ["loopback http with a port", { mirrorBase: "http://127.0.0.1:41234/mirror" }],
    ["localhost", { releaseApiUrl: "http://localhost:9/api/releases" }],
    ["IPv6 loopback over https", { privacyUrl: "https://[::1]:8443/privacy" }],
    ["loopback host lists", { mirrorHosts: ["127.0.0.1"], codeHostDownloadHosts: ["localhost"] }],
  ])("accepts %s", (_, override) => {
    const { endpoints, problems } = applyEndpointOverride(DEFAULT_ENDPOINTS, override);
    expect(problems).toEqual([]);
    expect(endpoints).toEqual({ ...DEFAULT_ENDPOINTS, ...override });
  });

  it.each([
    ["a remote https address", { websiteUrl: "https://ravo.example" }, "is not a loopback address"],
    ["a remote http address", { mirrorBase: "http://10.0.0.1/mirror" }, "is not a loopback address"],
    ["a look-alike of loopback", { mirrorBase: "http://127.0.0.1.evil.example/m" }, "is not a loopback address"],
    ["credentials on loopback", { releaseApiUrl: "http://u:p@127.0.0.1/api" }, "holds a user name or password"],
    ["an unknown key", { releaseUrl: "http://127.0.0.1/r" }, "unknown endpoint releaseUrl"],
    ["a text where a list belongs", { mirrorHosts: "127.0.0.1" }, "is not a list of texts"],
    ["three update endpoints", { updateEndpoints: ["http://127.0.0.1/a", "http://127.0.0.1/b", "http://127.0.0.1/c"] }, "must name two"],
  ])("refuses %s and keeps every build value", (_, override, problem) => {
    const { endpoints, problems } = applyEndpointOverride(DEFAULT_ENDPOINTS, { privacyUrl: "http://127.0.0.1:1/p", ...override });
    expect(problems.join("; ")).toContain(problem);
    expect(endpoints).toBe(DEFAULT_ENDPOINTS);
  });

  it.each([undefined, null])("without an override (%s) the build values hold", (override) => {
    expect(applyEndpointOverride(DEFAULT_ENDPOINTS, override)).toEqual({ endpoints: DEFAULT_ENDPOINTS, problems: [] });
  });

  it("copies an override list, so a later change by the test does not reach the page", () => {
    const hosts = ["127.0.0.1"];
    const { endpoints } = applyEndpointOverride(DEFAULT_ENDPOINTS, { mirrorHosts: hosts });
    hosts.push("localhost");
    expect(endpoints.mirrorHosts).toEqual(["127.0.0.1"]);
  });
});

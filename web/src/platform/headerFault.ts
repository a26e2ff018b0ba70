const TOKEN = /^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/;

// A header value is often a credential, and the platform's own refusal of a
// bad one quotes it; the refusal here names only the header.
export function headerFault(pairs: Iterable<[string, string]>): TypeError {
  for (const [name, value] of pairs) {
    try {
      new Headers([[name, value]]);
    } catch {
      return new TypeError(TOKEN.test(name) ? `invalid value of header ${name.toLowerCase()}` : "invalid header name");
    }
  }
  return new TypeError("invalid headers");
}

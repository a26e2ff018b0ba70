/*
 * Parses, resolves and writes URLs by the rules of the URL Standard, with full treatment for the
 * five schemes in kSpecialSchemes. parse() strips ignorable characters and hands the text to a
 * Parser, which walks it once from left to right: scheme, authority, path, query, fragment, each
 * step tail-calling the next with a position. Hosts go through percent-decoding, IDNA and the IPv4
 * or IPv6 parsers and are stored in normalized form. The Url members at the end join the stored,
 * already encoded pieces again without encoding them a second time.
 */
#include "common/url.h"

#include "common/text.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace ravo::url {
namespace {

// Every failure in the parser gives this one text, so the message does not tell which part was
// wrong.
constexpr const char* kInvalidUrl = "invalid URL";

struct SpecialScheme {
  std::string_view name;
  std::optional<uint16_t> default_port;
};

constexpr std::array<SpecialScheme, 5> kSpecialSchemes{{
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
    {"ftp", 21},
}};

// Compares exactly, so the scheme must already be lowercase; run() sees to that. The returned
// pointer refers to the static table and stays valid.
const SpecialScheme* find_special(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes) {
    if (s.name == scheme) return &s;
  }
  return nullptr;
}

// Setting bit 0x20 maps A-Z onto a-z. Bytes from 0x80 up stay above 'z', so no byte of a
// multi-byte character passes as a letter.
bool is_ascii_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(unsigned char c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
// The caller must have checked the byte with is_ascii_hex; any other byte gives a meaningless
// number. 'B' | 0x20 is 'b', which gives 11.
int hex_value(unsigned char c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// The percent-encode sets of the URL Standard, as byte predicates.
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
// The apostrophe is encoded here but not in paths, while '`', '{' and '}' are left as they are.
// '?' also stays, as only the first one separates the query from the path.
bool in_special_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' ||
         c == '\'';
}
bool in_path_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' ||
         c == '?' || c == '`' || c == '{' || c == '}';
}
// Contains all delimiters of the authority, so a name or password holding '@', ':' or '/' cannot
// be taken for a separator when href() is parsed again.
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= '^') || c == '|';
}

constexpr char kHexUpper[] = "0123456789ABCDEF";

void append_encoded(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHexUpper[c >> 4]);
  out.push_back(kHexUpper[c & 0xF]);
}

// '%' is in none of the sets passed here, so escapes already in the input survive: "a%20b c"
// becomes "a%20b%20c", not "a%2520b%20c". Multi-byte characters are encoded byte by byte.
template <typename InSet>
void encode_into(std::string& out, std::string_view in, InSet in_set) {
  for (char ch : in) {
    auto c = static_cast<unsigned char>(ch);
    if (in_set(c)) {
      append_encoded(out, c);
    } else {
      out.push_back(ch);
    }
  }
}

// Decodes once only, and leaves an incomplete or malformed escape as literal text: "%2541" becomes
// "%41", and "%zz" stays. The result may hold any byte, including NUL, so parse_host checks it
// afterwards.
std::string percent_decode(std::string_view in) {
  if (in.find('%') == std::string_view::npos) return std::string(in);
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    auto c = static_cast<unsigned char>(in[i]);
    if (c == '%' && i + 2 < in.size() && is_ascii_hex(static_cast<unsigned char>(in[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(in[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(in[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(in[i + 2]))));
      // Skips the two digits; the loop's own increment steps past the '%'.
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Writes lowercase hex without leading zeros, the form IPv6 pieces take; four digits hold any
// 16-bit value.
void append_hex(std::string& out, uint16_t value) {
  char digits[4];
  auto end = std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

// An escaped dot counts as a dot, in either letter case, so "%2E%2e" climbs a directory just as
// ".." does.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignore_ascii_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  if (s.size() < 2 || s.size() > 6) return false;  // ".." to "%2e%2e"
  return s == ".." || equals_ignore_ascii_case(s, ".%2e") || equals_ignore_ascii_case(s, "%2e.") ||
         equals_ignore_ascii_case(s, "%2e%2e");
}

// ---- IPv4 ----------------------------------------------------------------

// One part of an IPv4 address in decimal, octal ("0" prefix) or hex ("0x").
// Values beyond 32 bits saturate: the caller only needs to know they are too
// large.
std::optional<uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    // A lone "0" is too short for this branch and is read as decimal. "010" is 8, while "08" fails
    // because 8 is no octal digit.
    radix = 8;
    s.remove_prefix(1);
  }
  // Only a bare "0x" gets here, and it counts as zero.
  if (s.empty()) return 0;
  uint64_t value = 0;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    int digit;
    if (radix == 16) {
      if (!is_ascii_hex(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (!is_ascii_digit(c)) return std::nullopt;
      digit = c - '0';
      if (digit >= radix) return std::nullopt;
    }
    value = value * radix + digit;
    // The cap of 2^40 exceeds the largest limit parse_ipv4 tests, 2^32, and leaves room for
    // another multiplication by 16 without overflowing 64 bits. Arbitrarily long digit strings
    // therefore stay too large instead of wrapping to a small number.
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;  // saturate
  }
  return value;
}

// The labels of a host are the texts between its dots, but one trailing dot
// ends the last label instead of starting an empty one: "1.2.3.4." has four.
std::string_view without_trailing_dot(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return host;
}

// Decides whether a host must be an IPv4 address. Only the last label counts, so "a.b.7" answers
// true and is then refused by parse_ipv4 instead of passing as a domain name.
bool ends_in_a_number(std::string_view host) {
  if (host.empty()) return false;
  std::string_view rest = without_trailing_dot(host);
  // Without a dot, rfind gives npos, and npos + 1 wraps to 0, which selects the whole text.
  std::string_view last = rest.substr(rest.rfind('.') + 1);
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(static_cast<unsigned char>(c));
    // All digits suffices, even where the number is not valid: "x.08" counts as numeric and then
    // fails to parse.
    if (digits) return true;
  }
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (size_t i = 2; i < last.size(); ++i) {
      if (!is_ascii_hex(static_cast<unsigned char>(last[i]))) return false;
    }
    return true;
  }
  return false;
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  std::array<uint64_t, 4> numbers{};
  size_t count = 0;
  std::string_view rest = without_trailing_dot(host);
  while (true) {
    // Reached with a fifth part pending; this test must come before the store below, which would
    // otherwise run past the array.
    if (count == numbers.size()) return std::nullopt;
    size_t dot = rest.find('.');
    auto n = parse_ipv4_number(rest.substr(0, dot));
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // With count parts, the last one covers 5 - count bytes: one part may reach 2^32 - 1, four parts
  // leave 255 for the last.
  uint64_t limit = uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  uint64_t address = numbers[count - 1];
  for (size_t i = 0; i + 1 < count; ++i) {
    // Part i belongs in byte i from the top: for "127.1", 127 is shifted by 24 bits and added to
    // 1.
    address += numbers[i] << (8 * (3 - i));
  }
  std::array<char, 15> text;  // "255.255.255.255"
  char* out = text.data();
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) *out++ = '.';
    out = std::to_chars(out, text.data() + text.size(), (address >> shift) & 0xFF).ptr;
  }
  return std::string(text.data(), out);
}

// ---- IPv6 ----------------------------------------------------------------

std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  size_t p = 0;
  // Reads past the end as -1, which equals no byte, so the lookaheads below need no bounds checks
  // of their own.
  auto at = [&](size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    ++piece_index;
    // compress is the index of the first piece after "::". The "::" itself takes up one index, so
    // it stands for at least one zero piece.
    compress = piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would make the number of zeros ambiguous.
      if (compress != -1) return std::nullopt;
      ++p;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    int value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<unsigned char>(at(p)))) {
      value = value * 16 + hex_value(static_cast<unsigned char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits were read as hex but turn out to begin a dotted IPv4 tail, so they are read
      // again as decimal.
      p -= length;
      // The IPv4 tail fills two pieces, so it can start at index 6 at the latest.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<unsigned char>(at(p)))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A further digit after a leading zero is refused: unlike in a plain IPv4 host, "01"
            // is invalid here.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      // The pieces are stored already and the tail ends the address, so the generic store below
      // must be skipped.
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end, as in "1:", has no piece after it; a closing "::" leaves
      // through the compress branch instead.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Moves the pieces after "::" to the end, last one first, and the zeros there swap into their
    // place. For "1::2" the 2 is at index 2 with compress 2, so one swap puts it at index 7.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written "::".
  int best_start = -1;
  // Starting at 1 leaves a single zero piece written as "0", and the strict comparison below keeps
  // the earlier of two equal runs.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // Inside the address, the previous piece has already written one colon, so a second
      // completes the "::". For 1:0:0:2:0:0:0:3 the output is "[1:0:0:2::3]".
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    append_hex(out, address[i]);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// ---- Domains ---------------------------------------------------------------

bool is_forbidden_domain_byte(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  switch (c) {
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
    case '%': return true;
    default: return false;
  }
}

// Opened once, on first use, and kept for the life of the process. A failure is remembered as
// null; names that need IDNA then fail to parse, while plain ASCII names still work.
const UIDNA* uts46() {
  static const UIDNA* idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* created = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                         UIDNA_NONTRANSITIONAL_TO_ASCII |
                                         UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                     &status);
    return U_FAILURE(status) ? nullptr : created;
  }();
  return idna;
}

bool needs_idna(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  // An all-ASCII label can still be punycode ("xn--"), which IDNA validates.
  size_t label = 0;
  while (true) {
    // Tests the start of each label, in any letter case; substr shortens itself at the end of the
    // text, and an empty label simply does not match.
    if (equals_ignore_ascii_case(domain.substr(label, 4), "xn--")) return true;
    size_t dot = domain.find('.', label);
    if (dot == std::string_view::npos) return false;
    label = dot + 1;
  }
}

// Returns the lowercase ASCII form of a decoded host. Plain ASCII names take a short path without
// ICU; the rest go through UTS 46 mapping and validation.
std::optional<std::string> domain_to_ascii(std::string domain) {
  if (!needs_idna(domain)) {
    ascii_lowercase_in_place(domain);
    return domain;
  }
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                          out.data(), static_cast<int32_t>(out.size()), &info,
                                          &status);
  // On overflow ICU reports the length it needs, so one retry with that size is enough. Status and
  // info must be reset first, because ICU does nothing when it is handed a failed status.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(length) + 1, '\0');
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                    out.data(), static_cast<int32_t>(out.size()), &info, &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  // Length limits and hyphen placement are not errors for URLs.
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // Validation errors come back in info.errors, not in status, so both have to be checked.
  if ((info.errors & ~kIgnored) != 0) return std::nullopt;
  out.resize(static_cast<size_t>(length));
  // Mapping can remove characters, so a non-empty input can end up with no host at all.
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> parse_host(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    // Also refuses a lone "[", whose last byte is the bracket itself, so the text below has at
    // least two bytes and the length cannot wrap.
    if (input.back() != ']') return std::nullopt;
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return std::nullopt;
    return serialize_ipv6(*v6);
  }
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return std::nullopt;
  for (char c : *ascii) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // Must look at the mapped name: IDNA can turn other digit forms into ASCII ones, and such a host
  // has to be treated as an address too.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace

// The state machine of the URL Standard, for the states special schemes use.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

  Result<Url> run() {
    size_t p = 0;
    std::string scheme;
    if (!in_.empty() && is_ascii_alpha(static_cast<unsigned char>(in_[0]))) {
      size_t i = 1;
      while (i < in_.size() && (is_ascii_alpha(static_cast<unsigned char>(in_[i])) ||
                                is_ascii_digit(static_cast<unsigned char>(in_[i])) ||
                                in_[i] == '+' || in_[i] == '-' || in_[i] == '.')) {
        ++i;
      }
      // Without the colon the letters were no scheme, and p stays 0 so they are read as a relative
      // path. With it, "localhost:8080" has the scheme "localhost" and the opaque path "8080".
      if (i < in_.size() && in_[i] == ':') {
        scheme = in_.substr(0, i);
        ascii_lowercase_in_place(scheme);
        p = i + 1;
      }
    }

    if (scheme.empty()) {
      // Without a scheme there must be a base with a special scheme, as an opaque path offers
      // nothing to resolve against.
      if (base_ == nullptr || !base_->special_) return Error(kInvalidUrl);
      url_.scheme_ = base_->scheme_;
      url_.special_ = true;
      special_scheme_ = find_special(url_.scheme_);
      return relative(p);
    }

    url_.scheme_ = std::move(scheme);
    special_scheme_ = find_special(url_.scheme_);
    if (special_scheme_ == nullptr) {
      // Recognised only: callers refuse every scheme but http and https.
      url_.special_ = false;
      // Everything after the colon is kept as it is, so a '?' or '#' in it does not set the query
      // or fragment.
      url_.opaque_path_ = in_.substr(p);
      return std::move(url_);
    }
    url_.special_ = true;
    if (base_ != nullptr && base_->scheme_ == url_.scheme_ && !(at(p) == '/' && at(p + 1) == '/')) {
      return relative(p);
    }
    while (is_slash_at(p)) ++p;
    return authority(p);
  }

 private:
  int at(size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : -1; }
  bool is_slash_at(size_t i) const { return at(i) == '/' || at(i) == '\\'; }

  void copy_base_authority() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.has_host_ = base_->has_host_;
    url_.port_ = base_->port_;
  }

  // Takes over as much of the base as the reference leaves out. Two slashes of either kind start a
  // new authority and take only the scheme from the base; one slash keeps the authority and
  // replaces the path.
  Result<Url> relative(size_t p) {
    if (is_slash_at(p)) {
      if (is_slash_at(p + 1)) {
        p += 2;
        while (is_slash_at(p)) ++p;
        return authority(p);
      }
      copy_base_authority();
      return path(p + 1);
    }
    copy_base_authority();
    url_.path_segments_ = base_->path_segments_;
    url_.query_ = base_->query_;
    // An empty reference gives the base with its path and query but without its fragment.
    if (at(p) == -1) return std::move(url_);
    if (at(p) == '?') {
      url_.query_.reset();
      return query(p + 1);
    }
    if (at(p) == '#') return fragment(p + 1);
    url_.query_.reset();
    // The last segment of the base is its file name: "c" against "/a/b" gives "/a/c", while
    // against "/a/b/" it drops the empty last segment and gives "/a/b/c".
    if (!url_.path_segments_.empty()) url_.path_segments_.pop_back();
    return path(p);
  }

  // Reached only with empty user and password fields, because copy_base_authority is not called on
  // the ways here; the encoding below appends to them.
  Result<Url> authority(size_t p) {
    size_t end = p;
    while (end < in_.size() && in_[end] != '/' && in_[end] != '\\' && in_[end] != '?' &&
           in_[end] != '#') {
      ++end;
    }
    std::string_view auth(in_.data() + p, end - p);
    // The last '@' ends the user information and the first ':' splits it, so "a@b:c:d@h" has the
    // user "a%40b", the password "c%3Ad" and the host "h".
    size_t at_sign = auth.rfind('@');
    if (at_sign != std::string_view::npos) {
      std::string_view userinfo = auth.substr(0, at_sign);
      size_t colon = userinfo.find(':');
      encode_into(url_.username_, userinfo.substr(0, colon), in_userinfo_set);
      if (colon != std::string_view::npos) {
        encode_into(url_.password_, userinfo.substr(colon + 1), in_userinfo_set);
      }
      auth.remove_prefix(at_sign + 1);
      if (auth.empty()) return Error(kInvalidUrl);
    }
    // The port starts at the first ":" outside brackets.
    bool in_brackets = false;
    size_t colon = std::string_view::npos;
    for (size_t i = 0; i < auth.size(); ++i) {
      if (auth[i] == '[') in_brackets = true;
      if (auth[i] == ']') in_brackets = false;
      if (auth[i] == ':' && !in_brackets) {
        colon = i;
        break;
      }
    }
    std::string_view host_text = auth.substr(0, colon);
    if (host_text.empty()) return Error(kInvalidUrl);
    auto host = parse_host(host_text);
    if (!host) return Error(kInvalidUrl);
    url_.host_ = std::move(*host);
    url_.has_host_ = true;
    if (colon != std::string_view::npos) {
      std::string_view port_text = auth.substr(colon + 1);
      if (!port_text.empty()) {
        uint32_t port = 0;
        for (char c : port_text) {
          if (!is_ascii_digit(static_cast<unsigned char>(c))) return Error(kInvalidUrl);
          port = port * 10 + static_cast<uint32_t>(c - '0');
          // Checked after every digit, so the number cannot overflow however long the text is;
          // leading zeros are allowed.
          if (port > 65535) return Error(kInvalidUrl);
        }
        if (special_scheme_->default_port != port) {
          url_.port_ = static_cast<uint16_t>(port);
        }
      }
    }
    // The slash that ends the authority is not part of a segment; path() expects to start right
    // after it.
    if (is_slash_at(end)) ++end;
    return path(end);
  }

  // Collects segments up to the query, the fragment or the end, and drops dot segments as it goes.
  // An empty last segment stands for a trailing slash: "a/" becomes "a" and "", and a URL with no
  // path gets one empty segment, written "/".
  Result<Url> path(size_t p) {
    // Request paths rarely have more than a few segments: one allocation
    // rather than growing through 1, 2 and 4.
    url_.path_segments_.reserve(4);
    std::string buffer;
    while (true) {
      int c = at(p);
      if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
        bool at_slash = (c == '/' || c == '\\');
        if (is_double_dot(buffer)) {
          // Climbing above the root has no effect: "/../x" is "/x".
          if (!url_.path_segments_.empty()) url_.path_segments_.pop_back();
          // A dot segment at the very end names a directory, so the path must still end in a
          // slash: "/a/b/.." becomes "/a/".
          if (!at_slash) url_.path_segments_.emplace_back();
        } else if (is_single_dot(buffer)) {
          if (!at_slash) url_.path_segments_.emplace_back();
        } else {
          url_.path_segments_.push_back(std::move(buffer));
        }
        // Needed after the move above, which leaves the buffer with unspecified contents, as well
        // as to drop a dot segment.
        buffer.clear();
        if (c == '?') return query(p + 1);
        if (c == '#') return fragment(p + 1);
        if (c == -1) return std::move(url_);
      } else {
        if (in_path_set(static_cast<unsigned char>(c))) {
          append_encoded(buffer, static_cast<unsigned char>(c));
        } else {
          buffer.push_back(static_cast<char>(c));
        }
      }
      ++p;
    }
  }

  Result<Url> query(size_t p) {
    size_t hash = in_.find('#', p);
    std::string q;
    encode_into(
        q,
        std::string_view(in_).substr(p, hash == std::string::npos ? std::string::npos : hash - p),
        in_special_query_set);
    url_.query_ = std::move(q);
    if (hash != std::string::npos) return fragment(hash + 1);
    return std::move(url_);
  }

  Result<Url> fragment(size_t p) {
    std::string f;
    encode_into(f, std::string_view(in_).substr(p), in_fragment_set);
    url_.fragment_ = std::move(f);
    return std::move(url_);
  }

  std::string_view in_;
  const Url* base_;
  const SpecialScheme* special_scheme_ = nullptr;
  Url url_;
};

// The base may be null and is read only during this call.
Result<Url> parse(std::string_view input, const Url* base) {
  // Leading and trailing C0 controls and spaces go, and tabs and newlines
  // anywhere are ignored.
  size_t begin = 0;
  size_t end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  // Most inputs have none of those, and the parser reads them in place.
  std::string_view trimmed = input.substr(begin, end - begin);
  auto ignored = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  // The whole input is tested before parsing, because a tab or newline could fall inside any part,
  // even the scheme.
  if (std::none_of(trimmed.begin(), trimmed.end(), ignored)) return Parser(trimmed, base).run();
  std::string cleaned;
  cleaned.reserve(trimmed.size());
  for (char c : trimmed) {
    if (!ignored(c)) cleaned.push_back(c);
  }
  // The parser only holds a view of cleaned, so run() has to finish before this function returns.
  return Parser(cleaned, base).run();
}

uint16_t Url::port_or_default() const {
  if (port_) return *port_;
  const SpecialScheme* s = find_special(scheme_);
  // A scheme outside the table has no default port and gives 0.
  return (s != nullptr && s->default_port) ? *s->default_port : 0;
}

std::string Url::path() const {
  // For a scheme outside the table this may include a query or fragment, since the parser does not
  // split them off.
  if (!special_) return opaque_path_;
  std::string out;
  for (const auto& segment : path_segments_) {
    out.push_back('/');
    out += segment;
  }
  if (out.empty()) out = "/";
  return out;
}

std::string Url::href() const {
  if (!special_) return scheme_ + ":" + opaque_path_;
  std::string out = scheme_;
  out += "://";
  // A password without a user name still needs the '@' and gives ":pw@".
  if (!username_.empty() || !password_.empty()) {
    out += username_;
    if (!password_.empty()) {
      out.push_back(':');
      out += password_;
    }
    out.push_back('@');
  }
  out += host_;
  if (port_) out += fmt::format(":{}", *port_);
  out += path();
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

std::string Url::origin() const {
  // "null" is also the standard's spelling of an opaque origin, so two URLs that both give it must
  // not be taken for the same origin.
  if (!special_ || !has_host_) return "null";
  std::string out = scheme_ + "://" + host_;
  if (port_) out += fmt::format(":{}", *port_);
  return out;
}

// Adds to the existing query and leaves its text unchanged. With "a=1" stored, the pair "b" and "x
// y" gives "a=1&b=x+y"; without a query the pair starts one.
void Url::append_query_pair(std::string_view name, std::string_view value) {
  std::string q = query_.value_or("");
  if (!q.empty()) q.push_back('&');
  q += form_urlencode(name);
  q.push_back('=');
  q += form_urlencode(value);
  query_ = std::move(q);
}

// The form encoding for query names and values. A space becomes '+' and a real '+' becomes "%2B",
// so the result is not fit for path segments, where '+' stands for itself.
std::string form_urlencode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      append_encoded(out, c);
    }
  }
  return out;
}

// '/' and '%' are encoded too, so the bytes cannot split into further segments and text that
// already holds escapes is encoded again: "a/b" gives "a%2Fb", and "%20" gives "%2520".
std::string percent_encode_segment(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      append_encoded(out, c);
    }
  }
  return out;
}

}  // namespace ravo::url

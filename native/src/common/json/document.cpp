#include "common/json/document.h"

#include "common/json/syntax_fault.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>

namespace ravo::json {

// Where nlohmann's lexer stands. SAX callbacks carry no position, so the
// parser reads through CountingIterator, which keeps this up to date.
struct ReadHead {
  const char* pos;
  bool reached_end = false;
};

namespace {

class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* p, ReadHead* head) : p_(p), head_(head) {}

  const char& operator*() const { return *p_; }
  CountingIterator& operator++() {
    head_->pos = ++p_;
    return *this;
  }
  CountingIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  // nlohmann only ever asks `current != end`; remember when the answer was
  // "at the end", because then the lexer's look-ahead consumed nothing.
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    if (a.p_ != b.p_) return false;
    a.head_->reached_end = true;
    return true;
  }

 private:
  const char* p_;
  ReadHead* head_;
};

}  // namespace

double Node::floating_value() const {
  double value = 0;
  const auto [end, error] = std::from_chars(u_.text, u_.text + a_, value);
  // Too large never gets here (nlohmann refuses it); too small is zero.
  if (error == std::errc::result_out_of_range) value = (a_ > 0 && u_.text[0] == '-') ? -0.0 : 0.0;
  return value;
}

class TreeBuilder {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  TreeBuilder(std::string_view text, Document& doc, ReadHead& head)
      : text_(text), doc_(doc), head_(head) {
    doc_.texts_ = std::make_unique_for_overwrite<char[]>(text.size() + 1);
    texts_ = doc_.texts_.get();
    stack_.reserve(16);
  }

  bool null() {
    add(Kind::null, here());
    return true;
  }
  bool boolean(bool value) {
    Node& n = add(Kind::boolean, here());
    if (value) n.flags_ |= Node::kTrue;
    return true;
  }
  bool number_integer(number_integer_t value) {
    Node& n = add(Kind::integer, number_end());
    n.u_.signed_value = value;
    if (value < 0) n.flags_ |= Node::kNegative;
    return true;
  }
  bool number_unsigned(number_unsigned_t value) {
    Node& n = add(Kind::integer, number_end());
    n.u_.unsigned_value = value;
    return true;
  }
  bool number_float(number_float_t, const string_t& literal) {
    // The literal comes from the input, not from nlohmann's token buffer,
    // which holds the locale's decimal point instead of ".".
    const std::uint32_t end = number_end();
    const std::uint32_t length = static_cast<std::uint32_t>(literal.size());
    Node& n = add(Kind::floating, end);
    n.u_.text = store(text_.substr(end - length, length));
    n.a_ = length;
    return true;
  }
  bool string(string_t& value) {
    Node& n = add(Kind::string, here());
    n.u_.text = store(value);
    n.a_ = static_cast<std::uint32_t>(value.size());
    return true;
  }
  bool binary(binary_t&) { return false; }  // not produced by the JSON parser

  bool start_object(std::size_t) { return open(Kind::object, Expect::first_key); }
  bool start_array(std::size_t) { return open(Kind::array, Expect::first_element); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    Node key;
    key.kind_ = Kind::key;
    key.offset_ = here();
    key.u_.text = store(name);
    key.a_ = static_cast<std::uint32_t>(name.size());
    doc_.nodes_.push_back(key);
    ++doc_.nodes_[stack_.back()].a_;
    expect_ = Expect::colon;
    resume_ = key.offset_;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    auto found = find_syntax_fault(text_, resume_, expect_);
    fault_ = found ? std::move(*found)
                   : SyntaxFault{"expected value", static_cast<std::uint32_t>(position)};
    return false;
  }

  // Closes the books on containers a fault left open.
  std::optional<SyntaxFault> finish(bool parsed) {
    for (std::uint32_t index : stack_) {
      doc_.nodes_[index].span_ = static_cast<std::uint32_t>(doc_.nodes_.size() - index);
    }
    if (!parsed && !fault_) fault_ = SyntaxFault{"expected value", here()};
    return std::move(fault_);
  }

 private:
  std::uint32_t here() const { return static_cast<std::uint32_t>(head_.pos - text_.data()); }

  // A number token ends one byte before the lexer's position, because the
  // lexer read one byte of look-ahead, unless it met the end of the text.
  std::uint32_t number_end() const { return here() - (head_.reached_end ? 0 : 1); }

  const char* store(std::string_view s) {
    char* at = texts_;
    if (!s.empty()) std::memcpy(at, s.data(), s.size());
    texts_ += s.size();
    return at;
  }

  Node& add(Kind kind, std::uint32_t offset) {
    attach();
    Node& n = doc_.nodes_.emplace_back();
    n.kind_ = kind;
    n.offset_ = offset;
    resume_ = offset;
    after_value();
    return n;
  }

  // Counts a new value in its parent array, or marks its key as answered.
  void attach() {
    if (stack_.empty()) return;
    Node& parent = doc_.nodes_[stack_.back()];
    if (parent.kind_ == Kind::array) {
      ++parent.a_;
    } else {
      doc_.nodes_.back().flags_ |= Node::kHasValue;
    }
  }

  void after_value() {
    if (stack_.empty()) {
      expect_ = Expect::end_of_text;
    } else {
      expect_ = doc_.nodes_[stack_.back()].kind_ == Kind::array ? Expect::after_element
                                                                : Expect::after_member;
    }
  }

  bool open(Kind kind, Expect next) {
    if (stack_.size() == static_cast<std::size_t>(kMaxDepth)) {
      fault_ = SyntaxFault{"recursion limit exceeded", here()};
      return false;
    }
    attach();
    Node& n = doc_.nodes_.emplace_back();
    n.kind_ = kind;
    n.offset_ = here();
    stack_.push_back(static_cast<std::uint32_t>(doc_.nodes_.size() - 1));
    expect_ = next;
    resume_ = n.offset_;
    return true;
  }

  bool close() {
    const std::uint32_t index = stack_.back();
    stack_.pop_back();
    Node& n = doc_.nodes_[index];
    n.span_ = static_cast<std::uint32_t>(doc_.nodes_.size() - index);
    n.flags_ |= Node::kClosed;
    n.u_.close_offset = here();
    resume_ = here();
    after_value();
    return true;
  }

  std::string_view text_;
  Document& doc_;
  ReadHead& head_;
  char* texts_ = nullptr;
  std::vector<std::uint32_t> stack_;
  Expect expect_ = Expect::root_value;
  std::uint32_t resume_ = 0;
  std::optional<SyntaxFault> fault_;
};

PartialParse parse_partial(std::string_view text) {
  PartialParse result;
  // Offsets are 32 bits wide; nothing this program reads comes near 4 GiB.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    result.fault = SyntaxFault{"input too large", 0};
    return result;
  }
  ReadHead head{text.data()};
  TreeBuilder builder(text, result.document, head);
  const bool parsed = nlohmann::json::sax_parse(CountingIterator(text.data(), &head),
                                                CountingIterator(text.data() + text.size(), &head),
                                                &builder, nlohmann::json::input_format_t::json,
                                                /*strict=*/true, /*ignore_comments=*/false);
  result.fault = builder.finish(parsed);
  return result;
}

Result<Document> parse(std::string_view text) {
  PartialParse parsed = parse_partial(text);
  if (parsed.fault) return Error(with_position(parsed.fault->message, text, parsed.fault->offset));
  return std::move(parsed.document);
}

}  // namespace ravo::json

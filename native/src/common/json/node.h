// A node of a positioned JSON tree (see document.h).
//
// Nodes live in one vector in document order (pre-order), so a container's
// children follow it directly and a node is 24 bytes whatever its kind: an
// array of a million numbers is one allocation. Texts (string values, keys,
// the raw literal of a floating-point number) live in the document's text
// arena. A Node is only ever used by reference into its Document and stays
// valid as long as the Document does.
//
// Every node carries one byte offset into the parsed text, the place a fault
// about it is reported at: just after the token for a scalar, just after the
// opening bracket for a container (a container's closing offset is kept as
// well, for faults found at its end: a missing field, a wrong length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace ravo::json {

enum class Kind : std::uint8_t {
  null,
  boolean,
  integer,   // fits 64 bits: a negative i64 or a non-negative u64
  floating,  // fraction, exponent, or an integer too large for 64 bits
  string,
  array,
  object,
  key,  // internal: the name of an object member, followed by its value
};

class Node;

// One member of an object: its key, where the key ends, and its value. The
// value is null only in a tree cut short by a syntax error, when the text
// ended (or broke) between the key and its value.
struct Member {
  std::string_view key;
  std::uint32_t key_offset;
  const Node* value;
};

class Node {
 public:
  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::null; }

  // Kind::boolean
  bool boolean() const { return (flags_ & kTrue) != 0; }

  // Kind::integer: the sign decides which accessor holds the value.
  bool is_negative() const { return (flags_ & kNegative) != 0; }
  std::uint64_t unsigned_value() const { return u_.unsigned_value; }
  std::int64_t signed_value() const { return u_.signed_value; }

  // Kind::floating: the literal exactly as written ("1.5", "1e3",
  // "18446744073709551616"), and its value as the nearest double.
  std::string_view number_text() const { return {u_.text, a_}; }
  double floating_value() const;

  // Kind::string (and Kind::key): the unescaped UTF-8 text.
  std::string_view string() const { return {u_.text, a_}; }

  // Kind::array / Kind::object: the number of elements or members.
  std::size_t size() const { return a_; }
  // False for a container that a syntax error left open.
  bool closed() const { return (flags_ & kClosed) != 0; }

  std::uint32_t offset() const { return offset_; }
  // Kind::array / Kind::object, when closed(): just after the closing bracket.
  std::uint32_t close_offset() const { return u_.close_offset; }

  class ElementIterator;
  class MemberIterator;
  template <typename It>
  struct Range {
    It first, last;
    It begin() const { return first; }
    It end() const { return last; }
  };
  // Elements of an array, in order.
  Range<ElementIterator> elements() const;
  // Members of an object, in order, duplicate keys included.
  Range<MemberIterator> members() const;

 private:
  friend class TreeBuilder;

  static constexpr std::uint8_t kTrue = 1;
  static constexpr std::uint8_t kNegative = 2;
  static constexpr std::uint8_t kClosed = 4;
  static constexpr std::uint8_t kHasValue = 8;  // Kind::key

  // The node after this one's subtree: its next sibling, if it has one.
  const Node* skip() const { return this + span_; }

  Kind kind_ = Kind::null;
  std::uint8_t flags_ = 0;
  std::uint32_t offset_ = 0;
  // Text length (string, key, floating) or child count (array, object).
  std::uint32_t a_ = 0;
  // Number of nodes in this subtree, this one included.
  std::uint32_t span_ = 1;
  union {
    std::uint64_t unsigned_value;
    std::int64_t signed_value;
    const char* text;
    std::uint32_t close_offset;
  } u_{0};
};

static_assert(sizeof(Node) == 24, "keep nodes small: large arrays are common");

class Node::ElementIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Node;
  using difference_type = std::ptrdiff_t;
  using pointer = const Node*;
  using reference = const Node&;

  ElementIterator() = default;
  explicit ElementIterator(const Node* at) : at_(at) {}
  const Node& operator*() const { return *at_; }
  const Node* operator->() const { return at_; }
  ElementIterator& operator++() {
    at_ = at_->skip();
    return *this;
  }
  ElementIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const ElementIterator&, const ElementIterator&) = default;

 private:
  const Node* at_ = nullptr;
};

class Node::MemberIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Member;
  using difference_type = std::ptrdiff_t;
  using pointer = const Member*;
  using reference = Member;

  MemberIterator() = default;
  explicit MemberIterator(const Node* key) : key_(key) {}
  Member operator*() const {
    const Node* value = (key_->flags_ & kHasValue) != 0 ? key_ + 1 : nullptr;
    return Member{key_->string(), key_->offset_, value};
  }
  MemberIterator& operator++() {
    key_ = (key_->flags_ & kHasValue) != 0 ? (key_ + 1)->skip() : key_ + 1;
    return *this;
  }
  MemberIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const MemberIterator&, const MemberIterator&) = default;

 private:
  const Node* key_ = nullptr;
};

inline Node::Range<Node::ElementIterator> Node::elements() const {
  if (kind_ != Kind::array) return {ElementIterator(this), ElementIterator(this)};
  return {ElementIterator(this + 1), ElementIterator(skip())};
}

inline Node::Range<Node::MemberIterator> Node::members() const {
  if (kind_ != Kind::object) return {MemberIterator(this), MemberIterator(this)};
  return {MemberIterator(this + 1), MemberIterator(skip())};
}

}  // namespace ravo::json

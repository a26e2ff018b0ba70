// read_value: command arguments read from a parsed payload, without positions.
#include "common/json/read.h"
#include "common/json/test_records.h"

#include <gtest/gtest.h>

#include <string>

namespace ravo::json::test {
namespace {

// Reads the member `v` of the object `{"v": <value>}`.
template <typename T>
Result<ValueOf<T>> read_member_v(const std::string& value) {
  // The value is pasted in as JSON source, so strings need their own quotes and escapes.
  auto doc = parse(R"({"v":)" + value + "}");
  // The prefix keeps a mistake in a row's JSON from passing for a fault of the typed reader.
  if (!doc.ok()) return Error("parse: " + doc.error());
  const Node* node = find_member(doc->root(), "v");
  if (node == nullptr) return Error("no member v");
  // The node belongs to the parsed document, so the read has to finish while doc is still alive.
  return read_value<T>(*node);
}

// Reduces a read to one string, "(read)" standing for success, whatever the value was. Every
// instance has the same signature, which lets one table hold rows for different types.
template <typename T>
std::string fault_of(const std::string& value) {
  auto r = read_member_v<T>(value);
  return r.ok() ? "(read)" : r.error();
}

TEST(ReadValue, ArgumentReasonTextsCarryNoPosition) {
  // The function pointer carries the type under test; the other two members are its input and the
  // expected outcome.
  struct Row {
    std::string (*read)(const std::string&);
    std::string value;
    std::string error;
  };
  // The integer rows sit on both sides of each limit. U32Count reports integers beyond 64 bits
  // with their digits, while the plain types see them as floating point: for i64,
  // 9223372036854775808 still fits an unsigned 64-bit integer and is an invalid value, but
  // -9223372036854775809 fits neither and becomes an invalid type. null is accepted only where the
  // type is optional. A repeated key is refused even when the record would skip it, as with "x".
  const Row rows[] = {
      {fault_of<std::string>, "5", "invalid type: integer `5`, expected a string"},
      {fault_of<std::string>, "null", "invalid type: null, expected a string"},
      {fault_of<std::string>, "\"ok\"", "(read)"},
      {fault_of<std::string>, "\"a\\\"\\n\"", "(read)"},
      {fault_of<std::optional<std::string>>, "null", "(read)"},
      {fault_of<std::optional<std::string>>, "false",
       "invalid type: boolean `false`, expected a string"},
      {fault_of<bool>, "\"true\"", "invalid type: string \"true\", expected a boolean"},
      {fault_of<bool>, "true", "(read)"},
      {fault_of<U32Count>, "-1", "invalid value: integer `-1`, expected u32"},
      {fault_of<U32Count>, "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {fault_of<U32Count>, "18446744073709551616",
       "invalid value: integer `18446744073709551616`, expected u32"},
      {fault_of<U32Count>, "-9223372036854775809",
       "invalid value: integer `-9223372036854775809`, expected u32"},
      {fault_of<U32Count>, "1.5", "invalid type: floating point `1.5`, expected u32"},
      {fault_of<U32Count>, "1e3", "invalid type: floating point `1000.0`, expected u32"},
      {fault_of<U32Count>, "4E0", "invalid type: floating point `4.0`, expected u32"},
      {fault_of<U32Count>, "\"1\"", "invalid type: string \"1\", expected u32"},
      {fault_of<U32Count>, "4294967295", "(read)"},
      {fault_of<std::uint16_t>, "70000", "invalid value: integer `70000`, expected u16"},
      {fault_of<std::uint16_t>, "65535", "(read)"},
      {fault_of<std::uint8_t>, "256", "invalid value: integer `256`, expected u8"},
      {fault_of<std::uint64_t>, "18446744073709551615", "(read)"},
      {fault_of<std::uint64_t>, "-1", "invalid value: integer `-1`, expected u64"},
      {fault_of<std::int64_t>, "-9223372036854775808", "(read)"},
      {fault_of<std::int64_t>, "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {fault_of<std::int64_t>, "-9223372036854775809",
       "invalid type: floating point `-9.223372036854776e+18`, expected i64"},
      {fault_of<std::vector<TrayItem>>, "{}", "invalid type: map, expected a sequence"},
      {fault_of<std::vector<TrayItem>>, R"(["x"])",
       "invalid type: string \"x\", expected struct TrayItem"},
      {fault_of<std::vector<TrayItem>>, R"([["x"]])",
       "invalid length 1, expected struct TrayItem with 2 elements"},
      {fault_of<std::vector<TrayItem>>, R"([{"alias":"a"}])", "missing field `count`"},
      {fault_of<std::vector<TrayItem>>, R"([{"alias":"a","count":-1}])",
       "invalid value: integer `-1`, expected u32"},
      {fault_of<std::vector<TrayItem>>, R"([{"alias":"a","count":1,"alias":"b"}])",
       "duplicate field `alias`"},
      {fault_of<std::vector<TrayItem>>, R"([{"alias":"a","count":1,"x":1,"x":2}])",
       "duplicate field `x`"},
      {fault_of<Request>, R"({"op":"connect","node_id":"n","server_url":"s"})",
       "missing field `token`"},
  };
  // Prints the input on failure, since the rows share this one line.
  for (const Row& row : rows) EXPECT_EQ(row.read(row.value), row.error) << row.value;
}

// Pairs and objects alternate here, with keys out of table order and an extra member, to show that
// the form of one element does not affect its neighbours.
TEST(ReadValue, TrayItemsKeepTheirOrderAndValues) {
  auto items = read_member_v<std::vector<TrayItem>>(
      R"([["a",1],{"count":2,"alias":"b","x":{}},["c",4294967295]])");
  ASSERT_TRUE(items.ok()) << items.error();
  EXPECT_EQ(*items, (std::vector<TrayItem>{{"a", 1}, {"b", 2}, {"c", 4294967295u}}));
}

// The second occurrence holds a JSON null. That is a real node, so it is found and counted; only a
// missing key gives a null pointer from find_member.
TEST(ReadValue, FindMembersReturnsEveryOccurrenceSoRepeatsCanBeRefused) {
  auto doc = parse(R"({"targetPath":"a","other":1,"targetPath":null})");
  ASSERT_TRUE(doc.ok());
  auto found = find_members(doc->root(), "targetPath");
  // Stops the test here, as the next lines index both entries.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->string(), "a");
  EXPECT_TRUE(found[1]->is_null());
  EXPECT_TRUE(find_members(doc->root(), "missing").empty());
  EXPECT_EQ(find_member(doc->root(), "missing"), nullptr);

  // A payload that is not an object has no keys.
  auto array = parse(R"([{"targetPath":"a"}])");
  ASSERT_TRUE(array.ok());
  // The key exists inside the array's element, but the search looks at the given node's own
  // members and does not descend.
  EXPECT_TRUE(find_members(array->root(), "targetPath").empty());
}

}  // namespace
}  // namespace ravo::json::test

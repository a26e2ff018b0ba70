// read_text: typed reading of a whole text, every fault with its position.
#include "common/json/read.h"
#include "common/json/test_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravo::json::test {
namespace {

// One input text and the complete fault expected from it, position included.
struct Case {
  std::string text;
  std::string error;  // empty: the text reads
};

// Reads each text as T and compares the whole outcome. An ASSERT that fails returns from this
// helper only: the remaining cases of its list are not run, but the calling test continues with
// its next statement.
template <typename T>
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto r = read_text<T>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.text << " -> " << (r.ok() ? "" : r.error());
    } else {
      // Has to stop here when the text reads after all, because the next line takes the error out
      // of the result.
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
}

// A complete record on one line without spaces, so its size is also the column of its closing
// brace. The cases with trailing text compute their columns from that size.
const std::string kConfig = R"({"schemaVersion":1,"enabled":true,"host":"127.0.0.1","port":9200,)"
                            R"("endpoint":"http://127.0.0.1:9200","hubVersion":"0.9.0"})";

// The same record is read in three shapes: keys in table order, keys shuffled around an unknown
// member, and a bare array.
TEST(ReadText, ReadsARecordByKeyInAnyOrderAndAsAnArray) {
  auto config = read_text<HubConfig>(kConfig);
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->schema_version, 1u);
  EXPECT_TRUE(config->enabled);
  EXPECT_EQ(config->host, "127.0.0.1");
  EXPECT_EQ(config->port, 9200);
  EXPECT_EQ(config->endpoint, "http://127.0.0.1:9200");
  EXPECT_EQ(config->hub_version, "0.9.0");

  // The unknown member "extra" holds nested containers, so skipping it has to pass over a whole
  // subtree and still find the fields behind it.
  auto reordered = read_text<HubConfig>(
      R"({"hubVersion":"v","port":1,"extra":[1,{"x":null}],"host":"h","endpoint":"e",)"
      R"("enabled":false,"schemaVersion":7})");
  ASSERT_TRUE(reordered.ok()) << reordered.error();
  EXPECT_EQ(reordered->schema_version, 7u);
  EXPECT_EQ(reordered->hub_version, "v");

  // Array values are matched by place alone, in table order. 65535 is the largest value a u16 port
  // takes; spaces around the text are allowed.
  auto array = read_text<HubConfig>(R"(  [1, true, "h", 65535, "e", "v"]  )");
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->port, 65535);
}

TEST(ReadText, RecordFaultsCarryThePlaceTheyWereFound) {
  // A column counts the bytes up to the end of the token at fault. In {"port":70000} the value
  // starts after 8 bytes and is 5 long, which gives column 13. A container of the wrong type is
  // reported at its opening bracket, a repeated key after its closing quote, and a missing field
  // or wrong length at the closing bracket. The 20-digit schemaVersion no longer fits 64 bits, so
  // it is described as a floating point number and fails by type, not by value.
  expect_cases<HubConfig>({
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n\n  ", "EOF while parsing a value at line 3 column 2"},
      {"null", "invalid type: null, expected struct LocalHubConfig at line 1 column 4"},
      {"\"x\"", "invalid type: string \"x\", expected struct LocalHubConfig at line 1 column 3"},
      {"{}", "missing field `schemaVersion` at line 1 column 2"},
      // The first missing field in table order, at the end of the object.
      {R"({"schemaVersion":1,"enabled":true,"host":"h","port":1,"endpoint":"e"})",
       "missing field `hubVersion` at line 1 column 69"},
      {R"({"enabled":true,"enabled":true})", "duplicate field `enabled` at line 1 column 25"},
      // A repeated key is refused even when the record would skip it.
      {R"({"extra":1,"extra":2})", "duplicate field `extra` at line 1 column 18"},
      {R"({"port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 13"},
      {R"({"port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 10"},
      {R"({"schemaVersion":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 19"},
      {R"({"schemaVersion":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 27"},
      {R"({"schemaVersion":1.0})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 20"},
      {R"({"schemaVersion":99999999999999999999})",
       "invalid type: floating point `1e+20`, expected u32 at line 1 column 37"},
      {R"({"enabled":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 17"},
      {R"({"host":{"a":1}})", "invalid type: map, expected a string at line 1 column 9"},
      {R"({"host":[]})", "invalid type: sequence, expected a string at line 1 column 9"},
      {kConfig + " x",
       "trailing characters at line 1 column " + std::to_string(kConfig.size() + 2)},
      {kConfig + "\n\n", ""},
      {"{\n  \"schemaVersion\": 1,\n  \"enabled\": 5\n}",
       "invalid type: integer `5`, expected a boolean at line 3 column 14"},
      {R"([1,true,"h",1,"e"])",
       "invalid length 5, expected struct LocalHubConfig with 6 elements at line 1 column 18"},
      {R"([1,true,"h",1,"e","v",null])",
       "invalid length 7, expected struct LocalHubConfig with 6 elements at line 1 column 27"},
  });
}

// A fault in a value that was complete before a syntax error is the first
// fault of the text; checks that need the end of a container are not made
// on a container the syntax error left open.
TEST(ReadText, TheFirstFaultWinsOverALaterSyntaxError) {
  // The typed reader runs over whatever was parsed before the syntax error. A repeated "port" is
  // refused even without its value, because read_record_object checks for duplicates before it
  // looks at the value. An open array under "host" is already the wrong type, so its end is not
  // needed. With {"host":"h"}} the object did close, so its missing field comes before the extra
  // brace. 1e400 never becomes a value, which leaves the number fault itself to report.
  expect_cases<HubConfig>({
      {R"({"port":70000,)", "invalid value: integer `70000`, expected u16 at line 1 column 13"},
      {R"({"port":70000)", "invalid value: integer `70000`, expected u16 at line 1 column 13"},
      {R"({"port":1,"port")", "duplicate field `port` at line 1 column 16"},
      {R"({"host":"h")", "EOF while parsing an object at line 1 column 11"},
      {R"({"host":"h",})", "key must be a string at line 1 column 13"},
      {kConfig + " {",
       "trailing characters at line 1 column " + std::to_string(kConfig.size() + 2)},
      {R"({"host":"h"}})", "missing field `schemaVersion` at line 1 column 12"},
      {R"([1,true,"h")", "EOF while parsing a list at line 1 column 11"},
      {R"([1,"true")", "invalid type: string \"true\", expected a boolean at line 1 column 9"},
      {R"({"host":[)", "invalid type: sequence, expected a string at line 1 column 9"},
      {R"({"schemaVersion":1e400})", "number out of range at line 1 column 22"},
  });
  // Members are read in text order, so the bad type of the first "count" at column 12 is met
  // before the repeated key is seen.
  expect_cases<TrayItem>({
      {R"({"count":"x","count":1})",
       "invalid type: string \"x\", expected u32 at line 1 column 12"},
  });
  // The same rules hold one level down, where an outer bracket moves each column by one. In the
  // last case the inner array already holds 3 values for a record of 2 fields, yet no length fault
  // is given: read_record_array asks whether the array was closed before it judges the count.
  expect_cases<std::vector<TrayItem>>({
      {R"([{"count":"x","count":1}])",
       "invalid type: string \"x\", expected u32 at line 1 column 13"},
      {R"([{"count":"x","count":1)",
       "invalid type: string \"x\", expected u32 at line 1 column 13"},
      {R"([{"alias":"a","count":1},{"alias":"b")",
       "EOF while parsing an object at line 1 column 37"},
      {R"([["a",1],["b")", "EOF while parsing a list at line 1 column 13"},
      {R"([["a",1],["b",1,2)", "EOF while parsing a list at line 1 column 17"},
  });
}

// The limit counts every open container, the outer object included: 127 arrays inside it make 128
// levels and pass, 128 arrays make 129 and fail. It holds even under a key the record skips.
TEST(ReadText, NestingDeeperThan128IsRefused) {
  auto nest = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string deep = R"({"alias":"a","count":1,"skipped":)" + nest(127) + "}";
  EXPECT_TRUE(read_text<TrayItem>(deep).ok());
  // The text before the arrays is 33 bytes long, so the 128th opening bracket, the one refused, is
  // at column 33 + 128 = 161.
  const std::string too_deep = R"({"alias":"a","count":1,"skipped":)" + nest(128) + "}";
  EXPECT_EQ(read_text<TrayItem>(too_deep).error(), "recursion limit exceeded at line 1 column 161");
}

// Objects and pairs may be mixed in one array, since each element picks its form by its own kind.
TEST(ReadText, TrayItemsAsObjectsOrPairs) {
  auto items = read_text<std::vector<TrayItem>>(
      R"([{"alias":"a","count":0,"other":true},["b",4294967295]])");
  ASSERT_TRUE(items.ok()) << items.error();
  EXPECT_EQ(*items, (std::vector<TrayItem>{{"a", 0}, {"b", 4294967295u}}));
  // Element faults pass through the array reader unchanged, and an empty array is a valid list.
  // Unlike schemaVersion above, "count" keeps the digits of an integer too large for 64 bits and
  // calls it an invalid value. A number written with an exponent is still floating point, even
  // when it is whole, as 1e3 is.
  expect_cases<std::vector<TrayItem>>({
      {"[]", ""},
      {"{}", "invalid type: map, expected a sequence at line 1 column 1"},
      {R"(["x"])", "invalid type: string \"x\", expected struct TrayItem at line 1 column 4"},
      {R"([["x"]])",
       "invalid length 1, expected struct TrayItem with 2 elements at line 1 column 6"},
      {R"([["x",1,2]])",
       "invalid length 3, expected struct TrayItem with 2 elements at line 1 column 10"},
      {R"([[]])", "invalid length 0, expected struct TrayItem with 2 elements at line 1 column 3"},
      {R"([{"alias":"a"}])", "missing field `count` at line 1 column 14"},
      {R"([{"count":1,"alias":"a","alias":"b"}])", "duplicate field `alias` at line 1 column 31"},
      {R"([["a",99999999999999999999999]])",
       "invalid value: integer `99999999999999999999999`, expected u32 at line 1 column 29"},
      {R"([["a",1e3]])", "invalid type: floating point `1000.0`, expected u32 at line 1 column 9"},
  });
}

// One, two and three known fields each give the list of expected names its own wording. The
// unknown key is reported as soon as it is met, before any missing field is looked for.
TEST(ReadText, DenyModeListsTheExpectedFields) {
  expect_cases<One>(
      {{R"({"a":"x"})", ""},
       {R"({"a":"x","z":1})", "unknown field `z`, expected `a` at line 1 column 12"}});
  expect_cases<Two>({{R"({"z":1})", "unknown field `z`, expected `a` or `b` at line 1 column 4"}});
  expect_cases<Three>(
      {{R"({"a":"","z":1})",
        "unknown field `z`, expected one of `a`, `b`, `c` at line 1 column 11"},
       // Deny mode has no array form unless it is asked for.
       {R"(["a","b","c"])", "invalid type: sequence, expected struct Three at line 1 column 1"}});
}

// The record has four fields but its array form needs only the first two. The second must be
// present even when it is null; the last two may be left off.
TEST(ReadText, TrailingOptionalsMayBeLeftOffTheArrayForm) {
  auto short_form = read_text<ReplyIndex>(R"(["n",null])");
  ASSERT_TRUE(short_form.ok()) << short_form.error();
  EXPECT_EQ(short_form->node_id, "n");
  EXPECT_FALSE(short_form->network_id.has_value());
  EXPECT_FALSE(short_form->task_ids.has_value());

  auto full = read_text<ReplyIndex>(R"(["n","net",["t1","t2"],true])");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->network_id, "net");
  EXPECT_EQ(full->task_ids, (std::vector<std::string>{"t1", "t2"}));
  EXPECT_TRUE(full->reauth);

  // An absent flag keeps the member's initial value, here false.
  auto by_key = read_text<ReplyIndex>(R"({"node_id":"n","network_id":null})");
  ASSERT_TRUE(by_key.ok()) << by_key.error();
  EXPECT_FALSE(by_key->reauth);

  // One value is below the minimum of two, yet the fault names 4 elements, because the text gives
  // the size of the table and not the minimum. A defaulted field may be absent but not null: null
  // is handed to the boolean reader, which refuses it.
  expect_cases<ReplyIndex>({
      {R"(["n"])",
       "invalid length 1, expected struct ReplyIndex with 4 elements at line 1 column 5"},
      {R"(["n",null,null,false,1])",
       "invalid length 5, expected struct ReplyIndex with 4 elements at line 1 column 23"},
      {R"({"node_id":"n","requiresReauth":null})",
       "invalid type: null, expected a boolean at line 1 column 36"},
      {R"({"network_id":"x"})", "missing field `node_id` at line 1 column 18"},
  });
}

TEST(ReadText, TaggedRequests) {
  // The tag may stand anywhere in the object, here after "token". The sequence number is the
  // largest u64, so it must not pass through a floating point value on its way.
  auto connect = read_text<Request>(
      R"({"token":"t","op":"connect","node_id":"n","server_url":"s","after_seq":18446744073709551615})");
  ASSERT_TRUE(connect.ok()) << connect.error();
  ASSERT_TRUE(std::holds_alternative<Connect>(*connect));
  EXPECT_EQ(std::get<Connect>(*connect).after_seq, 18446744073709551615u);
  EXPECT_FALSE(std::get<Connect>(*connect).network_id.has_value());

  // In the array form the tag comes first and the variant's fields follow in table order.
  auto array = read_text<Request>(R"(["connect","n","s","t",null,0])");
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(std::get<Connect>(*array).after_seq, 0u);
  // The variant's only value is optional, so the tag alone is a complete request.
  auto clear = read_text<Request>(R"(["clear_scope"])");
  ASSERT_TRUE(clear.ok()) << clear.error();
  EXPECT_FALSE(std::get<ClearScope>(*clear).scope.has_value());

  // 57 bytes without braces, so that cases can append members. With the opening brace and the
  // after_seq key and its punctuation, a value starts after 71 bytes: -1 ends at column 73.
  const std::string c = R"("op":"connect","node_id":"n","server_url":"s","token":"t")";
  // Lengths leave out the tag: ["connect","n","s","t"] counts as 3 values. The repeated "op" has
  // to be caught outside read_record_object, which steps over each member named like the tag.
  // 18446744073709551616 is one more than a u64 holds and is therefore described as floating
  // point. In the last case the tag's key arrived without a value, so no variant can be chosen and
  // the syntax error is the fault.
  expect_cases<Request>({
      {"{" + c + R"(,"task_id":5})", ""},
      {"{" + c + R"(,"after_seq":null})", ""},
      {R"({"node_id":"n"})", "missing field `op` at line 1 column 15"},
      {"[]", "missing field `op` at line 1 column 2"},
      {R"({"op":"disconnect","op":"disconnect","node_id":"n"})",
       "duplicate field `op` at line 1 column 23"},
      {R"({"op":"Connect"})",
       "unknown variant `Connect`, expected one of `connect`, `disconnect`, `clear_scope` at line "
       "1 column 15"},
      {R"({"op":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 7"},
      {"5", "invalid type: integer `5`, expected internally tagged enum LocalIpcRequest at line 1 "
            "column 1"},
      {R"({"op":"connect","node_id":"n","server_url":"s"})",
       "missing field `token` at line 1 column 47"},
      {R"({"op":"disconnect","node_id":"n","node_id":"n"})",
       "duplicate field `node_id` at line 1 column 42"},
      {R"(["disconnect"])",
       "invalid length 0, expected struct variant LocalIpcRequest::Disconnect with 1 element at "
       "line 1 column 14"},
      {R"(["connect","n","s","t"])",
       "invalid length 3, expected struct variant LocalIpcRequest::Connect with 5 elements at "
       "line 1 column 23"},
      {"{" + c + R"(,"after_seq":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 73"},
      {"{" + c + R"(,"after_seq":1.0})",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 74"},
      {"{" + c + R"(,"after_seq":1e3})",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 74"},
      {"{" + c + R"(,"after_seq":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 91"},
      {"{" + c + R"(,"after_seq":"1"})",
       "invalid type: string \"1\", expected u64 at line 1 column 74"},
      // The variant's fields count before a later syntax error.
      {R"({"op":"connect","node_id":5,)",
       "invalid type: integer `5`, expected a string at line 1 column 27"},
      {R"({"node_id":"n","op")", "EOF while parsing an object at line 1 column 19"},
  });
}

// This variant denies unknown fields, and its own table does not list "op". It reads only because
// the tag is skipped before the unknown field check, wherever it stands in the object. With a
// single variant or field, the fault names it without "one of".
TEST(ReadText, TheTagIsNotAnUnknownFieldOfItsVariant) {
  expect_cases<LogRequest>({
      {R"({"op":"watch_stop","watch_id":"w"})", ""},
      {R"(["watch_stop","w"])", ""},
      {R"({"watch_id":"w","op":"watch_stop","x":1})",
       "unknown field `x`, expected `watch_id` at line 1 column 37"},
      {R"({"op":"watch_start"})",
       "unknown variant `watch_start`, expected `watch_stop` at line 1 column 19"},
  });
}

}  // namespace
}  // namespace ravo::json::test

// The description of one native command: its name, how it runs, the
// arguments it reads in order, and the form of its success answer.
#pragma once

#include <span>
#include <string_view>

#include "common/result.h"

namespace ravo::json {
class Node;
}

namespace ravo {

enum class RunMode { kSync, kAsync };

enum class ArgType {
  kText,          // a JSON string
  kOptionalText,  // a JSON string; absent or null is none
  kFlag,          // true or false
  kOptionalFlag,  // true or false; absent or null is none
  kCount,         // an unsigned 32-bit integer written with digits only
  kRecord,        // a JSON object or array in the record's own form
  kRawBytes,      // the payload itself, no key
};

// Reads a record argument's value with the record's own reader and returns
// that reader's error text, so that a command whose body has not landed
// still refuses a malformed record exactly as it will later.
using RecordCheck = Result<void> (*)(const json::Node& value);

struct ArgSpec {
  std::string_view key;  // empty for kRawBytes
  ArgType type;
  std::string_view record;      // the record's type name, for kRecord
  RecordCheck check = nullptr;  // for kRecord; nullptr: presence only
};

enum class AnswerForm { kNull, kText, kOptionalText, kValue, kBytes };

std::string_view run_mode_name(RunMode mode);
std::string_view arg_type_name(ArgType type);
std::string_view answer_form_name(AnswerForm form);

}  // namespace ravo

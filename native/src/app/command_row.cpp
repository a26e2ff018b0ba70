/*
 * Gives fixed words for the run mode, argument type and answer form of a command row.
 */
#include "app/command_row.h"

namespace ravo {

std::string_view run_mode_name(RunMode mode) { return mode == RunMode::kSync ? "sync" : "async"; }

std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::kText: return "text";
    case ArgType::kOptionalText: return "optional text";
    case ArgType::kFlag: return "flag";
    case ArgType::kOptionalFlag: return "optional flag";
    case ArgType::kCount: return "count";
    case ArgType::kRecord: return "record";
    case ArgType::kRawBytes: return "raw bytes";
  }
  // The switch has no default, so a compiler can warn about an enumerator without a case. Only a
  // value outside those listed gets here.
  return "?";
}

std::string_view answer_form_name(AnswerForm form) {
  switch (form) {
    case AnswerForm::kNull: return "null";
    case AnswerForm::kText: return "text";
    case AnswerForm::kOptionalText: return "text or null";
    case AnswerForm::kValue: return "value";
    case AnswerForm::kBytes: return "bytes";
  }
  return "?";
}

}  // namespace ravo

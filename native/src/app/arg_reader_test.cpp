// Every binder of the command table reads only the arguments its row
// declares, with the declared types, and a reader made from a row refuses
// any other read.
#include "app/arg_reader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "hub_http/pooled_fetch.h"
#include "platform/headless/headless_platform.h"
#include "profiles/profile_test_fixtures.h"

namespace ravo {
namespace {

nlohmann::ordered_json valid_value(ArgType type) {
  switch (type) {
    case ArgType::kText:
    case ArgType::kOptionalText: return "v";
    case ArgType::kFlag:
    case ArgType::kOptionalFlag: return false;
    case ArgType::kCount: return 1;
    case ArgType::kRecord:
    case ArgType::kRawBytes: break;
  }
  ADD_FAILURE() << "no valid value for a " << arg_type_name(type) << " before another argument";
  return nullptr;
}

// A value every reader of `type` refuses.
nlohmann::ordered_json refused_value(ArgType type) {
  switch (type) {
    case ArgType::kFlag:
    case ArgType::kOptionalFlag:
    case ArgType::kCount: return "not this";
    default: return 1;
  }
}

class EveryRow : public ::testing::Test {
 protected:
  EveryRow()
      : executor_(1, 2), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  Answer call(const CommandRow& row, const nlohmann::ordered_json& payload) {
    return testing::dispatch_for_one_answer(desktop_, app_, std::string(row.name),
                                            Payload::parse_json(payload.dump()).release_value());
  }

  profiles::testing::ScopedDataRoot data_root_;
  platform::headless::HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
};

// For each argument of each row: the arguments before it valid, it refused.
// The binder then reads every declared argument up to that one and stops
// before its body, so any read of an undeclared argument on the way is
// refused and counted.
TEST_F(EveryRow, BindersReadOnlyDeclaredArguments) {
  const std::size_t undeclared_before = ArgReader::undeclared_reads();
  std::size_t probes = 0;
  for (const CommandRow& row : command_table()) {
    for (std::size_t i = 0; i < row.args.size(); ++i) {
      const ArgSpec& refused = row.args[i];
      SCOPED_TRACE(std::string(row.name) + " `" + std::string(refused.key) + "`");
      nlohmann::ordered_json payload = nlohmann::ordered_json::object();
      for (std::size_t j = 0; j < i; ++j)
        payload[std::string(row.args[j].key)] = valid_value(row.args[j].type);
      const Answer answer = [&] {
        if (refused.type == ArgType::kRawBytes) return call(row, payload);
        payload[std::string(refused.key)] = refused_value(refused.type);
        return call(row, payload);
      }();
      ++probes;
      ASSERT_FALSE(answer.ok()) << answer.body();
      if (refused.type == ArgType::kRawBytes) {
        EXPECT_EQ(answer.error_text(), hub_http::kPooledFetchBinNeedsRawBody);
      } else {
        EXPECT_TRUE(answer.error_text().starts_with(
            fmt::format("invalid args `{}` for command `{}`: ", refused.key, row.name)))
            << answer.error_text();
      }
    }
  }
  EXPECT_GT(probes, 40u);
  EXPECT_EQ(ArgReader::undeclared_reads(), undeclared_before);
}

Answer read_undeclared(AppHandle&, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const std::string declared = ARG(args.text("declared"));
  const std::optional<std::string> extra = ARG(args.optional_text("extra"));
  return Answer::text(declared + extra.value_or(""));
}

Answer read_with_another_type(AppHandle&, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const std::optional<std::string> declared = ARG(args.optional_text("declared"));
  return Answer::text(declared.value_or(""));
}

TEST_F(EveryRow, AReadTheRowDoesNotDeclareIsRefusedAndCounted) {
  constexpr ArgSpec kDeclared[] = {{"declared", ArgType::kText, {}}};
  const CommandRow rows[] = {
      {"reads_undeclared", RunMode::kSync, kDeclared, AnswerForm::kText, read_undeclared, nullptr},
      {"reads_another_type", RunMode::kSync, kDeclared, AnswerForm::kText, read_with_another_type,
       nullptr},
  };
  for (const CommandRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = ArgReader::undeclared_reads();
    const auto payload = Payload::parse_json(R"({"declared":"a","extra":"b"})").release_value();
    // An internal error, whatever the page sent: the fault is the binder's.
    EXPECT_EQ(row.sync(app_, payload, row).error_text(), internal_error_text(row.name));
    EXPECT_EQ(ArgReader::undeclared_reads(), before + 1);
  }
}

TEST(ArgReaderDeclarations, AReaderWithoutARowChecksNothing) {
  const auto payload = Payload::parse_json(R"({"any":"a"})").release_value();
  ArgReader args("plugin:x|y", payload);
  const std::size_t before = ArgReader::undeclared_reads();
  EXPECT_EQ(args.text("any").value(), "a");
  EXPECT_EQ(ArgReader::undeclared_reads(), before);
}

}  // namespace
}  // namespace ravo

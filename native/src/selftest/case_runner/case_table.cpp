/*
 * Holds the fixed table of self-test cases and hands it out whole as a span or one entry at a time
 * by name. Entries are plain data, so nothing runs here: each pairs a flag with a fixture, an
 * environment and the ending the run must have. Fields an entry leaves out take the CaseSpec
 * defaults, which means a case without expected_failure has to succeed. The table has static
 * storage, so the spans and pointers given out stay valid for the life of the program.
 */
#include "case_table.h"

#include <array>

namespace ravo::selftest {

namespace {

// Seeds the cases that need data or a Hub one preview behind kPinned, 127 against 128.
constexpr std::string_view kPrevious = "0.9.0-preview.127";
// Used by the two "_same" cases, which repeat the flag and fixture of their siblings and differ
// only in this seed version.
constexpr std::string_view kPinned = "0.9.0-preview.128";
// Shared by the four refusals of an unset, empty or relative root. They all set `exact`, so the
// run's message after the flag's prefix must equal this text to the letter, and rewording it on
// one side alone fails all four.
constexpr std::string_view kRootText =
    "packaged smoke requires RAVO_PACKAGED_SMOKE_ROOT to be an absolute path";

// The array's length is deduced, so a new case needs no count, but designated initializers must
// keep the declaration order of CaseSpec. Two examples: crash_recovery gives only name and flag,
// so it runs without a fixture, with the gate open, an absolute root and a private session, and
// must succeed. migration_without_previous_version still seeds its fixture with preview.127, but
// export_version = false keeps RAVO_SMOKE_PREVIOUS_HUB_VERSION out of the environment, and the run
// must then exit 1 with precisely the listed text.
constexpr std::array kCases{
    CaseSpec{
        .name = "local_hub", .flag = "--smoke-local-hub", .fixture = Fixture::preferred_port_free},
    CaseSpec{.name = "migration",
             .flag = "--smoke-local-hub-migration",
             .fixture = Fixture::previous_data,
             .previous_version = kPrevious},
    CaseSpec{.name = "migration_same",
             .flag = "--smoke-local-hub-migration",
             .fixture = Fixture::previous_data,
             .previous_version = kPinned},
    CaseSpec{.name = "failed_migration",
             .flag = "--smoke-local-hub-failed-migration",
             .fixture = Fixture::previous_data,
             .previous_version = kPrevious},
    CaseSpec{.name = "failed_migration_same",
             .flag = "--smoke-local-hub-failed-migration",
             .fixture = Fixture::previous_data,
             .previous_version = kPinned},
    CaseSpec{.name = "crash_recovery", .flag = "--smoke-local-hub-crash-recovery"},
    CaseSpec{.name = "lost_credential",
             .flag = "--smoke-local-hub-lost-credential",
             .guard_user_items = true},
    CaseSpec{.name = "stale_takeover",
             .flag = "--smoke-local-hub-stale-takeover",
             .fixture = Fixture::stale_hub,
             .previous_version = kPrevious},
    CaseSpec{.name = "corrupt_data",
             .flag = "--smoke-local-hub-corrupt-data",
             .previous_version = kPrevious,
             .guard_user_items = true},
    CaseSpec{.name = "multihub", .flag = "--smoke-multihub"},
    CaseSpec{.name = "daemon_install",
             .flag = "--smoke-local-daemon-install",
             .fixture = Fixture::daemon_servers},
    CaseSpec{.name = "daemon_install_preseeded",
             .flag = "--smoke-local-daemon-install",
             .fixture = Fixture::daemon_preseeded},

    // Refusals before anything is touched.
    CaseSpec{.name = "refuse_padded_gate",
             .flag = "--smoke-local-hub",
             .gate = Gate::padded,
             .session = false,
             .expected_failure = "packaged smoke requires RAVO_PACKAGED_SMOKE=1",
             .exact = true,
             .touches_nothing = true},
    CaseSpec{.name = "refuse_verifier_without_gate",
             .flag = "--smoke-multihub-verify",
             .gate = Gate::unset,
             .session = false,
             .expected_failure =
                 "packaged multi-Hub cold-start verification requires RAVO_PACKAGED_SMOKE=1",
             .exact = true,
             .touches_nothing = true},
    CaseSpec{.name = "refuse_unset_root",
             .flag = "--smoke-local-hub-corrupt-data",
             .previous_version = kPrevious,
             .root = Root::unset,
             .session = false,
             .expected_failure = kRootText,
             .exact = true,
             .touches_nothing = true},
    CaseSpec{.name = "refuse_empty_root",
             .flag = "--smoke-local-hub-migration",
             .root = Root::empty,
             .session = false,
             .expected_failure = kRootText,
             .exact = true,
             .touches_nothing = true},
    CaseSpec{.name = "refuse_daemon_install_without_gate",
             .flag = "--smoke-local-daemon-install",
             .gate = Gate::unset,
             .session = false,
             .expected_failure = "packaged local-daemon smoke requires RAVO_PACKAGED_SMOKE=1",
             .exact = true,
             .touches_nothing = true},
    CaseSpec{.name = "refuse_daemon_install_relative_root",
             .flag = "--smoke-local-daemon-install",
             .root = Root::relative,
             .session = false,
             .expected_failure = kRootText,
             .exact = true,
             .touches_nothing = true},
    CaseSpec{.name = "refuse_relative_root",
             .flag = "--smoke-multihub",
             .root = Root::relative,
             .session = false,
             .expected_failure = kRootText,
             .exact = true,
             .touches_nothing = true},

    // Failures the tests must not pass vacuously.
    CaseSpec{.name = "takeover_refused_for_foreign_pid",
             .flag = "--smoke-local-hub-stale-takeover",
             .fixture = Fixture::foreign_lock_owner,
             .previous_version = kPrevious,
             .expected_failure = "refusing automatic takeover"},
    CaseSpec{.name = "verifier_on_fresh_root",
             .flag = "--smoke-multihub-verify",
             .expected_failure = "cold-start child omitted Hub A",
             .exact = true},
    CaseSpec{.name = "daemon_install_no_node",
             .flag = "--smoke-local-daemon-install",
             .fixture = Fixture::daemon_no_node,
             .expected_failure = "smoke runner has no Node.js on the login-shell PATH",
             .exact = true},
    CaseSpec{
        .name = "migration_without_previous_version",
        .flag = "--smoke-local-hub-migration",
        .fixture = Fixture::previous_data,
        .previous_version = kPrevious,
        .export_version = false,
        .expected_failure =
            "RAVO_SMOKE_PREVIOUS_HUB_VERSION is required; refusing a silent default that would "
            "keep this smoke green when the seed is missing",
        .exact = true},
};

}  // namespace

// A view of kCases itself, in table order, with nothing copied.
std::span<const CaseSpec> self_test_cases() { return kCases; }

// Scans in table order and compares whole names, so "migration" does not find "migration_same".
// Names must stay unique, because a second entry with the same name could never be reached from
// here.
const CaseSpec* find_case(std::string_view name) {
  for (const CaseSpec& spec : kCases) {
    // The loop variable is a reference, so this is the address of the table's own element; a copy
    // would leave the caller with a dangling pointer.
    if (spec.name == name) return &spec;
  }
  // An unknown name gives null, which the caller has to test before use.
  return nullptr;
}

}  // namespace ravo::selftest

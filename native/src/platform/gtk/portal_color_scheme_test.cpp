/*
 * Checks the mapping from a portal value to the dark preference as a plain function, with values
 * parsed from text and no bus or display. One table covers bare and wrapped values, unknown
 * numbers and wrong types.
 */
#include "platform/gtk/portal_color_scheme.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace ravo::platform::gtk {
namespace {

TEST(PortalColorScheme, MapsTheSettingOntoGtksPreference) {
  struct Case {
    const char* value;  // GVariant text form
    bool gtk_default;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"uint32 1", false, true},
      {"uint32 2", true, false},
      {"uint32 0", true, true},  // no preference: GTK's own choice stays
      {"uint32 0", false, false},
      {"<uint32 1>", false, true},    // as SettingChanged carries it
      {"<<uint32 2>>", true, false},  // as Read answers it
      {"uint32 3", false, std::nullopt},
      {"int32 1", false, std::nullopt},
      {"'dark'", false, std::nullopt},
      {"<'prefer-dark'>", true, std::nullopt},
  };
  // The text form is streamed into each failure message, so that it names the row.
  for (const Case& c : cases) {
    GVariant* value = g_variant_parse(nullptr, c.value, nullptr, nullptr, nullptr);
    ASSERT_NE(value, nullptr) << c.value;
    g_variant_ref_sink(value);
    EXPECT_EQ(prefer_dark_for_color_scheme(value, c.gtk_default), c.expected) << c.value;
    g_variant_unref(value);
  }
  // A null value also means leave it alone, even when GTK's own choice is dark.
  EXPECT_EQ(prefer_dark_for_color_scheme(nullptr, true), std::nullopt);
}

}  // namespace
}  // namespace ravo::platform::gtk

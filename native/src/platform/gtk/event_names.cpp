/*
 * Tests a name byte by byte against a fixed ASCII set; an empty name or a multi-byte UTF-8
 * character fails.
 */
#include "platform/gtk/event_names.h"

namespace ravo::platform::gtk {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace ravo::platform::gtk

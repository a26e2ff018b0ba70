// Who the application is and the one window it opens by itself. Constant:
// nothing here is read from a file or the environment.
#pragma once

#include <string_view>

#include "common/program_version.h"

namespace ravo {

struct MainWindowConfig {
  std::string_view label = "main";
  std::string_view title = "Ravo";
  std::string_view url = "index.html";
  double width = 1200;
  double height = 800;
  double min_width = 420;
  double min_height = 600;
  // The dark boot colour of the web document, so the first frame matches it.
  std::string_view background = "#111113";
};

struct AppConfig {
  std::string_view product_name = "Ravo";
  std::string_view version = kProgramVersion;
  std::string_view identifier = "top.pelmor.quillora.desktop";
  std::string_view package_name = "quillora-desktop";
  std::string_view description = "Ravo desktop: the Ravo interface with the desktop it needs";
  MainWindowConfig main_window;
};

inline constexpr AppConfig kAppConfig{};

}  // namespace ravo

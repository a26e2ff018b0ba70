// Dialogs: the desktop's file choosers.
//
// Main thread only, and asynchronous: the call returns at once and `done`
// runs later on the main thread, exactly once, with the choice or nullopt
// when the user cancelled. No nested main loop is run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/unique_function.h"

namespace ravo::platform {

struct DialogFilter {
  std::string name;
  // Without the dot: "png", "pdf".
  std::vector<std::string> extensions;
  bool operator==(const DialogFilter&) const = default;
};

struct SaveDialogOptions {
  std::string title;
  // A folder, a file name or both, to start from.
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
  bool operator==(const SaveDialogOptions&) const = default;
};

struct OpenDialogOptions {
  std::string title;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
  bool multiple = false;
  // Choose folders instead of files.
  bool directory = false;
  bool operator==(const OpenDialogOptions&) const = default;
};

class Dialogs {
 public:
  using SaveDone = UniqueFunction<void(std::optional<std::string> path)>;
  using OpenDone = UniqueFunction<void(std::optional<std::vector<std::string>> paths)>;

  virtual ~Dialogs() = default;

  virtual void save(const SaveDialogOptions& options, SaveDone done) = 0;
  virtual void open(const OpenDialogOptions& options, OpenDone done) = 0;
};

}  // namespace ravo::platform

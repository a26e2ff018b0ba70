// GtkFileDialogs: the desktop's file choosers through GtkFileChooserNative,
// which uses the file chooser portal when there is one (sandboxes,
// GTK_USE_PORTAL=1) and GTK's own dialog otherwise. Modal to the active
// window; shown without a nested main loop, answered from its response.
#pragma once

#include "platform/api/dialogs.h"

namespace ravo::platform::gtk {

class GtkFileDialogs final : public Dialogs {
 public:
  void save(const SaveDialogOptions& options, SaveDone done) override;
  void open(const OpenDialogOptions& options, OpenDone done) override;
};

// The chosen file names as UTF-8; nullopt when one is not valid UTF-8 (a
// lossy name would lead the caller to write somewhere else).
std::optional<std::vector<std::string>> utf8_file_names(const std::vector<std::string>& names);

}  // namespace ravo::platform::gtk

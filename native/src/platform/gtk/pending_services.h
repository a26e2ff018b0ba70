// Desktop services whose Linux backends arrive with later work (tray,
// notifications, opener, dialogs, clipboard). Each answers honestly that it
// is not available rather than pretending to succeed.
#pragma once

#include "platform/api/clipboard.h"
#include "platform/api/dialogs.h"
#include "platform/api/notifier.h"
#include "platform/api/opener.h"
#include "platform/api/tray.h"

namespace ravo::platform::gtk {

class UnavailableTray final : public Tray {
 public:
  Result<void> create(TrayIconOptions options) override;
  bool exists(std::string_view id) const override { return false; }
  Result<void> set_menu(std::string_view id, const TrayMenu& menu) override;
  Result<void> set_tooltip(std::string_view id, std::string_view tooltip) override;
  Result<void> set_title(std::string_view id, std::string_view title) override;
};

class UnavailableNotifier final : public Notifier {
 public:
  Result<void> set_identity(std::string_view app_id) override { return ok(); }
  Result<void> post(Notification notification) override;
};

// Checks the URL as every opener must, then reports that nothing opens yet.
class UnavailableOpener final : public Opener {
 public:
  Result<void> open_path(std::string_view path) override;
  Result<void> open_url(std::string_view url) override;
  Result<void> reveal(std::string_view path) override;
};

class UnavailableDialogs final : public Dialogs {
 public:
  void save(const SaveDialogOptions& options, SaveDone done) override;
  void open(const OpenDialogOptions& options, OpenDone done) override;
};

class UnavailableClipboard final : public Clipboard {
 public:
  Result<void> write_image(const RgbaImage& image) override;
};

}  // namespace ravo::platform::gtk

// RecordingOpener: records what would be opened, for tests. URLs pass the
// same check as on the desktop. Failures are injected per operation
// ("open_path", "open_url", "reveal").
#pragma once

#include <string>
#include <vector>

#include "platform/api/opener.h"
#include "platform/headless/injected_failures.h"

namespace ravo::platform::headless {

class RecordingOpener final : public Opener {
 public:
  Result<void> open_path(std::string_view path) override;
  Result<void> open_url(std::string_view url) override;
  Result<void> reveal(std::string_view path) override;

  InjectedFailures& failures() { return failures_; }
  const std::vector<std::string>& opened_paths() const { return opened_paths_; }
  const std::vector<std::string>& opened_urls() const { return opened_urls_; }
  const std::vector<std::string>& revealed() const { return revealed_; }

 private:
  std::vector<std::string> opened_paths_;
  std::vector<std::string> opened_urls_;
  std::vector<std::string> revealed_;
  InjectedFailures failures_;
};

}  // namespace ravo::platform::headless

#include "app/application_run.h"

#include <stdio.h>

namespace ravo {

int run_app(int argc, char** argv) {
  // The windowed application arrives with the webview host; until then the
  // program says that it started and ends.
  ::fprintf(stderr, "[app] quillora-desktop started without a window host\n");
  return 0;
}

}  // namespace ravo

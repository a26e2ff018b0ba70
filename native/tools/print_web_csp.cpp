// print_web_csp: prints the Content-Security-Policy that the program sends
// with its documents, from the web build it embeds. The web end-to-end tests
// serve web/dist with it, so the browser enforces the program's own policy.
#include <stdio.h>

#include "platform/gtk/asset_serving.h"
#include "platform/gtk/asset_table.h"

int main() {
  std::string csp = ravo::assets::content_security_policy(ravo::assets::web_assets());
  printf("%s\n", csp.c_str());
  return 0;
}

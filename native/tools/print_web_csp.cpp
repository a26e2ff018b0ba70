// print_web_csp: prints the Content-Security-Policy that the program sends
// with its documents, from the web build it embeds; given a path (a table key
// such as /screen-frame.html), the policy sent with that document. The web
// end-to-end tests serve web/dist with it, so the browser enforces the
// program's own policies.
#include <stdio.h>

#include <string>

#include "platform/gtk/asset_serving.h"
#include "platform/gtk/asset_table.h"

int main(int argc, char** argv) {
  std::string csp = ravo::assets::content_security_policy(ravo::assets::web_assets());
  if (argc > 1) csp = std::string(ravo::assets::html_policy_for(argv[1], csp));
  printf("%s\n", csp.c_str());
  return 0;
}

// The desktop application's life on the main thread.
#pragma once

namespace ravo {

// Starts the application and returns its exit status when its event loop ends.
int run_app(int argc, char** argv);

}  // namespace ravo

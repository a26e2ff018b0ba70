// `tessiva seed`: writes a fixture database the way a given Hub version
// would, for tests of migration, takeover and credential recovery.
//
//   tessiva seed --db PATH --hub-version V --admin-password-file FILE
//                [--username local-admin] [--display-name "Local workspace"]
//                [--node ALIAS]... [--task ALIAS=CONTENT]... [--token-out DIR]
#pragma once

#include <string>
#include <vector>

namespace tessiva {

// Returns the exit status: 0 seeded, 2 usage, 3 target not empty or not
// creatable, 1 anything else.
int run_seed(const std::vector<std::string>& args);

}  // namespace tessiva

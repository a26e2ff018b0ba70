// The temporary files that writes of the profile registry left behind when
// the program was killed before their rename (".write-{uuid}.tmp"), removed
// once at start-up: otherwise every kill during a write keeps one for good.
#pragma once

#include "common/result.h"

namespace ravo::profiles {

// Under the registry lock, which every write there holds: removes the
// leftovers in the data root (its own files only, not its other modules'
// folders), in "profiles" and in the profile folders with their sub-folders,
// never through a link. Nothing else goes, whatever its name looks like. A
// data root that does not exist yet is fine.
Result<void> remove_leftover_temporaries();

}  // namespace ravo::profiles

/*
 * Joins random UUIDs into the local Hub's generated secrets and passes on any failure of the
 * generator.
 */
#include "local_hub/admin_password.h"

#include "common/uuid.h"

namespace ravo::local_hub {

Result<std::string> generate_local_admin_password() {
  std::string first = TRY(random_uuid_v4());
  std::string second = TRY(random_uuid_v4());
  return first + "-" + second + "-" + std::string(kAdminPasswordSuffix);
}

Result<std::string> format_supervision_id() { return random_uuid_v4(); }

}  // namespace ravo::local_hub

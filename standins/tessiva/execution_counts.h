#pragma once
// The live execution counts a Hub reports beside a task list: per node, how
// many open tasks of the last day run, wait in the queue or wait for the
// node to confirm the start. Tests can have the next replies serve a body
// of their own instead (sums that do not add up, another network).

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tessiva {

// tasks: the rows of the network, newest first; to_name: the agent asked
// for, or none for the whole network.
nlohmann::ordered_json execution_counts(const nlohmann::ordered_json& tasks,
                                        const std::string& network,
                                        const std::optional<std::string>& to_name, int64_t now_ms);

class ServedExecution {
 public:
  // Served for reads of `target` only when one is given; a null execution
  // goes back to the counted body.
  void set(const std::string& network, const std::optional<std::string>& target,
           const nlohmann::ordered_json& execution);
  std::optional<nlohmann::ordered_json> get(const std::string& network,
                                            const std::optional<std::string>& to_name) const;

 private:
  struct Served {
    std::optional<std::string> target;
    nlohmann::ordered_json execution;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Served> served_;
};

}  // namespace tessiva

/*
 * Finds a command's arguments in its payload and converts them to C++ values. Typed reads go
 * through find, which checks the declaration before it looks at the payload and hands back a node,
 * or nullptr for an absent key. The typed readers then decide what nullptr means: an error for
 * required arguments, an empty optional for the others. A reader holds only a reference to the
 * payload and views of the row's data, so both must outlive it.
 */
#include "app/arg_reader.h"

#include <stdio.h>

#include <atomic>

#include "app/command_table.h"

namespace ravo {

namespace {
// Shared by the readers of all threads; relaxed order is enough because the count guards no other
// data.
std::atomic<std::size_t> g_undeclared_reads{0};
}  // namespace

ArgReader::ArgReader(const CommandRow& row, const Payload& payload)
    : command_(row.name), payload_(payload), declared_(row.args) {}

std::size_t ArgReader::undeclared_reads() {
  return g_undeclared_reads.load(std::memory_order_relaxed);
}

Error ArgReader::frame(std::string_view key, std::string_view reason) const {
  return Error::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

// The key and command appear twice in the result: for key a of command c it reads "invalid args
// `a` for command `c`: command c missing required key a".
Error ArgReader::missing(std::string_view key) const {
  return frame(key, fmt::format("command {} missing required key {}", command_, key));
}

// Key and type must match in the same entry, so a kText argument read as kOptionalText is refused.
// A row with no arguments refuses every read, while a reader made without a row lets them all
// pass.
Result<void> ArgReader::check_declared(std::string_view key, ArgType type) const {
  if (!declared_) return ok();
  for (const ArgSpec& arg : *declared_) {
    if (arg.key == key && arg.type == type) return ok();
  }
  // A fault of the binder, not of the page: the key is no secret.
  g_undeclared_reads.fetch_add(1, std::memory_order_relaxed);
  const std::string_view type_name = arg_type_name(type);
  ::fprintf(stderr,
            "[ipc] command %.*s reads the %.*s argument %.*s, which its row does not declare\n",
            static_cast<int>(command_.size()), command_.data(), static_cast<int>(type_name.size()),
            type_name.data(), static_cast<int>(key.size()), key.data());
  return Error(internal_error_text(command_));
}

Result<const json::Node*> ArgReader::find(std::string_view key, ArgType type) const {
  TRY(check_declared(key, type));
  // This fails optional arguments too: a bytes payload is an error, not an absent key.
  if (payload_.is_bytes()) {
    return frame(key, fmt::format("command {} expected a value for key {} but the IPC call used a "
                                  "bytes payload",
                                  command_, key));
  }
  const json::Node& root = payload_.root();
  const json::Node* found = nullptr;
  for (json::Member member : root.members()) {
    if (member.key != key) continue;
    // Two values for one argument: refuse instead of silently using one.
    if (found != nullptr) return frame(key, fmt::format("duplicate field `{}`", key));
    // No early exit here, since only a scan to the last member can notice a repeated key.
    found = member.value;
  }
  return found;
}

namespace {

// T selects the reader and ValueOf<T> is what it yields: U32Count gives the std::uint32_t that
// count returns.
template <typename T>
Result<json::ValueOf<T>> read_framed(const ArgReader& reader, std::string_view key,
                                     const json::Node& node) {
  auto value = json::read_value<T>(node);
  if (value.is_error()) return reader.frame(key, value.error());
  return value.release_value();
}

}  // namespace

Result<std::string> ArgReader::text(std::string_view key) const {
  const json::Node* node = TRY(find(key, ArgType::kText));
  if (node == nullptr) return missing(key);
  return read_framed<std::string>(*this, key, *node);
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
  const json::Node* node = TRY(find(key, ArgType::kOptionalText));
  // An absent key and an explicit null read the same; any other value must still pass the string
  // reader.
  if (node == nullptr || node->is_null()) return std::optional<std::string>();
  return std::optional<std::string>(TRY(read_framed<std::string>(*this, key, *node)));
}

Result<bool> ArgReader::flag(std::string_view key) const {
  const json::Node* node = TRY(find(key, ArgType::kFlag));
  if (node == nullptr) return missing(key);
  return read_framed<bool>(*this, key, *node);
}

Result<std::optional<bool>> ArgReader::optional_flag(std::string_view key) const {
  const json::Node* node = TRY(find(key, ArgType::kOptionalFlag));
  if (node == nullptr || node->is_null()) return std::optional<bool>();
  return std::optional<bool>(TRY(read_framed<bool>(*this, key, *node)));
}

Result<std::uint32_t> ArgReader::count(std::string_view key) const {
  const json::Node* node = TRY(find(key, ArgType::kCount));
  if (node == nullptr) return missing(key);
  return read_framed<json::U32Count>(*this, key, *node);
}

Result<const json::Node*> ArgReader::record_node(std::string_view key) const {
  const json::Node* node = TRY(find(key, ArgType::kRecord));
  if (node == nullptr) return missing(key);
  return node;
}

Result<void> ArgReader::read_all() const {
  if (!declared_) return ok();
  for (const ArgSpec& arg : *declared_) {
    switch (arg.type) {
      case ArgType::kText: TRY(text(arg.key)); break;
      case ArgType::kOptionalText: TRY(optional_text(arg.key)); break;
      case ArgType::kFlag: TRY(flag(arg.key)); break;
      case ArgType::kOptionalFlag: TRY(optional_flag(arg.key)); break;
      case ArgType::kCount: TRY(count(arg.key)); break;
      case ArgType::kRecord: {
        const json::Node* node = TRY(record_node(arg.key));
        // A record whose row entry has no check only has to be present.
        if (arg.check != nullptr) {
          if (auto checked = arg.check(*node); checked.is_error())
            return frame(arg.key, checked.error());
        }
        break;
      }
      case ArgType::kRawBytes: break;  // the body judges its own body
    }
  }
  return ok();
}

}  // namespace ravo

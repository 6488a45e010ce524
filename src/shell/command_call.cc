#include "shell/command_call.h"

namespace orvana {

Result<const OrderedJson*> CommandCall::find_argument(std::string_view key) const {
  if (payload.is_binary()) {
    return fail("command {} expected a value for key {} but the IPC call used a bytes payload",
                command, key);
  }
  const OrderedJson* found = nullptr;
  if (payload.is_object()) {
    for (const auto& [name, value] : payload.get_ref<const OrderedJson::object_t&>()) {
      if (name == key) found = &value;
    }
  }
  return found;
}

}  // namespace orvana

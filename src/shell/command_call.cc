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

Result<> CommandCall::refuse_nul(const OrderedJson& value) {
  if (value.is_string() && value.get_ref<const std::string&>().contains('\0')) {
    return fail("invalid value: a string holding a NUL character");
  }
  if (value.is_structured()) {
    for (const OrderedJson& item : value) TRY(refuse_nul(item));
  }
  return {};
}

}  // namespace orvana

#pragma once

#include <string_view>

namespace orvana {

// The family that a model id suggests, such as "gpt_codex", or "unknown". Of an id like
// "host/model" the first piece that names a family decides.
std::string_view classify_vendor(std::string_view model_id);

}  // namespace orvana

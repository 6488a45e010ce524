#pragma once

#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "model_capabilities/records.h"

namespace orvana {

inline constexpr std::string_view kInvalidModelList = "中转网关返回的模型列表格式无效";

// Reads a relay's model list, with the capabilities that its items declare under the key "orvana":
// one record for each id. It fails only when there is no list, or one of an absurd length; an item
// or a value that makes no sense is passed over.
Result<std::vector<ModelCapabilityRecord>> parse_model_directory(const Json& document,
                                                                 std::string_view source,
                                                                 UnixSeconds now);

}  // namespace orvana

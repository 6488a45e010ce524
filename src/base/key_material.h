#pragma once

#include <optional>
#include <string_view>

// Keys that anyone would know for keys by their form alone, whoever made them and whether or not
// the program has ever held them: what a file must not carry out of the computer.

namespace orvana {

// What the first such key in the bytes is, in words for people ("PEM 私钥", "AWS 访问密钥对", …),
// if there is one. Only fixed forms count: a private-key block with its body, a cloud's access key
// ID (AWS, Alibaba Cloud, Tencent Cloud) with a secret key beside it, and tokens whose prefix,
// alphabet and length are those of their issuer. A long random word alone is no key. The work grows
// with the bytes' length.
std::optional<std::string_view> find_key_material(std::string_view bytes);

}  // namespace orvana

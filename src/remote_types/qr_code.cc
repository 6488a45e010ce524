#include "remote_types/qr_code.h"

#include <qrcodegen/qrcodegen.hpp>

namespace orvana {
namespace {

std::string draw_svg(const qrcodegen::QrCode& code) {
  constexpr int kQuietZone = 4;
  constexpr int kLeastWidth = 216;
  const int modules = code.getSize() + 2 * kQuietZone;
  const int width = (kLeastWidth + modules - 1) / modules * modules;

  std::string path;
  for (int y = 0; y < code.getSize(); ++y) {
    for (int x = 0; x < code.getSize(); ++x) {
      if (code.getModule(x, y)) {
        path += fmt::format("M{} {}h1v1h-1z", x + kQuietZone, y + kQuietZone);
      }
    }
  }
  return fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}" viewBox="0 0 {1} {1}" )"
      R"(shape-rendering="crispEdges"><rect width="{1}" height="{1}" fill="#ffffff"/>)"
      R"(<path fill="#0d0d0d" d="{2}"/></svg>)",
      width, modules, path);
}

}  // namespace

Result<std::string> render_qr_svg(std::string_view text) {
  try {
    return draw_svg(qrcodegen::QrCode::encodeBinary({text.begin(), text.end()},
                                                    qrcodegen::QrCode::Ecc::MEDIUM));
  } catch (const std::length_error&) {
    return fail("生成二维码失败: 内容过长");
  }
}

}  // namespace orvana

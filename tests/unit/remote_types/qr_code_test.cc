#include "remote_types/qr_code.h"

#include "support/results.h"

namespace orvana {
namespace {

TEST(QrTest, ALinkThatIsTooLongIsAMessage) {
  EXPECT_THAT(message_of(render_qr_svg(std::string(3000, 'x'))),
              testing::StartsWith("生成二维码失败: "));
}

}  // namespace
}  // namespace orvana

#include "remote_pairing/pairing.h"

#include <gmock/gmock.h>

namespace orvana {
namespace {

using enum PairingCheckResult;

constexpr UnixSeconds kIssued = 1'000'000;

TEST(PairingTest, ACodeIsGoodForTenMinutesAndForOnePairing) {
  const std::pair<UnixSeconds, PairingCheckResult> cases[] = {{kIssued - 61, kExpired},
                                                              {kIssued - 60, kAccepted},
                                                              {kIssued + 600, kAccepted},
                                                              {kIssued + 601, kExpired}};
  for (const auto& [now, result] : cases) {
    // Not a code that could be issued again.
    PersistedRemoteConfig config{.pairing_code = "abcdef", .pairing_code_issued_at = kIssued};
    EXPECT_EQ(check_pairing_attempt(config, " abcdef\n", now), result) << now;
    EXPECT_THAT(config.pairing_code, testing::MatchesRegex("[0-9]{6}"));
  }
  PersistedRemoteConfig without_code{.pairing_code_issued_at = kIssued};
  EXPECT_EQ(check_pairing_attempt(without_code, "", kIssued), kExpired);
}

TEST(PairingTest, WaitingForANewCodeWinsNoNewAttempts) {
  PersistedRemoteConfig config;
  UnixSeconds now = kIssued;
  for (const auto result : {kWrongCode, kWrongCode, kWrongCode, kWrongCode, kLocked}) {
    EXPECT_TRUE(renew_expired_pairing_code(config, now += 601));
    EXPECT_EQ(check_pairing_attempt(config, "wrong", now), result);
  }
  EXPECT_FALSE(renew_expired_pairing_code(config, now += 601));
  EXPECT_EQ(check_pairing_attempt(config, config.pairing_code, now), kLocked);
}

}  // namespace
}  // namespace orvana

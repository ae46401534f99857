/*
 * Checks the quota words. scanInt reads a signed 64-bit number at the front of a string. quotaSets
 * turns `runner|test.field=number` settings into Quota keys in order, stopping at the first bad
 * one. quotaLine writes a Quota as a phrase in its own key order.
 */
#include <gtest/gtest.h>

#include "portal/quota_words.hpp"

namespace {

using morvend::Quota;

// One optional sign, then digits, with any tail ignored. A leading blank or a doubled sign gives
// nullopt. INT64_MIN is accepted, but one past INT64_MAX is refused.
TEST(QuotaWords, ScanIntReadsTheNumberAtTheFront) {
  EXPECT_EQ(morvend::scanInt("6GB"), 6);
  EXPECT_EQ(morvend::scanInt("+24"), 24);
  EXPECT_EQ(morvend::scanInt("-3x"), -3);
  EXPECT_EQ(morvend::scanInt(""), std::nullopt);
  EXPECT_EQ(morvend::scanInt("GB6"), std::nullopt);
  EXPECT_EQ(morvend::scanInt(" 6"), std::nullopt);
  EXPECT_EQ(morvend::scanInt("--5"), std::nullopt);
  EXPECT_EQ(morvend::scanInt("+-5"), std::nullopt);
  EXPECT_EQ(morvend::scanInt("-"), std::nullopt);
  EXPECT_EQ(morvend::scanInt("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(morvend::scanInt("9223372036854775808"), std::nullopt);
}

// "test.ram=24GB" becomes test_ram_gb 24 and runner.cores becomes runner_cores 8. "test.gpu=1"
// stops the run, so test.vms is never set, while the earlier runs=2 stays.
TEST(QuotaWords, QuotaSetsWritesUntilTheFirstBadSetting) {
  Quota q = {{"runs", 2}};
  auto st = morvend::quotaSets(q, {"test.ram=24GB", "runner.cores=8", "test.gpu=1", "test.vms=9"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text,
            "\"test.gpu=1\": use runner|test . vms|ram|disk|cores = number (GB for ram and disk; "
            "cores: vCPUs of all "
            "the class's VMs together; 0 = no limit)");
  EXPECT_EQ(q, (Quota{{"runs", 2}, {"test_ram_gb", 24}, {"runner_cores", 8}}));
  // A word without the class.field=number shape, or one naming a key not allowed here, leaves the
  // map untouched.
  for (std::string bad :
       {"runs=3", "internet=5", "test.ram=", "test.ram", "test=4", ".ram=4", "test.ram.x=4"}) {
    Quota none;
    EXPECT_FALSE(morvend::quotaSets(none, {bad})) << bad;
    EXPECT_TRUE(none.empty()) << bad;
  }
}

TEST(QuotaWords, QuotaLineInItsOwnKeyOrder) {
  EXPECT_EQ(morvend::quotaLine({{"runner_vms", 1}, {"test_cores", 32}}),
            "32 test cores, 1 runners");
  // runs and internet_mbps are not shown, and 0 means no limit, so nothing is left to print and
  // the line reads "no limit".
  EXPECT_EQ(morvend::quotaLine({{"runs", 3}, {"internet_mbps", 100}, {"test_vms", 0}}), "no limit");
  // Input order does not matter: the output follows test VMs, RAM and disk, then runner RAM, disk
  // and cores. Counts have no singular, as in "1 runners".
  EXPECT_EQ(morvend::quotaLine({{"runner_disk_gb", 50},
                                {"test_ram_gb", 24},
                                {"runner_ram_gb", 4},
                                {"test_disk_gb", 200},
                                {"test_vms", 6},
                                {"runner_cores", 2}}),
            "6 test VMs, 24 GB test RAM, 200 GB test disk, 4 GB runner RAM, 50 GB runner disk, 2 "
            "runner cores");
}

}  // namespace

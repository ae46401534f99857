/*
 * Checks `settings`, which prints /api/settings/global as sorted, indented JSON, and `settings
 * set`, which reads that object, changes the given keys and PUTs the whole object back.
 */
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

class SettingsTest : public PortalTest {
 protected:
  Json global() {
    return {{"pause_min", 30}, {"caps_on", true},     {"billing", "credits"},
            {"note", nullptr}, {"updated_by", "ana"}, {"updated_at", "2026-11-01T00:00:00Z"}};
  }
};

// "set" with no pairs and an unknown word both just show the settings, without a PUT.
TEST_F(SettingsTest, ShowPrintsSortedJson) {
  portal.on("GET", "/api/settings/global", portal_double::json(global()));
  for (auto args : std::vector<std::vector<std::string>>{
           {"settings"}, {"settings", "set"}, {"settings", "x"}}) {
    auto r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(
        "{\n  \"billing\": \"credits\",\n  \"caps_on\": true,\n  \"note\": null,\n"))
        << r.out;
  }
  EXPECT_TRUE(portal.requests("PUT", "/").empty());
}

// Every key goes back, the two updated_ ones included; caps_on and pause_min keep their types,
// while note, null before, is sent as the text "80".
TEST_F(SettingsTest, SetSendsTheWholeObject) {
  portal.on("GET", "/api/settings/global", portal_double::json(global()));
  portal.on("PUT", "/api/settings/global", portal_double::json({{"saved", true}}));
  auto r = run({"settings", "set", "pause_min=45", "caps_on=false", "note=80"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"saved\": true\n}\n");
  EXPECT_EQ(
      portal.requests("PUT", "/").at(0).body,
      R"({"billing":"credits","caps_on":false,"note":"80","pause_min":45,"updated_at":"2026-11-01T00:00:00Z",)"
      R"("updated_by":"ana"})");
}

TEST_F(SettingsTest, SetErrors) {
  portal.on("GET", "/api/settings/global", portal_double::json(global()));
  // The two updated_ keys cannot be set; the error lists the settable ones.
  auto bad = run({"settings", "set", "updated_by=x"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.err,
            "morvend settings set: \"updated_by=x\": give key=value, keys: billing, caps_on, note, "
            "pause_min\n");
  EXPECT_EQ(run({"settings", "set", "caps_on=maybe"}).err,
            "morvend settings set: caps_on: true or false\n");
  EXPECT_TRUE(portal.requests("PUT", "/").empty());

  portal.on("PUT", "/api/settings/global", portal_double::error(403, "admins only"));
  auto put = run({"settings", "set", "billing=none"});
  EXPECT_EQ(put.code, 1);
  EXPECT_EQ(put.err, "morvend settings set: 403 Forbidden /api/settings/global: admins only\n");
}

// `settings set` reads first, so a failed read stops it with the same message under "morvend
// settings:".
TEST_F(SettingsTest, ReadFailure) {
  portal.on("GET", "/api/settings/global", portal_double::error(401, "bad token"));
  auto r = run({"settings"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend settings: 401 Unauthorized /api/settings/global: bad token\n");
  auto s = run({"settings", "set", "a=b"});
  EXPECT_EQ(s.code, 1);
  EXPECT_EQ(s.err, "morvend settings: 401 Unauthorized /api/settings/global: bad token\n");
}

}  // namespace

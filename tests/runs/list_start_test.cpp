#include "support/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

class RunsTest : public PortalTest {};

TEST_F(RunsTest, ListPrintsPaddedColumnsAndSendsHeaders) {
  portal.on("GET", "/api/runs",
            portal_double::json(Json{{"runs",
                                      {{{"id", 7},
                                        {"status", "running"},
                                        {"stalled", true},
                                        {"kind", "pipeline"},
                                        {"args", "demo main"},
                                        {"started_by", "ana"}}}}}));
  auto r = run({"runs", "list"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "#7     running STALLED    pipeline     demo main                          ana\n");
  auto reqs = portal.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(reqs[0].header("X-Morvend-Client"), "cli");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
}

}  // namespace

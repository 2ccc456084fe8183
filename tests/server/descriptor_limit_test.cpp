#include <sys/resource.h>

#include <gtest/gtest.h>

#include "listener/descriptor_limit.hpp"

namespace vt = websocket::applications::vtpadserver;

namespace {

// Sets the soft limit of open descriptors for the test and puts the old one back after it.
class soft_descriptor_limit {
 public:
  explicit soft_descriptor_limit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit changed = saved_;
    changed.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &changed);
  }
  ~soft_descriptor_limit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

}  // namespace

TEST(ServerDescriptorLimit, TheCapLeavesDescriptorsForTheRestOfTheProcess) {
  const struct {
    rlim_t soft;
    std::size_t wanted, fit;
  } cases[] = {{4096, 2000, 2000}, {1024, 2000, 960}, {256, 2000, 192}, {64, 2000, 48}, {256, 100, 100}};
  rlimit current{};
  ::getrlimit(RLIMIT_NOFILE, &current);
  for (const auto& c : cases) {
    if (c.soft > current.rlim_max) continue;
    const soft_descriptor_limit limit(c.soft);
    EXPECT_EQ(vt::connections_that_fit(c.wanted), c.fit) << c.soft;
  }
}

TEST(ServerDescriptorLimit, RaisingTheSoftLimitReachesTheHardOne) {
  rlimit before{};
  ::getrlimit(RLIMIT_NOFILE, &before);
  if (before.rlim_max < 2048) GTEST_SKIP() << "the hard limit leaves nothing to raise";
  const soft_descriptor_limit limit(1024);
  vt::raise_descriptor_limit();
  rlimit after{};
  ::getrlimit(RLIMIT_NOFILE, &after);
  EXPECT_GT(after.rlim_cur, 1024u);
  EXPECT_LE(after.rlim_cur, after.rlim_max);
}

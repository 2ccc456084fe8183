#include <sys/resource.h>
#include <unistd.h>

#include <vector>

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
  rlimit current{};
  ::getrlimit(RLIMIT_NOFILE, &current);
  if (current.rlim_max < 4096) GTEST_SKIP() << "the hard limit is too low for the cases";
  // What this process has open besides the test's own descriptors: the cap is below the limit by
  // that and by a quarter of the limit, or 64 descriptors for a large one.
  const soft_descriptor_limit large(4096);
  const std::size_t open_before = 4096 - 64 - vt::connections_that_fit(100000);
  const struct {
    rlim_t soft;
    std::size_t wanted, fit;
  } cases[] = {{4096, 2000, 2000}, {1024, 2000, 960 - open_before}, {256, 2000, 192 - open_before},
               {64, 2000, 48 - open_before}, {256, 100, 100}};
  for (const auto& c : cases) {
    const soft_descriptor_limit limit(c.soft);
    EXPECT_EQ(vt::connections_that_fit(c.wanted), c.fit) << c.soft;
  }
}

TEST(ServerDescriptorLimit, DescriptorsAlreadyOpenAreNotCountedForConnections) {
  const soft_descriptor_limit limit(256);
  const std::size_t before = vt::connections_that_fit(2000);
  std::vector<int> opened;
  for (int i = 0; i < 20; ++i) opened.push_back(::dup(0));
  EXPECT_EQ(vt::connections_that_fit(2000), before - 20);
  for (const int fd : opened) ::close(fd);
  EXPECT_EQ(vt::connections_that_fit(2000), before);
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

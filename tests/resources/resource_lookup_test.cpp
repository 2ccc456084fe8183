// The resource lookup stand-in: per-module tables, and the test control that makes a
// resource missing or corrupt.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "resource_lookup.h"

namespace {

// Restoring in TearDown brings back a removed or replaced resource even when an assertion ends the
// test early.
class ResourceLookup : public ::testing::Test {
 protected:
  void TearDown() override { resources::testing::restore_all(); }
};

std::string text_of(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// An address inside this module names the same table as nullptr, and both lookups give the same
// data pointer.
TEST_F(ResourceLookup, ModuleIsNamedByNullOrAnyAddressInside) {
  const auto by_null = resources::find_rcdata(nullptr, 101);
  ASSERT_FALSE(by_null.empty());
  static const int anchor = 0;
  const auto by_address = resources::find_rcdata(&anchor, 101);
  EXPECT_EQ(by_address.data(), by_null.data());
  EXPECT_EQ(by_address.size(), by_null.size());
  // The C maths library is another module, which carries no resources.
  double (*other_module)(double) = &std::cos;
  EXPECT_TRUE(resources::find_rcdata(reinterpret_cast<const void*>(other_module), 101).empty());
}

// Ids 100 and 135 lie just outside the embedded 101 to 134; a negative id is missing too.
TEST_F(ResourceLookup, UnknownIdIsMissing) {
  EXPECT_TRUE(resources::find_rcdata(nullptr, 100).empty());
  EXPECT_TRUE(resources::find_rcdata(nullptr, 135).empty());
  EXPECT_TRUE(resources::find_rcdata(nullptr, -1).empty());
}

// Removing 112 hides only that id, replacing it serves the given bytes, and restore_all serves the
// original data pointer again.
TEST_F(ResourceLookup, TestsCanRemoveOrCorruptOneResourceAndRestoreIt) {
  const auto original = resources::find_rcdata(nullptr, 112);
  resources::testing::remove(112);
  EXPECT_TRUE(resources::find_rcdata(nullptr, 112).empty());
  EXPECT_FALSE(resources::find_rcdata(nullptr, 111).empty());

  resources::testing::replace(112, {'n', 'o', 't', ' ', 'p', 'n', 'g'});
  EXPECT_EQ(text_of(resources::find_rcdata(nullptr, 112)), "not png");

  resources::testing::restore_all();
  EXPECT_EQ(resources::find_rcdata(nullptr, 112).data(), original.data());
}

}  // namespace

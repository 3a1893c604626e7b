#include "device/hidapi_backend.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// The machine's HID devices are whatever they are; the backend must list them without
// trouble and refuse paths that are not there.
TEST(HidapiBackend, EnumeratesAndRefusesMissingPaths) {
  auto first = MakeHidapiBackend();
  auto second = MakeHidapiBackend();  // the library is shared, not started twice
  for (const HidDeviceInfo& info : first->Enumerate()) EXPECT_FALSE(info.path.empty());
  EXPECT_EQ(first->Open(""), nullptr);
  EXPECT_EQ(first->Open("/dev/hidraw-quorvex-missing"), nullptr);
  first.reset();
  EXPECT_EQ(second->Open("/dev/hidraw-quorvex-missing"), nullptr);
  second->Enumerate();
}

TEST(HidapiBackend, AFailedOpenSaysWhy) {
  auto backend = MakeHidapiBackend();
  std::string error;
  EXPECT_EQ(backend->OpenWithError("/dev/hidraw-quorvex-missing", error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qv

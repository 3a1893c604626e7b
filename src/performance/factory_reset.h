#pragma once
// Task 20: the mouse back to its factory settings, and the store with it.
//
// The store is changed only after the mouse took the reset: when the command gets no answer
// nothing is wiped and the caller says so. After the reset the mouse is read back in full, so
// the pages show what it holds now rather than what the model's files say it should.

#include <chrono>

#include "core/device_context.h"
#include "performance/read_back.h"

namespace qv::performance {

struct FactoryResetTimings {
  std::chrono::milliseconds light_pause{100};   // around the light reset
  std::chrono::milliseconds second_pause{50};   // before the second light reset
};

// 0x0F 01 FF; then profiles 1 to 4 get the model's factory values, profile 1 becomes current
// and the key and light rows of profiles 1 to 5 go; for a model with lights, 0x0E 04 42 and
// the light state asked back (mode 4 when the mouse reports another); then every settings
// group is read back (`synced` emptied first). False, with nothing stored, when the mouse did
// not take the reset.
bool FactoryReset(DeviceContext& context, SynchronisedTypes& synced,
                  const FactoryResetTimings& timings = {});

}  // namespace qv::performance

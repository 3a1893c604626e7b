/*
 * Resets the mouse to its factory settings and brings the store in line. The store's profiles
 * change only after the reset command is answered. A model with lights then gets a light reset and
 * is asked for its light mode; any mode other than the post-reset one leads to a second reset and
 * that mode being set. Last, every settings group is read back.
 */
#include "performance/factory_reset.h"

#include <thread>

#include "core/command_failure.h"
#include "device/device_manager.h"
#include "lighting/light_jobs.h"
#include "profiles/profile_manager.h"
#include "protocol/commands.h"

namespace qv::performance {
namespace {

void Pause(std::chrono::milliseconds ms) {
  // Zero or negative timings skip the sleep entirely.
  if (ms.count() > 0) std::this_thread::sleep_for(ms);
}

bool Send(DeviceContext& context, protocol::Request request) {
  // Failures are not reported here; each caller decides.
  return context.devices.Transact(request.bytes, request.length);
}

constexpr std::int32_t kLightAfterReset = 4;

}  // namespace

bool FactoryReset(DeviceContext& context, SynchronisedTypes& synced,
                  const FactoryResetTimings& timings) {
  if (!Send(context, protocol::BuildFactoryReset())) {
    HandleCommandFailure(context);
    return false;
  }
  ResetProfilesToFactory(context);
  const std::int32_t profile = context.state.current_profile();
  if (context.state.has_light()) {
    lighting::EnsureDefaultLights(context, profile);
    Pause(timings.light_pause);
    Send(context, protocol::BuildLightReset());
    Pause(timings.light_pause);
    protocol::Request query = protocol::BuildGet(protocol::kGetLight);
    bool settled = false;
    if (Send(context, query)) {
      const protocol::LightEffect light =
          protocol::ParseLightEffect({query.bytes.data(), protocol::kAnswerBytes});
      settled = light.mode == kLightAfterReset;
      // The reported light state is stored whether or not it settled.
      lighting::StoreLightState(context, profile, {query.bytes.data(), protocol::kAnswerBytes});
    }
    // Also taken when the light query got no answer.
    if (!settled) {
      Pause(timings.second_pause);
      Send(context, protocol::BuildLightReset());
      lighting::SelectLightMode(context, profile, kLightAfterReset);
    }
    context.events.StoredDataChanged(StoredData::kLight);
  }
  // What the mouse holds now, group by group.
  synced.Clear();
  ReadBackSettings(context, synced);
  return true;
}

}  // namespace qv::performance

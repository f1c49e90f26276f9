#include "ReplayOutputTargetFactory.h"

#include "ReplayOutputTarget.h"
#include "zString.h"

#include <cstdio>
#include <cstring>
#include <mutex>

ReplayOutputTargetFactory::ReplayOutputTargetFactory(ReplaySegmentHousekeeper* actions)
    : fActions(actions) {}

ReplayOutputTargetFactory::~ReplayOutputTargetFactory() = default;

int ReplayOutputTargetFactory::CreateCompatibleOutputTarget(const char*, const zRecord& media,
                                                            OutputTarget** out) {
    const char* system = media.AsCString("output_system", nullptr);
    if (!out || !system || std::strcmp(system, kOutputSystem) != 0) return -1;
    auto* target = new ReplayOutputTarget(this, fActions);
    target->ConfigureFromPreset(media);
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
        fTarget = target;
    }
    *out = target;
    return 0;
}

void ReplayOutputTargetFactory::GetDescription(outputtarget_factory_description& out) {
    std::memset(&out, 0, sizeof out);
    std::snprintf(out.name, sizeof out.name, "%s", kName);
    std::snprintf(out.guid, sizeof out.guid, "%s", kGUID);
}

void ReplayOutputTargetFactory::remove_output_target(OutputTarget* target) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    if (target == fTarget) fTarget = nullptr;
}

int ReplayOutputTargetFactory::FlushReplaySegment(zString& out) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return fTarget ? fTarget->FlushSegment(out) : -1;
}

long long ReplayOutputTargetFactory::ReplayDuration() {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return fTarget ? fTarget->ReplayDuration() : 0;
}

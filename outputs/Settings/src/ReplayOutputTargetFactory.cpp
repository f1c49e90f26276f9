#include "ReplayOutputTargetFactory.h"

#include "ReplayOutputTarget.h"
#include "zCritical.h"
#include "zString.h"

#include <cstdio>
#include <cstring>

ReplayOutputTargetFactory::ReplayOutputTargetFactory(ReplaySegmentHousekeeper* actions)
    : fActions(actions), fLock(zCritical::Factory(0)) {}

ReplayOutputTargetFactory::~ReplayOutputTargetFactory() { delete fLock; }

int ReplayOutputTargetFactory::CreateCompatibleOutputTarget(const char*, const zRecord& media,
                                                            OutputTarget** out) {
    const char* system = media.AsCString("output_system", nullptr);
    if (!out || !system || std::strcmp(system, kOutputSystem) != 0) return -1;
    auto* target = new ReplayOutputTarget(this, fActions);
    target->ConfigureFromPreset(media);
    fLock->Begin();
    fTarget = target;
    fLock->End();
    *out = target;
    return 0;
}

void ReplayOutputTargetFactory::GetDescription(outputtarget_factory_description& out) {
    std::memset(&out, 0, sizeof out);
    std::snprintf(out.name, sizeof out.name, "%s", kName);
    std::snprintf(out.guid, sizeof out.guid, "%s", kGUID);
}

void ReplayOutputTargetFactory::remove_output_target(OutputTarget* target) {
    fLock->Begin();
    if (target == fTarget) fTarget = nullptr;
    fLock->End();
}

int ReplayOutputTargetFactory::FlushReplaySegment(zString& out) {
    fLock->Begin();
    const int result = fTarget ? fTarget->FlushSegment(out) : -1;
    fLock->End();
    return result;
}

long long ReplayOutputTargetFactory::ReplayDuration() {
    fLock->Begin();
    const long long result = fTarget ? fTarget->ReplayDuration() : 0;
    fLock->End();
    return result;
}

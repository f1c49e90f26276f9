#include "ReplayOutputTargetFactory.h"

#include "ReplayOutputTarget.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zString.h"

#include <cstdio>
#include <cstring>

ReplayOutputTargetFactory::ReplayOutputTargetFactory(ReplaySegmentHousekeeper* actions)
    : fActions(actions), fLock(zCritical::Factory(0)) {}

ReplayOutputTargetFactory::~ReplayOutputTargetFactory() {
    delete fLock;
}

int ReplayOutputTargetFactory::CreateCompatibleOutputTarget(const char*, const zRecord& media,
                                                            OutputTarget** out) {
    const char* system = media.AsCString("output_system", nullptr);
    if (!out || !system || std::strcmp(system, kOutputSystem) != 0) return -1;
    auto* target = new ReplayOutputTarget(this, fActions);
    target->ConfigureFromPreset(media);
    {
        zAutoCritical hold(fLock);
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
    zAutoCritical hold(fLock);
    if (target == fTarget) fTarget = nullptr;
}

int ReplayOutputTargetFactory::FlushReplaySegment(zString& out) {
    zAutoCritical hold(fLock);
    return fTarget ? fTarget->FlushSegment(out) : -1;
}

long long ReplayOutputTargetFactory::ReplayDuration() {
    zAutoCritical hold(fLock);
    return fTarget ? fTarget->ReplayDuration() : 0;
}

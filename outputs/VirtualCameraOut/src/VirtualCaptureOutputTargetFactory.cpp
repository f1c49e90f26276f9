#include "VirtualCaptureOutputTargetFactory.h"

#include "VirtualCaptureOutputTarget.h"

#include <cstdio>
#include <cstring>

VirtualCaptureOutputTargetFactory::VirtualCaptureOutputTargetFactory(const char* restrictions)
    : fRestrictions(restrictions ? restrictions : "") {}

int VirtualCaptureOutputTargetFactory::CreateCompatibleOutputTarget(const char*, const zRecord& media,
                                                                    OutputTarget** out) {
    const char* system = media.AsCString("output_system", nullptr);
    if (!out || !system || std::strcmp(system, kOutputSystem) != 0) return -1;
    if (fTarget) {
        // The shared target keeps the preset it was made with.
        fTarget->AddRef();
        *out = fTarget;
        return 0;
    }
    auto* target = new VirtualCaptureOutputTarget(this, fRestrictions.Str());
    target->ConfigureFromPreset(media);
    fTarget = target;
    *out = target;
    return 0;
}

void VirtualCaptureOutputTargetFactory::GetDescription(outputtarget_factory_description& out) {
    std::memset(&out, 0, sizeof out);
    std::snprintf(out.name, sizeof out.name, "%s", kName);
    std::snprintf(out.guid, sizeof out.guid, "%s", kGUID);
}

void VirtualCaptureOutputTargetFactory::remove_output_target(OutputTarget* target) {
    if (target == fTarget) fTarget = nullptr;
}

#pragma once

#include "OutputTarget.h"
#include "zString.h"

class VirtualCaptureOutputTarget;

// Makes the one target of the output system "virtual-capture" and hands it to
// every destination of that system while it lives.
class VirtualCaptureOutputTargetFactory : public OutputTargetFactory {
public:
    static constexpr const char* kName = "VIRTUAL CAPTURE";
    static constexpr const char* kGUID = "667A426D-2F2B-4C2B-AFD4-02AF1C516EEB";
    static constexpr const char* kOutputSystem = "virtual-capture";

    explicit VirtualCaptureOutputTargetFactory(const char* restrictions);

    int CreateCompatibleOutputTarget(const char* guid, const zRecord& media, OutputTarget** out) override;
    void GetDescription(outputtarget_factory_description& out) override;
    void remove_output_target(OutputTarget* target) override;

    VirtualCaptureOutputTarget* SharedTarget() const { return fTarget; }

private:
    VirtualCaptureOutputTarget* fTarget = nullptr; // not owned
    zString fRestrictions;
};

#pragma once

#include "OutputTarget.h"

#include <mutex>

class ReplayOutputTarget;
class zString;

// What the replay recorder asks of the document: delete the segments of a
// recording that no replay shot uses and that ended before time (manifest
// video units; -1: any time).
class ReplaySegmentHousekeeper {
public:
    virtual ~ReplaySegmentHousekeeper() = default;
    virtual int ReplayDeleteNonActiveSegments(const char* manifestPath, long long time) = 0;
};

// Makes a replay recorder for each start of an output of the system "replay"
// and keeps the latest one, so that the document can cut replay shots from it.
class ReplayOutputTargetFactory : public OutputTargetFactory {
public:
    static constexpr const char* kName = "REPLAY";
    static constexpr const char* kGUID = "949CB94F-34F9-410C-9560-D091E83C2C08";
    static constexpr const char* kOutputSystem = "replay";

    // The housekeeper is not owned; it may be null.
    explicit ReplayOutputTargetFactory(ReplaySegmentHousekeeper* actions);
    ~ReplayOutputTargetFactory() override;

    int CreateCompatibleOutputTarget(const char* guid, const zRecord& media, OutputTarget** out) override;
    void GetDescription(outputtarget_factory_description& out) override;
    void remove_output_target(OutputTarget* target) override;

    // Closes the current recorder's segment; out is its manifest's path.
    // -1 without a recorder or when it is not recording.
    int FlushReplaySegment(zString& out);
    // Microseconds recorded by the current recorder; 0 without one.
    long long ReplayDuration();

    ReplayOutputTarget* CurrentTarget() const { return fTarget; }

private:
    ReplaySegmentHousekeeper* fActions;
    ReplayOutputTarget* fTarget = nullptr; // not owned
    std::recursive_mutex fLock;
};

#pragma once

#include "Media/Metadata/CMetadataStage.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CList;

// Takes one element type out of one packaging element of a sample. The
// CObject type id is the type produced.
class CMetadataDeformatterAction : public CObject {
public:
    CMetadataDeformatterAction(uint32_t elementType, uint32_t sourceType);

    uint32_t GetSourceType() const { return sourceType; }

    // Nothing happens (0) without a sample, without metadata, when the
    // sample already holds the type produced or lacks the source. Otherwise
    // the source's extraction gets the source's display order and the source
    // type and joins the collection; the first failure is returned.
    int Execute(CMediaSample* sample);

private:
    uint32_t sourceType;
};

// Turns packaged metadata into plain elements: its actions run on each
// sample in the order they were added, so the first action whose source is
// present fills a type. One thread at a time: the walk uses the list's cursor.
class CMetadataDeformatter : public CMetadataStage {
public:
    CMetadataDeformatter();
    ~CMetadataDeformatter() override;

    // Appends an action; duplicates are kept.
    int AddAction(uint32_t elementType, uint32_t sourceType);
    int GetActionCount() const;

    // Every action in order; the first negative result stops the run.
    int ExecuteActions(CMediaSample* sample);
    // The actions, then the sample joins the output queue (RESULT_ARRAY_FULL
    // when 256 wait). A sample whose actions fail is not queued.
    int Step(CMediaSample* sample) override;

private:
    CList<CMetadataDeformatterAction>* actions;
};

} // namespace Orvelle::Kiv

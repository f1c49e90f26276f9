#pragma once
// Header metadata of one material package built set by set with the model,
// and written as a header partition into a stream, for the MXF reader tests.
#include "CMemoryStream.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"

#include <gtest/gtest.h>

namespace MxfTest {

using namespace Orvelle::Kiv;

// Header metadata of one material package, built set by set.
class Header {
public:
    Header() : sets(new CMxfObjectList()), material(new CMxfMaterialPackage()) {
        Add(RObject<CMxfPreface>(new CMxfPreface()));
        Add(material);
    }

    template <typename T> T* Add(const RObject<T>& set) {
        EXPECT_EQ(set->Initialize(), 0);
        sets->Add(set.ObjectPointer());
        return set.ObjectPointer();
    }

    // A material track playing sequence with the component.
    void AddTrack(unsigned int id, const MxfUL& definition, long long duration,
                  CMxfStructuralComponent* component) {
        RObject<CMxfSequence> sequence(new CMxfSequence());
        Add(sequence);
        sequence->SetDataDefinition(definition);
        sequence->SetDuration(duration);
        sequence->AddStructuralComponent(component->GetInstance());
        RObject<CMxfTimelineTrack> track(new CMxfTimelineTrack());
        Add(track);
        track->SetTrack(id);
        track->SetTrackNumber(0x15010500 + id);
        track->SetEditRate(MxfRational(25, 1));
        track->SetSequence(sequence->GetInstance());
        material->AddTrack(track->GetInstance());
    }

    void AddTimeCode(unsigned int id, long long start) {
        RObject<CMxfTimeCodeComponent> component(new CMxfTimeCodeComponent());
        Add(component);
        component->SetTimeCodeBase(25);
        component->SetStartingTimeCode(start);
        component->SetDropFrame(false);
        AddTrack(id, TIMECODE_12M_TRACK, 100, component);
    }

    // An essence track whose clip plays a new file package with the descriptor.
    MxfUMID AddEssence(unsigned int id, const MxfUL& definition, long long duration,
                       CMxfFileDescriptor* descriptor) {
        MxfUMID umid;
        RObject<CMxfSourcePackage> source(new CMxfSourcePackage());
        Add(source);
        source->SetPackage(umid);
        source->SetDescriptor(descriptor->GetInstance());
        RObject<CMxfSourceClip> clip(new CMxfSourceClip());
        Add(clip);
        clip->SetSourcePackage(umid);
        AddTrack(id, definition, duration, clip);
        return umid;
    }

    void AddContainer(const MxfUMID& package, unsigned int index, unsigned int body) {
        RObject<CMxfEssenceContainerData> data(new CMxfEssenceContainerData());
        Add(data);
        data->SetLinkedPackage(package);
        data->SetIndexStream(index);
        data->SetBodyStream(body);
    }

    // A header partition holding the metadata, alone in a stream after
    // runIn bytes.
    RObject<CStream> Stream(int runIn = 0) {
        RObject<CMemoryStream> stream(new CMemoryStream());
        for (int i = 0; i < runIn; ++i)
            stream->WriteByte(0);
        RObject<CMxfPartition> pack(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
        pack->SetHeaderByteCount(sets->GetSize());
        EXPECT_GE(pack->Write(stream), 0);
        EXPECT_GE(sets->Write(stream), 0);
        stream->Seek(0, CStream::Begin);
        return RObject<CStream>(AddReference(static_cast<CStream*>(stream.ObjectPointer())));
    }

    // An open, incomplete header partition with this metadata, then a footer
    // partition with the footer's (none when null), as a writer that could not
    // go back to its header leaves a file.
    RObject<CStream> StreamWithFooter(Header* footer) {
        RObject<CMemoryStream> stream(new CMemoryStream());
        RObject<CMxfPartition> pack(new CMxfPartition(MXF_OPEN_INCOMPLETE_HEADER_PARTITION));
        RObject<CMxfPartition> end(new CMxfPartition(MXF_CLOSED_COMPLETE_FOOTER_PARTITION));
        pack->SetHeaderByteCount(sets->GetSize());
        // The footer follows the header pack and its metadata; the pack's size does not change with it.
        end->SetThisPartition(pack->GetSize() + sets->GetSize());
        pack->SetFooterPartition(end);
        end->SetPreviousPartition(pack);
        end->SetFooterPartition(end);
        end->SetHeaderByteCount(footer != nullptr ? footer->sets->GetSize() : 0);
        EXPECT_GE(pack->Write(stream), 0);
        EXPECT_GE(sets->Write(stream), 0);
        EXPECT_EQ(stream->GetPosition(), end->GetThisPartition());
        EXPECT_GE(end->Write(stream), 0);
        if (footer != nullptr) EXPECT_GE(footer->sets->Write(stream), 0);
        stream->Seek(0, CStream::Begin);
        return RObject<CStream>(AddReference(static_cast<CStream*>(stream.ObjectPointer())));
    }

    // A track of the file package playing a clip, for readers that walk it.
    void AddFileTrack(CMxfSourcePackage* source, unsigned int id, unsigned int number,
                      const MxfUL& definition, long long duration) {
        RObject<CMxfSourceClip> clip(new CMxfSourceClip());
        Add(clip);
        RObject<CMxfSequence> sequence(new CMxfSequence());
        Add(sequence);
        sequence->SetDataDefinition(definition);
        sequence->SetDuration(duration);
        sequence->AddStructuralComponent(clip->GetInstance());
        RObject<CMxfTimelineTrack> track(new CMxfTimelineTrack());
        Add(track);
        track->SetTrack(id);
        track->SetTrackNumber(number);
        track->SetEditRate(MxfRational(25, 1));
        track->SetSequence(sequence->GetInstance());
        source->AddTrack(track->GetInstance());
    }

    RObject<CMxfObjectList> sets;
    RObject<CMxfMaterialPackage> material;
};

template <typename T> T* NewDescriptor(Header& header) {
    return header.Add(RObject<T>(new T()));
}

} // namespace MxfTest

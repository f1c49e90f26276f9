#pragma once
// What the MXF container readers that look each sample up on demand share:
// probing an OP1b file, the properties of the container and of its media.
#include "Media/Mxf/MxfTypes.h"

#include <cstdint>
#include <functional>

namespace Orvelle::Kiv {

class CAudioProperties;
class CByteArray;
class CContainerReader;
class CMetadata;
class CMxfObjectList;
class CMxfPictureElement;
class CMxfReader;
class CMxfSoundElement;
class CStream;
class CTimeCode;
class CVideoProperties;
template <typename T> class CValueList;

namespace MxfContainerProperties {

// New lists of the picture and sound formats read (the caller's).
CValueList<uint32_t>* NewVideoFormats();
CValueList<uint32_t>* NewAudioFormats();
// 128 for a partition pack at the start naming OP1b whose qualifier says
// external essence or not as asked; 0 for anything else.
int ProbeOp1b(CStream* stream, bool external);
// 'ANC ' or 'VBI ' for the data essence container label, else 0.
uint32_t DataContainerOf(const MxfUL& label);
// The container's "timecode", the Identification set's texts of the header
// partition and, when not 0, "mxf.data_container".
int SetContainerProperties(CContainerReader* container, CMxfReader* reader, const CTimeCode& start,
                           uint32_t dataContainer);
// Adds the edit unit's ANC ('ANC ') or VBI (any other kind) packets, length
// bytes at position, to a picture's metadata.
void AddCarriedMetadata(CMetadata* metadata, uint32_t kind, int64_t position, int length);
// Properties of a picture track of duration edit units; readFirst gives
// the first edit unit's bytes (the caller's reference) where the format
// needs them.
int NewVideoProperties(CMxfPictureElement* element, const MxfRational& rate, int64_t duration,
                       const std::function<int(CByteArray*&)>& readFirst, CVideoProperties*& out);
// The coding properties of an H.264, JPEG 2000 or MPEG-2 picture track from
// the header metadata: the MPEG descriptor's or AVC sub-descriptor's items,
// for H.264 the parameter sets of the built-in AVC-Intra record or else of
// the first picture (readFirst), for JPEG 2000 the sub-descriptor's SIZ
// marker for the decoder. Other formats are left as they are.
int SetCodingProperties(CVideoProperties* properties, uint32_t format, CMxfObjectList* metadata,
                        const std::function<int(CByteArray*&)>& readFirst);
// Properties of a PCM sound track of units edit units at rate; the length
// in sample frames is also handed out.
int NewAudioProperties(CMxfSoundElement* element, const MxfRational& rate, int64_t units,
                       CAudioProperties*& out, int64_t& frames);

} // namespace MxfContainerProperties

} // namespace Orvelle::Kiv

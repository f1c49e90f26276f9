#pragma once
// What the MXF container readers share: probing an OP1b file, and what the
// header metadata says, copied into the container's properties and into the
// properties of its media. The SetProperties forms are the one mapping every
// reader uses; each returns 0 or the first failing getter's or setter's result.
#include "Media/Mxf/MxfTypes.h"

#include <cstdint>
#include <functional>

namespace Orvelle::Kiv {

class CAudioProperties;
class CByteArray;
class CContainerReader;
class CMetadata;
class CMxfAs03DescriptiveMetadata;
class CMxfAs11UkDppDescriptiveMetadata;
class CMxfAs12DescriptiveMetadata;
class CMxfAvcSubDescriptor;
class CMxfDescriptiveMetadata;
class CMxfIdentification;
class CMxfJpeg2000PictureSubDescriptor;
class CMxfMpegVideoEssenceDescriptor;
class CMxfObjectList;
class CMxfPictureElement;
class CMxfReader;
class CMxfSoundElement;
class CStream;
class CTimeCode;
class CVideoProperties;
template <typename T> class CValueList;

namespace MxfContainerProperties {

// Company and product name, version and platform of the Identification set
// (null: nothing).
int SetProperties(CContainerReader* container, CMxfIdentification* identification);
// The application specification's framework items under their
// "mxf.as03."/"mxf.as12." keys, the AS-11 programme as its XML document
// (null: nothing).
int SetProperties(CContainerReader* container, CMxfAs03DescriptiveMetadata* metadata);
int SetProperties(CContainerReader* container, CMxfAs11UkDppDescriptiveMetadata* metadata);
int SetProperties(CContainerReader* container, CMxfAs12DescriptiveMetadata* metadata);
// Whichever of the three kinds the handler is; other kinds and null: nothing.
int SetProperties(CContainerReader* container, CMxfDescriptiveMetadata* metadata);
// The picture element's descriptor values: format, frame rate, field order
// from the frame layout, raster and clean aperture, pixel aspect ratio,
// subsampling, colour space, bit rate and active format descriptor. What the
// essence itself gave (a sequence header, parameter sets) is kept: only the
// frame rate and a known bit rate are overwritten, the raster only set while
// none is.
int SetProperties(CVideoProperties* properties, CMxfPictureElement* element, uint32_t format);
// What the MPEG descriptor and the AVC sub-descriptor carry that is not 0
// (null: nothing); the AVC maximum bit rate replaces the properties'.
int SetProperties(CVideoProperties* properties, CMxfMpegVideoEssenceDescriptor* descriptor);
int SetProperties(CVideoProperties* properties, CMxfAvcSubDescriptor* descriptor);
// The sub-descriptor's SIZ marker as the decoder's buffer (null:
// RESULT_ARGUMENT_NULL).
int SetProperties(CVideoProperties* properties, CMxfJpeg2000PictureSubDescriptor* descriptor);
// Format, sample rate, channels, bits, the packet layout of the format,
// bit rate and the PCM transport of the element's container label;
// RESULT_NOT_SUPPORTED (after rate, channels and bits) for a format without
// a packet layout.
int SetProperties(CAudioProperties* properties, CMxfSoundElement* element, uint32_t format);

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
// Properties of a picture track of duration edit units at rate (the rate
// the descriptor gives none): the coding properties of the header metadata
// and of the first edit unit (readFirst gives its bytes, the caller's
// reference, null without one), the DNxHD compression id, then the
// element's own.
int NewVideoProperties(CMxfPictureElement* element, CMxfObjectList* metadata, const MxfRational& rate,
                       int64_t duration, const std::function<int(CByteArray*&)>& readFirst,
                       CVideoProperties*& out);
// The coding properties of an H.264, JPEG 2000 or MPEG-2 picture track from
// the header metadata: the MPEG descriptor's or AVC sub-descriptor's items,
// for H.264 the parameter sets of the built-in AVC-Intra record or else of
// the first picture (readFirst), for JPEG 2000 the sub-descriptor's SIZ
// marker for the decoder, for MPEG-2 the first picture's sequence header.
// Other formats are left as they are.
int SetCodingProperties(CVideoProperties* properties, uint32_t format, CMxfObjectList* metadata,
                        const std::function<int(CByteArray*&)>& readFirst);
// Properties of a PCM sound track of units edit units at rate; the length
// in sample frames is also handed out. Zero rates and implausible sample
// sizes are refused before anything is divided by them.
int NewAudioProperties(CMxfSoundElement* element, const MxfRational& rate, int64_t units,
                       CAudioProperties*& out, int64_t& frames);

} // namespace MxfContainerProperties

} // namespace Orvelle::Kiv

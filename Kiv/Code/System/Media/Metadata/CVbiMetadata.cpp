#include "Media/Metadata/CVbiMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "Console.h"
#include "FourString.h"
#include "Media/ByteReads.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <vector>

namespace Orvelle::Kiv {

namespace {

bool IsCaptionType(uint32_t type) {
    return type == FourCharCode("c618") || type == FourCharCode("c628") || type == FourCharCode("c638");
}

bool IsTimeCodeType(uint32_t type) {
    return type == FourCharCode("ltc ") || type == FourCharCode("vtc1") || type == FourCharCode("vtc2");
}

template <typename T> void Replace(T*& held, T* value) {
    T* previous = held;
    held = AddReference(value);
    ReleaseReference(previous);
}

// Writes the held element as a record: type id, length, body.
int WriteRecord(CBinaryWriter* writer, CMetadataElement* element) {
    int result = writer->WriteFour(element->GetType());
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(element->GetLength()))) < 0) return result;
    result = element->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

// The index where the run of equal bits that starts at start ends.
int RunEnd(const unsigned char* bits, int width, int start) {
    if (start >= width) return width;
    const unsigned char value = bits[start];
    int i = start;
    while (i < width && bits[i] == value)
        ++i;
    return i;
}

} // namespace

// Line numbers

int CVbiLine::GetLinesPerFrame(int height) {
    switch (height) {
    case 480:
    case 486:
    case 512:
    case 525:
        return 525;
    case 576:
    case 608:
    case 625:
        return 625;
    case 720:
    case 750:
        return 750;
    case 1080:
    case 1088:
    case 1125:
        return 1125;
    default:
        return 0;
    }
}

int CVbiLine::GetAbsoluteLineNumber(int height, int field, int line, int& absolute) {
    int offset = 0;
    switch (GetLinesPerFrame(height)) {
    case 525:
        offset = 263;
        break;
    case 625:
        offset = 313;
        break;
    case 750:
        offset = 0;
        break;
    case 1125:
        offset = 563;
        break;
    default:
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    absolute = field == 2 && line < offset ? line + offset : line;
    return RESULT_OK;
}

int CVbiLine::GetRelativeLineNumber(int height, int line, int& field, int& relative) {
    int limit = 0;
    field = 1;
    switch (GetLinesPerFrame(height)) {
    case 525:
        limit = 263;
        break;
    case 625:
        limit = 313;
        break;
    case 750:
        field = 0;
        limit = 750;
        break;
    case 1125:
        limit = 563;
        break;
    default:
        field = 0;
        relative = line;
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    if (line > limit) {
        field = 2;
        relative = line - limit;
    } else {
        relative = line;
    }
    return RESULT_OK;
}

// CVbiLine

CVbiLine::CVbiLine(uint32_t typeId, int lineSystem, bool interlaced, int lineNumber, int lineWidth,
                   int pixelFormat)
    : CMetadataElement(typeId),
      lineSystem(static_cast<uint16_t>((lineSystem & 0x7FFF) | (interlaced ? 0x8000 : 0))),
      lineNumber(static_cast<uint16_t>(lineNumber)), lineWidth(static_cast<uint16_t>(lineWidth)),
      pixelFormat(static_cast<uint8_t>(pixelFormat)) {}

int CVbiLine::Quantize(const unsigned char* samples, int count, unsigned char* bits) {
    if (samples == nullptr || bits == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 0 || count > MaxDecodedSamples) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (count == 0) return RESULT_OK;
    std::vector<double> smooth(static_cast<size_t>(count));
    smooth[0] = samples[0];
    smooth[count - 1] = samples[count - 1];
    for (int i = 1; i < count - 1; ++i)
        smooth[i] = (samples[i - 1] + 2.0 * samples[i] + samples[i + 1]) * 0.25;
    double hi = 0, lo = 255;
    for (double s : smooth) {
        if (s > hi) hi = (3 * hi + s) * 0.25;
        if (s < lo) lo = (3 * lo + s) * 0.25;
    }
    const double threshold = (hi + lo) * 0.5;
    for (int i = 0; i < count; ++i)
        bits[i] = smooth[i] > threshold ? 1 : 0;
    return RESULT_OK;
}

int CVbiLine::Create(int lineSystem, bool interlaced, int lineNumber, int lineWidth, int pixelFormat,
                     CByteArray* samples, CVbiLine*& out) {
    if (out != nullptr) return RESULT_OK;
    if (samples == nullptr) return RESULT_ARGUMENT_NULL;
    if (lineWidth < 0 || lineWidth > samples->length) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (lineWidth <= MaxDecodedSamples) {
        std::vector<unsigned char> bits(static_cast<size_t>(lineWidth) + 1);
        if (Quantize(samples->GetData(), lineWidth, bits.data()) >= 0) {
            out =
                CVbiC608Line::Create(lineSystem, interlaced, lineNumber, lineWidth, pixelFormat, bits.data());
            if (out != nullptr) return RESULT_OK;
        }
    }
    out = new CVbiDarkLine(lineSystem, interlaced, lineNumber, lineWidth, pixelFormat, samples);
    return RESULT_OK;
}

int CVbiLine::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadInt16(&lineSystem);
    if (result < 0) return result;
    if ((result = reader->ReadInt16(&lineNumber)) < 0) return result;
    if ((result = reader->ReadInt16(&lineWidth)) < 0) return result;
    result = reader->ReadByte(&pixelFormat);
    return result < 0 ? result : RESULT_OK;
}

int CVbiLine::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteInt16(lineSystem);
    if (result < 0) return result;
    if ((result = writer->WriteInt16(lineNumber)) < 0) return result;
    if ((result = writer->WriteInt16(lineWidth)) < 0) return result;
    result = writer->WriteByte(pixelFormat);
    return result < 0 ? result : RESULT_OK;
}

// CVbiC608Line

CVbiC608Line::CVbiC608Line() : CVbiLine(FourCharCode("vbi6"), 0, false, 0, 0, LumaSamples) {}

CVbiC608Line::CVbiC608Line(int lineSystem, bool interlaced, int lineNumber, int lineWidth, int pixelFormat)
    : CVbiLine(FourCharCode("vbi6"), lineSystem, interlaced, lineNumber, lineWidth, pixelFormat) {}

CVbiC608Line::~CVbiC608Line() {
    ReleaseReference(element);
}

CVbiC608Line* CVbiC608Line::Create(int lineSystem, bool interlaced, int lineNumber, int lineWidth,
                                   int pixelFormat, const unsigned char* bits) {
    RObject<CVbiC608Line> line = new CVbiC608Line(lineSystem, interlaced, lineNumber, lineWidth, pixelFormat);
    if (line->SetQuantizedLine(bits) < 0) return nullptr;
    return line.SafeAcquire();
}

double CVbiC608Line::GetClockPeriod(const unsigned char* bits, int& end) const {
    const int w = GetLineWidth();
    if (bits == nullptr || w <= 14) return 0;
    // The falling edges of seven run-in cycles span six bit periods.
    auto nextFall = [&](int i) {
        while (i < w && bits[i] != 1)
            ++i;
        while (i < w && bits[i] != 0)
            ++i;
        return i;
    };
    const int first = nextFall(14);
    if (first >= w) return 0;
    int last = first;
    for (int k = 0; k < 6; ++k) {
        last = nextFall(last);
        if (last >= w) return 0;
    }
    end = last;
    return (last - first) / 6.0;
}

int CVbiC608Line::SetQuantizedLine(const unsigned char* bits) {
    if (bits == nullptr) return RESULT_ERROR;
    const int w = GetLineWidth();
    int end = 0;
    const double period = GetClockPeriod(bits, end);
    const double nominal = (w / 720.0) * 13500000.0 / 503496.0;
    if (period < nominal - nominal / 20 || period > nominal + nominal / 20) return RESULT_ERROR;
    int start = end;
    while (start < w && bits[start] != 1)
        ++start;
    if (start >= w) return RESULT_ERROR;
    double point = start + 0.5 * period;
    int edge = RunEnd(bits, w, start);
    uint8_t bytes[2] = {};
    for (uint8_t& byte : bytes) {
        int ones = 0;
        for (int bit = 0; bit < 8; ++bit) {
            double next = point + period;
            // Resynchronise on an edge inside the bit.
            if (edge > point && edge < next) {
                next = edge + 0.5 * period;
                edge = RunEnd(bits, w, edge);
            }
            point = next;
            if (point >= w) return RESULT_ERROR;
            const int value = bits[static_cast<int>(point)];
            byte = static_cast<uint8_t>(byte | (value << bit));
            ones += value;
        }
        if ((ones & 1) == 0) return RESULT_ERROR;
    }
    if ((bytes[0] & 0x7F) == 0) return RESULT_ERROR;
    const int number = GetLineNumber();
    uint32_t type = 0;
    int line = 0;
    if (number >= 20 && number <= 22) {
        type = FourCharCode("c618");
        line = number;
    } else if (number >= 283 && number <= 285) {
        type = FourCharCode("c628");
        line = number - 263;
    } else {
        return RESULT_ERROR;
    }
    RObject<CC608Metadata> pair = new CC608Metadata(type);
    pair->SetLine(line);
    pair->SetValid(true);
    pair->SetData(bytes[0], bytes[1]);
    Replace(element, pair.ObjectPointer());
    return RESULT_OK;
}

CMetadataElement* CVbiC608Line::GetElement() {
    return AddReference(element);
}

int CVbiC608Line::SetElement(CMetadataElement* value) {
    if (value == nullptr || !IsCaptionType(value->GetType())) return RESULT_NOT_SUPPORTED;
    auto* pair = dynamic_cast<CC608Metadata*>(value);
    if (pair == nullptr) return RESULT_NOT_SUPPORTED;
    Replace(element, pair);
    return RESULT_OK;
}

int CVbiC608Line::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (element != nullptr && element->GetType() == typeId) out = AddReference(element);
    return RESULT_OK;
}

int CVbiC608Line::GetLineData(CByteArray*& out) {
    if (element == nullptr) return RESULT_NULL_POINTER;
    uint8_t data[2] = {};
    element->GetData(data[0], data[1]);
    out = new CByteArray(data, 2);
    return RESULT_OK;
}

int CVbiC608Line::GetLength() {
    return HeaderLength + (element != nullptr ? 8 + element->GetLength() : 0);
}

int CVbiC608Line::Read(CBinaryReader* reader, int count) {
    int result = CVbiLine::Read(reader, count);
    if (result < 0) return result;
    uint32_t type = 0;
    if ((result = reader->ReadFour(&type)) < 0) return result;
    if (!IsCaptionType(type)) {
        Console::SystemLog(1, "CVbiC608Line::Read: unsupported element type '%s'\n",
                           FourString(type).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    int32_t length = 0;
    if ((result = reader->ReadInt32(&length)) < 0) return result;
    RObject<CC608Metadata> pair = new CC608Metadata(type);
    if ((result = pair->Read(reader, length)) < 0) return result;
    Replace(element, pair.ObjectPointer());
    return RESULT_OK;
}

int CVbiC608Line::Write(CBinaryWriter* writer) {
    const int result = CVbiLine::Write(writer);
    if (result < 0 || element == nullptr) return result < 0 ? result : RESULT_OK;
    return WriteRecord(writer, element);
}

// CVbiVitcLine

CVbiVitcLine::CVbiVitcLine() : CVbiLine(FourCharCode("vbit"), 0, false, 0, 0, LumaSamples) {}

CVbiVitcLine::CVbiVitcLine(int lineSystem, bool interlaced, int lineNumber, int lineWidth, int pixelFormat)
    : CVbiLine(FourCharCode("vbit"), lineSystem, interlaced, lineNumber, lineWidth, pixelFormat) {}

CVbiVitcLine::~CVbiVitcLine() {
    ReleaseReference(element);
}

CMetadataElement* CVbiVitcLine::GetElement() {
    return AddReference(element);
}

int CVbiVitcLine::SetElement(CMetadataElement* value) {
    if (value == nullptr || !IsTimeCodeType(value->GetType())) return RESULT_NOT_SUPPORTED;
    auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(value);
    if (timeCode == nullptr) return RESULT_NOT_SUPPORTED;
    Replace(element, timeCode);
    return RESULT_OK;
}

int CVbiVitcLine::GetLineData(CByteArray*&) {
    return RESULT_OK;
}

int CVbiVitcLine::GetLength() {
    return HeaderLength + (element != nullptr ? 8 + element->GetLength() : 0);
}

int CVbiVitcLine::Read(CBinaryReader* reader, int count) {
    int result = CVbiLine::Read(reader, count);
    if (result < 0) return result;
    uint32_t type = 0;
    if ((result = reader->ReadFour(&type)) < 0) return result;
    if (!IsTimeCodeType(type)) {
        Console::SystemLog(1, "CVbiVitcLine::Read: unsupported element type '%s'\n",
                           FourString(type).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    int32_t length = 0;
    if ((result = reader->ReadInt32(&length)) < 0) return result;
    RObject<CTimeCodeMetadata> timeCode = new CTimeCodeMetadata(type);
    if ((result = timeCode->Read(reader, length)) < 0) return result;
    Replace(element, timeCode.ObjectPointer());
    return RESULT_OK;
}

int CVbiVitcLine::Write(CBinaryWriter* writer) {
    const int result = CVbiLine::Write(writer);
    if (result < 0 || element == nullptr) return result < 0 ? result : RESULT_OK;
    return WriteRecord(writer, element);
}

// CVbiDarkLine

CVbiDarkLine::CVbiDarkLine() : CVbiLine(FourCharCode("vbi_"), 0, false, 0, 0, LumaSamples) {}

CVbiDarkLine::CVbiDarkLine(int lineSystem, bool interlaced, int lineNumber, int lineWidth, int pixelFormat,
                           CByteArray* samples)
    : CVbiLine(FourCharCode("vbi_"), lineSystem, interlaced, lineNumber, lineWidth, pixelFormat),
      samples(AddReference(samples)) {}

CVbiDarkLine::~CVbiDarkLine() {
    ReleaseReference(samples);
}

int CVbiDarkLine::SetElement(CMetadataElement*) {
    return RESULT_NOT_SUPPORTED;
}

int CVbiDarkLine::GetLineData(CByteArray*& out) {
    out = AddReference(samples);
    return RESULT_OK;
}

int CVbiDarkLine::GetLength() {
    return HeaderLength + 4 + (samples != nullptr ? samples->length : 0);
}

int CVbiDarkLine::Read(CBinaryReader* reader, int count) {
    int result = CVbiLine::Read(reader, count);
    if (result < 0) return result;
    int32_t length = 0;
    if ((result = reader->ReadInt32(&length)) < 0) return result;
    if (length < 0 || length > count - HeaderLength - 4) return RESULT_FORMAT_ERROR;
    CByteArray* bytes = nullptr;
    if ((result = ByteReads::ReadNewArray(reader, length, bytes)) < 0) return result;
    RObject<CByteArray> held = bytes;
    Replace(samples, held.ObjectPointer());
    return RESULT_OK;
}

int CVbiDarkLine::Write(CBinaryWriter* writer) {
    int result = CVbiLine::Write(writer);
    if (result < 0) return result;
    const int length = samples != nullptr ? samples->length : 0;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(length))) < 0) return result;
    if (length == 0) return RESULT_OK;
    result = writer->WriteBytes(samples);
    return result < 0 ? result : RESULT_OK;
}

// CVbiMetadata

CVbiMetadata::CVbiMetadata() : COrderedMetadataElement(FourCharCode("vbi ")), lines(new CList<CVbiLine>()) {}

CVbiMetadata::~CVbiMetadata() {
    lines->Release();
}

CList<CMetadataElement>* CVbiMetadata::GetElements() {
    auto* list = new CList<CMetadataElement>();
    for (int i = 0; i < lines->GetCount(); ++i) {
        RObject<CVbiLine> line = lines->Get(i);
        list->Add(line.ObjectPointer());
    }
    return list;
}

int CVbiMetadata::AddElement(CMetadataElement* element) {
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    const uint32_t type = element->GetType();
    auto* line = dynamic_cast<CVbiLine*>(element);
    if (line == nullptr ||
        (type != FourCharCode("vbi6") && type != FourCharCode("vbi_") && type != FourCharCode("vbit")))
        return RESULT_NOT_SUPPORTED;
    return lines->Add(line);
}

bool CVbiMetadata::RemoveElement(CMetadataElement* element) {
    for (int i = 0; i < lines->GetCount(); ++i) {
        RObject<CVbiLine> line = lines->Get(i);
        if (line.ObjectPointer() == element) return lines->Remove(i) >= 0;
    }
    return false;
}

int CVbiMetadata::AddVbiLine(CByteArray* samples, int lineSystem, bool interlaced, int lineNumber,
                             int lineWidth, int pixelFormat) {
    CVbiLine* made = nullptr;
    const int result =
        CVbiLine::Create(lineSystem, interlaced, lineNumber, lineWidth, pixelFormat, samples, made);
    if (result < 0) return result;
    RObject<CVbiLine> line = made;
    return lines->Add(line.ObjectPointer());
}

int CVbiMetadata::GetLineCount() const {
    return lines->GetCount();
}

void CVbiMetadata::ResetLines() {
    lines->ResetCursor();
}

bool CVbiMetadata::MoveNextLine() {
    return lines->MoveCursor();
}

int CVbiMetadata::GetCurrentLine(CVbiLine*& out) {
    CVbiLine* line = nullptr;
    const int result = lines->GetCursor()->GetCurrent(&line);
    if (result < 0) return result;
    if (line == nullptr) return RESULT_NULL_POINTER;
    out = line;
    return RESULT_OK;
}

void CVbiMetadata::ClearLines() {
    lines->Clear();
}

int CVbiMetadata::NormalizeLine(uint32_t pixelFormat, const unsigned char* row, int width,
                                unsigned char* out) {
    int step = 0, offset = 0;
    switch (pixelFormat) {
    case FourCharCode("YUY2"):
    case FourCharCode("YVYU"):
    case FourCharCode("YUYV"):
        step = 2;
        break;
    case FourCharCode("UYVY"):
        step = 2;
        offset = 1;
        break;
    case FourCharCode("YV16"):
        step = 1;
        break;
    case FourCharCode("BGR "):
    case FourCharCode("RGB "):
        step = 3;
        offset = 2;
        break;
    case FourCharCode("BGRA"):
        step = 4;
        offset = 2;
        break;
    default:
        return RESULT_NOT_SUPPORTED;
    }
    if (row == nullptr || out == nullptr) return RESULT_ARGUMENT_NULL;
    for (int n = 0; n < width; ++n)
        out[n] = row[step * n + offset];
    return step;
}

int CVbiMetadata::Detach(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata) {
    auto* video = dynamic_cast<CVideoProperties*>(properties);
    if (video == nullptr || dynamic_cast<CVideoSample*>(sample) == nullptr)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (metadata == nullptr) return RESULT_ARGUMENT_NULL;
    int lineSystem = 0, offset = 0, firstLine = 0, rows = 0;
    switch (video->GetHeight()) {
    case 486:
        lineSystem = 525, offset = 263, firstLine = 20, rows = 4;
        break;
    case 512:
        lineSystem = 525, offset = 263, firstLine = 7, rows = 30;
        break;
    case 608:
        lineSystem = 625, offset = 314, firstLine = 7, rows = 30;
        break;
    default:
        return RESULT_OK;
    }
    const int width = video->GetWidth();
    if (width <= 0) return RESULT_OK;
    const uint32_t format = video->GetFormat();
    std::vector<unsigned char> probe(1);
    unsigned char pixel = 0;
    const int step = NormalizeLine(format, &pixel, 0, probe.data());
    if (step < 0) return step;
    RObject<CLockedDataReference> locked = sample->GetLockedDataReference();
    if (locked == nullptr || locked->GetData() == nullptr) return RESULT_OK;
    const unsigned char* bytes = locked->GetData();
    const int64_t length = locked->GetLength();
    int64_t stride = locked->GetStride();
    if (stride <= 0) stride = video->GetStride();
    if (stride <= 0) stride = static_cast<int64_t>(width) * step;
    const int lineWidth = width < 720 ? width : 720;
    RObject<CVbiMetadata> vbi = new CVbiMetadata();
    for (int i = 0; i < rows; ++i) {
        const int64_t start = i * stride;
        // A frame shorter than its rows is not read past.
        if (start + static_cast<int64_t>(step) * (width - 1) + step > length) return RESULT_END_OF_STREAM;
        RObject<CByteArray> row = new CByteArray(width);
        int result = NormalizeLine(format, bytes + start, width, row->GetData());
        if (result < 0) return result;
        const int number = firstLine + i / 2 + ((i & 1) ? offset : 0);
        if ((result = vbi->AddVbiLine(row.ObjectPointer(), lineSystem, true, number, lineWidth,
                                      CVbiLine::LumaSamples)) < 0)
            return result;
    }
    const int result = metadata->AddElement(vbi.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CVbiMetadata::GetLength() {
    int64_t total = 0;
    for (int i = 0; i < lines->GetCount(); ++i) {
        RObject<CVbiLine> line = lines->Get(i);
        total += 8 + line->GetLength();
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

int CVbiMetadata::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    lines->Clear();
    int64_t left = count;
    while (left > 0) {
        uint32_t type = 0;
        int32_t length = 0;
        int result = reader->ReadFour(&type);
        if (result < 0) return result;
        if ((result = reader->ReadInt32(&length)) < 0) return result;
        RObject<CVbiLine> line;
        if (type == FourCharCode("vbi6"))
            line = new CVbiC608Line();
        else if (type == FourCharCode("vbit"))
            line = new CVbiVitcLine();
        else if (type == FourCharCode("vbi_"))
            line = new CVbiDarkLine();
        if (line == nullptr) {
            Console::SystemLog(1, "VbiMetadataItem::Read: unsupported Vbi type '%s'\n",
                               FourString(type).c_str());
            return RESULT_NOT_SUPPORTED;
        }
        if (length < 0) return RESULT_FORMAT_ERROR;
        // The record's length bounds the line's body.
        CByteArray* bytes = nullptr;
        if ((result = ByteReads::ReadNewArray(reader, length, bytes)) < 0) return result;
        RObject<CByteArray> body = bytes;
        if ((result = line->Read(body.ObjectPointer())) < 0) return result;
        lines->Add(line.ObjectPointer());
        left -= static_cast<int64_t>(length) + 8;
    }
    return RESULT_OK;
}

int CVbiMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < lines->GetCount(); ++i) {
        RObject<CVbiLine> line = lines->Get(i);
        const int result = WriteRecord(writer, line.ObjectPointer());
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv

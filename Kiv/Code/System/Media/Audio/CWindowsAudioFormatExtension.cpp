#include "Media/Audio/CWindowsAudioFormatExtension.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Reads fields in order and keeps the first failure; later reads are skipped.
class FieldReader {
public:
    explicit FieldReader(CBinaryReader* reader) : reader(reader) {
        if (reader == nullptr) result = RESULT_ARGUMENT_NULL;
    }
    FieldReader& operator()(uint16_t& value) {
        return Run([&] { return reader->ReadInt16(&value); });
    }
    FieldReader& operator()(int16_t& value) {
        return Run([&] { return reader->ReadInt16(&value); });
    }
    FieldReader& operator()(uint32_t& value) {
        return Run([&] { return reader->ReadInt32(&value); });
    }
    // The low 32-bit word first, then the high one.
    FieldReader& operator()(uint64_t& value) {
        uint32_t low = 0, high = 0;
        (*this)(low)(high);
        if (result >= 0) value = (static_cast<uint64_t>(high) << 32) | low;
        return *this;
    }
    FieldReader& operator()(_Guid& value) {
        return Run([&] { return reader->ReadGuid(&value); });
    }
    FieldReader& Skip(int count) {
        return Run([&] {
            unsigned char ignored[4];
            return reader->ReadBytes(ignored, count);
        });
    }
    int Result() const { return result < 0 ? result : RESULT_OK; }

private:
    template <typename F> FieldReader& Run(F read) {
        if (result >= 0) result = read();
        return *this;
    }

    CBinaryReader* reader;
    int result = 0;
};

class FieldWriter {
public:
    explicit FieldWriter(CBinaryWriter* writer) : writer(writer) {
        if (writer == nullptr) result = RESULT_ARGUMENT_NULL;
    }
    FieldWriter& operator()(uint16_t value) {
        return Run([&] { return writer->WriteInt16(value); });
    }
    FieldWriter& operator()(int16_t value) {
        return Run([&] { return writer->WriteInt16(static_cast<uint16_t>(value)); });
    }
    FieldWriter& operator()(uint32_t value) {
        return Run([&] { return writer->WriteInt32(value); });
    }
    FieldWriter& operator()(uint64_t value) {
        return (*this)(static_cast<uint32_t>(value))(static_cast<uint32_t>(value >> 32));
    }
    FieldWriter& operator()(const _Guid& value) {
        return Run([&] { return writer->WriteGuid(value); });
    }
    int Result() const { return result < 0 ? result : RESULT_OK; }

private:
    template <typename F> FieldWriter& Run(F write) {
        if (result >= 0) result = write();
        return *this;
    }

    CBinaryWriter* writer;
    int result = 0;
};

} // namespace

CWindowsAudioFormatExtension::CWindowsAudioFormatExtension(uint32_t typeId) : CObject(typeId) {}

CWindowsAudioFormatExtension* CWindowsAudioFormatExtension::New(uint16_t formatTag) {
    switch (formatTag) {
    case 0x0002:
        return new CAdpcmExtension();
    case 0x0011:
        return new CImaAdpcmExtension();
    case 0x0050:
        return new CMpeg1AudioExtension();
    case 0x0055:
        return new CMpegLayer3Extension();
    case 0x0160:
        return new CWma1Extension();
    case 0x0161:
        return new CWma2Extension();
    case 0x0162:
    case 0x0163:
        return new CWma3Extension();
    case 0xFFFE:
        return new CWindowsAudioFormatExtensible();
    default:
        return new CDefaultWaveFormatExtension();
    }
}

int CWindowsAudioFormatExtension::Read(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream = new CMemoryStream(bytes);
    RObject<CBinaryReader> reader = new CBinaryReader(stream.ObjectPointer(), CBinary::LittleEndian);
    return Read(reader.ObjectPointer());
}

int CWindowsAudioFormatExtension::Read(CBinaryReader*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CWindowsAudioFormatExtension::Write(CByteArray*& out) {
    RObject<CByteArray> bytes = new CByteArray(GetSize());
    bytes->Clear();
    RObject<CMemoryStream> stream = new CMemoryStream(bytes.ObjectPointer());
    RObject<CBinaryWriter> writer = new CBinaryWriter(stream.ObjectPointer(), CBinary::LittleEndian);
    const int result = Write(writer.ObjectPointer());
    if (result < 0) return result;
    out = bytes.SafeAcquire();
    return result;
}

int CWindowsAudioFormatExtension::Write(CBinaryWriter*) {
    return RESULT_NOT_IMPLEMENTED;
}

CAdpcmExtension::CAdpcmExtension() : CWindowsAudioFormatExtension(0x6D730002) {}

int CAdpcmExtension::Read(CBinaryReader* reader) {
    uint16_t blockSamples = 0, pairs = 0;
    FieldReader read(reader);
    read(blockSamples)(pairs);
    if (read.Result() < 0) return read.Result();
    if (pairs > MaxPredictors) return RESULT_FORMAT_ERROR;
    int16_t read_coefficients[MaxPredictors][2] = {};
    for (int i = 0; i < pairs; ++i)
        read(read_coefficients[i][0])(read_coefficients[i][1]);
    if (read.Result() < 0) return read.Result();
    samplesPerBlock = blockSamples;
    count = pairs;
    for (int i = 0; i < MaxPredictors; ++i) {
        coefficients[i][0] = read_coefficients[i][0];
        coefficients[i][1] = read_coefficients[i][1];
    }
    return RESULT_OK;
}

int CAdpcmExtension::Write(CBinaryWriter* writer) {
    FieldWriter write(writer);
    write(samplesPerBlock)(count);
    for (int i = 0; i < count; ++i)
        write(coefficients[i][0])(coefficients[i][1]);
    return write.Result();
}

const int16_t* CAdpcmExtension::GetPredictor(int i) const {
    return i >= 0 && i < count ? coefficients[i] : nullptr;
}

CImaAdpcmExtension::CImaAdpcmExtension() : CWindowsAudioFormatExtension(0x6D730011) {}

int CImaAdpcmExtension::Read(CBinaryReader* reader) {
    return FieldReader(reader)(samplesPerBlock).Result();
}

int CImaAdpcmExtension::Write(CBinaryWriter* writer) {
    return FieldWriter(writer)(samplesPerBlock).Result();
}

CMpeg1AudioExtension::CMpeg1AudioExtension() : CWindowsAudioFormatExtension(FourCharCode("mpga")) {}

int CMpeg1AudioExtension::Read(CBinaryReader* reader) {
    return FieldReader(reader)(headLayer)(
               headBitRate)(headMode)(headModeExtension)(headEmphasis)(headFlags)(presentationTimeStamp)
        .Result();
}

int CMpeg1AudioExtension::Write(CBinaryWriter* writer) {
    return FieldWriter(writer)(headLayer)(
               headBitRate)(headMode)(headModeExtension)(headEmphasis)(headFlags)(presentationTimeStamp)
        .Result();
}

CMpegLayer3Extension::CMpegLayer3Extension() : CWindowsAudioFormatExtension(FourCharCode("mp3 ")) {}

int CMpegLayer3Extension::Read(CBinaryReader* reader) {
    return FieldReader(reader)(id)(flags)(blockSize)(framesPerBlock)(codecDelay).Result();
}

int CMpegLayer3Extension::Write(CBinaryWriter* writer) {
    return FieldWriter(writer)(id)(flags)(blockSize)(framesPerBlock)(codecDelay).Result();
}

CWma1Extension::CWma1Extension() : CWindowsAudioFormatExtension(FourCharCode("WMA1")) {}

int CWma1Extension::Read(CBinaryReader* reader) {
    return FieldReader(reader)(samplesPerBlock)(encodeOptions).Result();
}

int CWma1Extension::Write(CBinaryWriter* writer) {
    return FieldWriter(writer)(samplesPerBlock)(encodeOptions).Result();
}

CWma2Extension::CWma2Extension() : CWindowsAudioFormatExtension(FourCharCode("WMA2")) {}

int CWma2Extension::Read(CBinaryReader* reader) {
    return FieldReader(reader)(samplesPerBlock)(encodeOptions)(superBlockAlignment).Result();
}

int CWma2Extension::Write(CBinaryWriter* writer) {
    return FieldWriter(writer)(samplesPerBlock)(encodeOptions)(superBlockAlignment).Result();
}

CWma3Extension::CWma3Extension() : CWindowsAudioFormatExtension(FourCharCode("WMA3")) {}

int CWma3Extension::Read(CBinaryReader* reader) {
    return FieldReader(reader)(validBitsPerSample)(channelMask)
        .Skip(4)
        .Skip(4)(encodeOptions)
        .Skip(2)
        .Result();
}

int CWma3Extension::Write(CBinaryWriter* writer) {
    return FieldWriter(writer)(validBitsPerSample)(channelMask)(uint32_t{0})(uint32_t{0})(
               encodeOptions)(uint16_t{0})
        .Result();
}

CWindowsAudioFormatExtensible::CWindowsAudioFormatExtensible()
    : CWindowsAudioFormatExtension(FourCharCode("wext")) {}

int CWindowsAudioFormatExtensible::Read(CBinaryReader* reader) {
    return FieldReader(reader)(validBitsPerSample)(channelMask)(subFormat).Result();
}

int CWindowsAudioFormatExtensible::Write(CBinaryWriter* writer) {
    return FieldWriter(writer)(validBitsPerSample)(channelMask)(subFormat).Result();
}

CDefaultWaveFormatExtension::CDefaultWaveFormatExtension()
    : CWindowsAudioFormatExtension(FourCharCode("dark")) {}

CDefaultWaveFormatExtension::~CDefaultWaveFormatExtension() {
    ReleaseReference(bytes);
}

unsigned short CDefaultWaveFormatExtension::GetSize() const {
    return static_cast<unsigned short>(bytes != nullptr ? bytes->length : 0);
}

int CDefaultWaveFormatExtension::Read(CByteArray* kept) {
    if (kept == nullptr) return RESULT_ARGUMENT_NULL;
    CByteArray* previous = bytes;
    bytes = AddReference(kept);
    ReleaseReference(previous);
    return RESULT_OK;
}

int CDefaultWaveFormatExtension::Write(CByteArray*& out) {
    out = AddReference(bytes);
    return RESULT_OK;
}

int CDefaultWaveFormatExtension::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = writer->WriteBytes(bytes);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv

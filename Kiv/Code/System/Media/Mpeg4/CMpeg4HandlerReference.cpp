#include "Media/Mpeg4/CMpeg4HandlerReference.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <vector>

namespace Orvelle::Kiv {

CMpeg4HandlerReference::CMpeg4HandlerReference(uint32_t handlerType, const char* name)
    : CMpeg4FullBox(FourCharCode("hdlr"), 0, 0), handlerType(handlerType),
      name(name != nullptr ? name : DefaultName) {
    this->name.push_back('\0');
}

CMpeg4HandlerReference::CMpeg4HandlerReference(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("hdlr")) {}

uint32_t CMpeg4HandlerReference::GetSize() {
    return CMpeg4FullBox::GetSize() + 20 + static_cast<uint32_t>(name.size());
}

int CMpeg4HandlerReference::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    if ((result = reader->Skip(4)) < 0) return result;
    if ((result = reader->ReadFour(&handlerType)) < 0) return result;
    if ((result = reader->Skip(12)) < 0) return result;
    name.clear();
    int64_t rest = GetRemaining(reader);
    if (rest > 0) {
        std::vector<unsigned char> bytes(static_cast<size_t>(rest));
        if ((result = reader->ReadBytes(bytes.data(), static_cast<int>(rest))) < 0) return result;
        name.assign(bytes.begin(), bytes.end());
    }
    return result;
}

int CMpeg4HandlerReference::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteFour(FourCharCode("mhlr"))) < 0) return result;
    if ((result = writer->WriteFour(handlerType)) < 0) return result;
    for (int i = 0; i < 3; i++) {
        if ((result = writer->WriteInt32(0u)) < 0) return result;
    }
    if (!name.empty()) {
        result = writer->WriteBytes(reinterpret_cast<const unsigned char*>(name.data()),
                                    static_cast<int>(name.size()));
    }
    return result;
}

} // namespace Orvelle::Kiv

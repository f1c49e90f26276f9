#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"

#include <string>

namespace Orvelle::Kiv {

// 'hdlr': the handler type of a media or metadata box and a handler name.
class CMpeg4HandlerReference : public CMpeg4FullBox {
public:
    static constexpr const char* DefaultName = "Orvelle Inc. Orvelle Media Framework - Local 99.99.999999";

    // A null name gives the default name.
    CMpeg4HandlerReference(uint32_t handlerType, const char* name = nullptr);
    CMpeg4HandlerReference(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint32_t GetHandlerType() const { return handlerType; }
    // The name's bytes as held, zero-terminated in memory. A name read from a
    // file is the raw rest of the box (a counted string in QuickTime files).
    const char* GetName() const { return name.c_str(); }

private:
    uint32_t handlerType = 0;
    // The bytes written after the reserved words: a name made here carries
    // its terminator; one read from a file is kept exactly as it was.
    std::string name;
};

} // namespace Orvelle::Kiv

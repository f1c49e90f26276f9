#pragma once

#include "MediaTestFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvelle::Kiv {
class CStream;
}

namespace Mpeg4Test {

using Bytes = std::vector<unsigned char>;

// Shared with the other media tests.
using MediaTest::ReadFile;
using MediaTest::RunCommand;
// A temporary folder named for these tests.
class TempFolder : public MediaTest::TempFolder {
public:
    TempFolder() : MediaTest::TempFolder("mpeg4") {}
};
// A memory stream holding a copy of the bytes (the caller's reference).
Orvelle::Kiv::CStream* StreamOf(const Bytes& bytes);
Bytes BytesOf(Orvelle::Kiv::CStream* memoryStream);

// One box found by walking a file.
struct FoundBox {
    uint32_t type;
    int64_t position;
    int64_t size;
    int header;
    std::vector<uint32_t> path;
};

// Every box of the file, descending into the containers that hold only boxes.
std::vector<FoundBox> WalkBoxes(const Bytes& file);
constexpr uint32_t Code(const char* text) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

} // namespace Mpeg4Test

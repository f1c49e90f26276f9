#pragma once

#include "MediaTestFiles.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Orvelle::Kiv {
class CMpeg4Box;
class CStream;
} // namespace Orvelle::Kiv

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

// The whole box as its Write puts it out (a failed write fails the test).
Bytes WriteOut(Orvelle::Kiv::CMpeg4Box* box);
// Reads the box from bytes that start with its 8-byte header; a read that
// succeeds must end exactly at the end of the bytes.
int ReadBack(const Bytes& bytes, Orvelle::Kiv::CMpeg4Box* box);
// A box of that type with a 32-bit size around the payload.
Bytes Box(const char* type, const Bytes& payload);
// The parts one after another.
Bytes Join(std::initializer_list<Bytes> parts);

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

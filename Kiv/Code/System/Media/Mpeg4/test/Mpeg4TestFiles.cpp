#include "Mpeg4TestFiles.h"

#include "CMemoryStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Orvelle::Kiv;

namespace Mpeg4Test {

CStream* StreamOf(const Bytes& bytes) {
    CMemoryStream* stream = new CMemoryStream();
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    return stream;
}

Bytes BytesOf(CStream* stream) {
    auto* memory = static_cast<CMemoryStream*>(stream);
    return Bytes(memory->GetData(), memory->GetData() + memory->GetLength());
}

namespace {

uint64_t Be(const Bytes& file, int64_t at, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; i++)
        value = value << 8 | file[static_cast<size_t>(at + i)];
    return value;
}

void Walk(const Bytes& file, int64_t start, int64_t end, std::vector<uint32_t> path,
          std::vector<FoundBox>& out) {
    static const std::vector<uint32_t> containers = {
        Code("moov"), Code("trak"), Code("mdia"), Code("minf"), Code("stbl"), Code("dinf"), Code("edts"),
        Code("mvex"), Code("moof"), Code("traf"), Code("udta"), Code("gmhd"), Code("tref"), Code("tmcd")};
    int64_t at = start;
    while (at + 8 <= end) {
        int64_t size = static_cast<int64_t>(Be(file, at, 4));
        uint32_t type = static_cast<uint32_t>(Be(file, at + 4, 4));
        int header = 8;
        if (size == 1) {
            size = static_cast<int64_t>(Be(file, at + 8, 8));
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < header || at + size > end) break;
        out.push_back({type, at, size, header, path});
        for (uint32_t container : containers) {
            if (type == container) {
                std::vector<uint32_t> inner = path;
                inner.push_back(type);
                Walk(file, at + header, at + size, inner, out);
            }
        }
        at += size;
    }
}

} // namespace

std::vector<FoundBox> WalkBoxes(const Bytes& file) {
    std::vector<FoundBox> boxes;
    Walk(file, 0, static_cast<int64_t>(file.size()), {}, boxes);
    return boxes;
}

} // namespace Mpeg4Test

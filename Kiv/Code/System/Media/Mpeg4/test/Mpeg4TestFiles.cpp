#include "Mpeg4TestFiles.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpeg4Box.h"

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

Bytes WriteOut(CMpeg4Box* box) {
    CMemoryStream* out = new CMemoryStream();
    {
        CBinaryWriter writer(out, CBinary::BigEndian);
        EXPECT_GE(box->Write(&writer), 0);
    }
    Bytes bytes = BytesOf(out);
    out->Release();
    return bytes;
}

int ReadBack(const Bytes& bytes, CMpeg4Box* box) {
    CStream* stream = StreamOf(bytes);
    int result = 0;
    {
        CBinaryReader reader(stream, CBinary::BigEndian);
        reader.Skip(8);
        result = box->Read(&reader);
        if (result >= 0) {
            EXPECT_EQ(reader.GetPosition(), static_cast<int64_t>(bytes.size()));
        }
    }
    stream->Release();
    return result;
}

Bytes Box(const char* type, const Bytes& payload) {
    const uint32_t size = static_cast<uint32_t>(8 + payload.size());
    Bytes out = {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                 static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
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

#pragma once

// What the Matroska tests share: element bytes, a captured log and a parse of
// a whole file through the element model.
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "MediaTestFiles.h"
#include "Media/Mkv/CMkvElement.h"
#include "Media/Mkv/CMkvObject.h"
#include "Media/Mkv/CMkvSegment.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace MkvTest {

using Bytes = std::vector<unsigned char>;

// What an element writes.
inline Bytes Written(Orvelle::Kiv::CMkvObject* element) {
    using namespace Orvelle::Kiv;
    RObject<CMemoryStream> stream(new CMemoryStream());
    element->Write(stream);
    return Bytes(stream->GetData(), stream->GetData() + stream->GetLength());
}

// A stream over a copy of the bytes.
inline Orvelle::Kiv::CMemoryStream* StreamOf(const Bytes& bytes) {
    using namespace Orvelle::Kiv;
    auto* stream = new CMemoryStream();
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    return stream;
}

// Puts a console of level 5 in place of the system console for one scope.
class MkvLog {
public:
    MkvLog() : folder("mkv_log"), path(folder.Path("log.txt")) {
        using namespace Orvelle::Kiv;
        file = fopen(path.c_str(), "w");
        Console::GetSystemConsole();
        saved = Console::system;
        console = new Console("net.orvelle.system", 5, file);
        Console::system = console;
    }
    ~MkvLog() {
        Orvelle::Kiv::Console::system = saved;
        delete console;
        fclose(file);
    }
    MkvLog(const MkvLog&) = delete;
    MkvLog& operator=(const MkvLog&) = delete;

    std::string Text() const {
        fflush(file);
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    int Count(const std::string& needle) const {
        const std::string all = Text();
        int count = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
            ++count;
        return count;
    }

private:
    MediaTest::TempFolder folder;
    std::string path;
    FILE* file = nullptr;
    Orvelle::Kiv::Console* saved = nullptr;
    Orvelle::Kiv::Console* console = nullptr;
};

// mkvinfo's report of every element of the file. mkvinfo exits 0 even when it
// meets a damaged structure, so its warnings and errors fail the test here.
inline std::string MkvInfo(const std::string& path) {
    const std::string report = MediaTest::RunCommand("mkvinfo -a " + path);
    EXPECT_EQ(report.find("Warning"), std::string::npos) << report;
    EXPECT_EQ(report.find("Error"), std::string::npos) << report;
    return report;
}

// A whole file parsed through the element factory: its EBML header and Segment.
struct ParsedFile {
    Orvelle::Kiv::RObject<Orvelle::Kiv::CMemoryStream> stream;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CMkvEbml> ebml;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CMkvSegment> segment;
};

inline ParsedFile Parse(const Bytes& bytes) {
    using namespace Orvelle::Kiv;
    ParsedFile parsed;
    parsed.stream = StreamOf(bytes);
    for (int i = 0; i < 2; ++i) {
        CMkvEbmlVariable id, size;
        if (id.Read(parsed.stream) < 0 || size.Read(parsed.stream) < 0) break;
        RObject<CMkvObject> element(CMkvObject::Create(id, size, parsed.stream->GetPosition()));
        if (element == nullptr || element->Read(parsed.stream, nullptr) < 0) break;
        if (auto* ebml = dynamic_cast<CMkvEbml*>(element.ObjectPointer())) parsed.ebml.SafeAcquire(ebml);
        if (auto* segment = dynamic_cast<CMkvSegment*>(element.ObjectPointer()))
            parsed.segment.SafeAcquire(segment);
    }
    return parsed;
}

} // namespace MkvTest

#pragma once
// What the MXF essence tests share: bytes written to a growable memory
// stream, labels from their dotted text, and the system log captured while
// a test runs.
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/Mxf/MxfTypes.h"
#include "MediaTestFiles.h"
#include "RObject.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace MxfEssenceTest {

using namespace Orvelle::Kiv;

inline std::vector<unsigned char> Written(CMemoryStream* stream) {
    const unsigned char* data = stream->GetData();
    return std::vector<unsigned char>(data, data + stream->GetLength());
}

// "06.0e.2b.34...." into a label.
inline MxfUL Label(const char* text) {
    unsigned char b[16] = {};
    for (int i = 0; i < 16; ++i)
        b[i] = static_cast<unsigned char>(std::stoul(std::string(text + 3 * i, 2), nullptr, 16));
    return MxfUL(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                 b[14], b[15]);
}

inline std::string Text(const MxfUL& label) {
    char buffer[48];
    return label.ToString(buffer, sizeof buffer);
}

// The system console replaced by one that writes every level into a file.
class Log {
public:
    Log() : folder("mxfessence_log"), path(folder.Path("log.txt")) {
        file = fopen(path.c_str(), "w");
        Console::GetSystemConsole();
        saved = Console::system;
        console = new Console("net.orvelle.system", 5, file);
        Console::system = console;
    }
    ~Log() {
        Console::system = saved;
        delete console;
        fclose(file);
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    std::string Text() const {
        fflush(file);
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool Has(const std::string& needle) const { return Text().find(needle) != std::string::npos; }

private:
    MediaTest::TempFolder folder;
    std::string path;
    FILE* file = nullptr;
    Console* saved = nullptr;
    Console* console = nullptr;
};

} // namespace MxfEssenceTest

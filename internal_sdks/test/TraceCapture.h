// The trace lines this thread writes, kept in memory while the capture lives.
#pragma once

#include "zBuffer.h"
#include "zMemoryStream.h"
#include "zTrace.h"

#include <string>

class TraceCapture {
public:
    TraceCapture() : fStream(256) { fSaved = zTrace::Default()->set_stream(&fStream); }
    ~TraceCapture() { zTrace::Default()->set_stream(fSaved); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    std::string Text() {
        zBuffer buffer;
        fStream.Seek(0, 0);
        fStream.ReadAll(&buffer);
        return std::string(reinterpret_cast<char*>(buffer.GetData()), buffer.GetSize());
    }

private:
    zMemoryStream fStream;
    zStream* fSaved;
};

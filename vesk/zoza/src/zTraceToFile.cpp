#include "zTraceToFile.h"

#include "zFileStream.h"
#include "zString.h"
#include "zTrace.h"

zTraceToFile::zTraceToFile(char const* name, zStream* stream) {
    if (!stream) {
        if (!name || !*name) return;
        zString path;
        zFileStream::GetTemporaryDirectory(path);
        path += name;
        // The name stands in the shared temporary folder: a link or another
        // user's file put there must not receive this thread's lines.
        zFileStream* file = new zFileStream(path, zStream::kWrite, true);
        if (file->OpenPrivateLog(0) != zStream::kOK) {
            delete file;
            return;
        }
        stream = file;
        fOwnsFile = true;
    }
    fStream = stream;
    fPrevious = zTrace::Default()->set_stream(stream);
    fRedirected = true;
}

zTraceToFile::~zTraceToFile() {
    if (!fRedirected) return;
    zTrace* trace = zTrace::Default();
    zStream* current = trace->set_stream(fPrevious);
    if (current != fStream) trace->TraceNote("zTraceToFile::~zTraceToFile -- inernal error\n");
    if (fOwnsFile) delete fStream;
}

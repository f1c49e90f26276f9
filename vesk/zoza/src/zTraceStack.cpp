#include "zTraceStack.h"

#include "zTrace.h"

#include <cstring>

zTraceStack::zTraceStack(char const* sourceFile, int line, char const* name)
    : fFile(sourceFile ? sourceFile : ""), fLine(line), fName(name ? name : "") {
    if (char const* slash = std::strrchr(fFile, '/')) fFile = slash + 1;
    zTrace* trace = zTrace::Default();
    trace->TraceNote("+%s\n", fName);
    trace->Indent(1);
}

zTraceStack::~zTraceStack() {
    zTrace* trace = zTrace::Default();
    trace->Indent(-1);
    trace->TraceNote("-%s\n", fName);
}

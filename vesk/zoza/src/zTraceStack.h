#pragma once

// A trace scope: its construction writes "+name" and indents the calling
// thread's trace one level, its destruction indents back and writes "-name",
// so both lines stand at the same depth and the lines between them deeper.
// The texts are not copied: pass literals or texts that outlive the scope.
class zTraceStack {
public:
    zTraceStack(char const* sourceFile, int line, char const* name);
    ~zTraceStack();
    zTraceStack(const zTraceStack&) = delete;
    zTraceStack& operator=(const zTraceStack&) = delete;

    char const* SourceFile() const { return fFile; }
    int Line() const { return fLine; }
    char const* Name() const { return fName; }

private:
    char const* fFile; // the part after the last '/'
    int fLine;
    char const* fName;
};

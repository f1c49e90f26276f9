#pragma once

// What a thread runs. Threads call Main with 0 and null.
class zThreadMain {
public:
    virtual ~zThreadMain() = default;
    virtual int Main(int argc, char const** argv) = 0;
};

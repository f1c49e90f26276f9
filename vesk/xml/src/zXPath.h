#pragma once

class zRecord;

// Finds one record in a tree of XML records by a slash-separated path of
// element names, each step optionally with one predicate [@name='value'].
// The first step may name the starting record itself; every later step takes
// the first matching child, without backtracking.
class zXPath {
public:
    // Each part of a step (name, predicate) holds at most this many characters;
    // a longer one matches nothing.
    static constexpr int kMaxPart = 127;

    // A path without a leading "/" (or none) answers the record itself; null
    // when a step finds nothing or a predicate is malformed.
    static zRecord* Exact(zRecord& record, const char* path);
    static const zRecord* Exact(const zRecord& record, const char* path);
};

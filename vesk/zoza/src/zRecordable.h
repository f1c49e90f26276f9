#pragma once

class zRecord;

// An object that saves itself into a record and loads itself from one.
class zRecordable {
public:
    virtual ~zRecordable() = default;
    // Loads from the index-th element of this object's kind in the record. 0 or -1.
    virtual int Read(const zRecord& record, unsigned int index) = 0;
    // Saves into the record: in place of an earlier save, or (append) beside it. 0 or -1.
    virtual int Write(zRecord& record, bool append) = 0;
};

#pragma once

enum be_media_type : int;
class zRecord;

// Builds the criteria record of an asset filter: each variable constrains the
// asset variable of the same id, child records are sub-criteria joined by the
// record's operator ('bfop'). The record is not owned; without one every
// setter answers -1.
class bFilterCriteriaAccessor {
public:
    // Operations SetOperation knows.
    enum : unsigned { kOr = 0x6F726F72u /* 'oror' */, kAnd = 0x616E642Eu /* 'and.' */ };

    explicit bFilterCriteriaAccessor(zRecord* criteria) : fRecord(criteria) {}

    zRecord* Record() const { return fRecord; }

    // Assets whose name contains the text (case and diacritics ignored).
    int SetNameConstraint(const char* text);
    int SetCreatedForLayer(int layer);
    int SetCreatedForPlaylist(const char* playlist);
    int SetShotInPlaylist(bool inPlaylist);
    int SetMediaTypeConstraint(be_media_type type);
    // Appends a copy of the criteria (with its sub-criteria) as a sub-criteria.
    int AddCriteria(const zRecord& criteria);
    // kOr or kAnd; any other value changes nothing and answers -1.
    int SetOperation(unsigned operation);

private:
    zRecord* fRecord;
};

#pragma once

class jigIterator;

// One installed movie-file format.
struct mo_format {
    unsigned format_id;
    // The plug-in's own text, valid while the plug-in stays loaded.
    const char* format_name;
    bool can_create;
};

// Lists the installed movie-file formats in the plug-in manager's order.
// Made by moFiles::CreateFormatIterator, deleted with Delete.
class moFormatsIterator {
public:
    // Takes ownership of the plug-in iterator; a null one lists nothing.
    explicit moFormatsIterator(jigIterator* plugins);
    virtual ~moFormatsIterator();

    // 0 when there is a first format, else -1.
    int Init();
    bool Done() const;
    void Next();
    // The current format; out is left as it was when there is none.
    void Current(mo_format& out);

    // Null is ignored.
    static void Delete(moFormatsIterator* iterator);

private:
    moFormatsIterator(const moFormatsIterator&) = delete;
    moFormatsIterator& operator=(const moFormatsIterator&) = delete;

    jigIterator* fPlugins;
};

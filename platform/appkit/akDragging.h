#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "appkit/akTypes.h"

class QMimeData;
class akView;
struct grContext;
struct grImage;

// Pasteboard types. Records travel as XML under the framework's own type;
// files as file URLs (on the wire: text/uri-list). Inline: this library is linked into
// both the GUI library and the programs, which would otherwise each define them.
inline constexpr char akPasteboardTypeRecord[] = "net.orvelle.zRec";
inline constexpr char akPasteboardTypeFileURL[] = "public.file-url";

// Drag operations, as the platform's dragging calls answer them.
enum akDragOperation : unsigned {
    akDragOperationNone = 0,
    akDragOperationCopy = 1,
    akDragOperationMove = 16,
};

// What a drag source puts on the pasteboard: data by type, and files.
class akPasteboard {
public:
    explicit akPasteboard(std::string name = std::string()) : fName(std::move(name)) {}
    // The named private pasteboard, made on first use and kept.
    static akPasteboard& Named(const char* name);

    const std::string& Name() const { return fName; }
    void ClearContents();
    void SetData(const char* type, const std::string& bytes);
    void AddFile(const char* path);
    bool HasData(const char* type) const;
    const std::string& Data(const char* type) const;
    const std::vector<std::string>& Files() const { return fFiles; }

    // The toolkit's form (the caller owns it).
    QMimeData* MakeMimeData() const;

private:
    std::string fName;
    std::map<std::string, std::string> fData;
    std::vector<std::string> fFiles;
};

// The dragging information a view's dragging calls get: the pasteboard's
// items (each file one item with the file-URL type, the record data one item
// with the record type), where the drag is and the modifiers held. Made by
// the layer for each dragging call; every call of one drag carries the same
// serial, and each drag a new one.
class akDraggingInfo {
public:
    struct Item {
        std::vector<std::string> types;
        std::string data; // the record type's bytes
        std::string path; // the file-URL type's path
    };

    akDraggingInfo() = default;
    // Reads the toolkit's data; non-local URLs are not files and are left out.
    akDraggingInfo(const QMimeData* data, const akPoint& locationInWindow, unsigned modifierFlags,
                   unsigned long long serial,
                   unsigned sourceOperations = akDragOperationCopy | akDragOperationMove);

    // The types the pasteboard offers, each once, in item order.
    const std::vector<std::string>& Types() const { return fTypes; }
    const std::vector<Item>& Items() const { return fItems; }
    akPoint LocationInWindow() const { return fLocation; }
    unsigned ModifierFlags() const { return fModifiers; }
    unsigned long long Serial() const { return fSerial; }
    unsigned SourceOperationMask() const { return fSourceOperations; }

    // For tests and layers that make drags of their own.
    void AddItem(Item item);
    void SetLocation(const akPoint& location) { fLocation = location; }
    void SetModifierFlags(unsigned flags) { fModifiers = flags; }
    void SetSerial(unsigned long long serial) { fSerial = serial; }
    // A serial no drag has had yet.
    static unsigned long long NextSerial();

private:
    std::vector<std::string> fTypes;
    std::vector<Item> fItems;
    akPoint fLocation;
    unsigned fModifiers = 0;
    unsigned long long fSerial = 0;
    unsigned fSourceOperations = akDragOperationCopy | akDragOperationMove;
};

// A graphics context over a drawing context (the context's port): retained
// by those who keep it. It does not own the port.
class akGraphicsContext {
public:
    akGraphicsContext(grContext* port, bool flipped) : fPort(port), fFlipped(flipped) {}
    akGraphicsContext* Retain() {
        ++fCount;
        return this;
    }
    // Deletes the context at the last release.
    void Release();
    grContext* Port() const { return fPort; }
    bool IsFlipped() const { return fFlipped; }

private:
    ~akGraphicsContext() = default;
    grContext* fPort;
    bool fFlipped;
    int fCount = 1;
};

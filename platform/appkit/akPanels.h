#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QColorDialog;
class QFileDialog;
class QFontDialog;
class akWindow;

// The open, save and choose-folder panel, over the toolkit's own (not the
// desktop's) file dialog. Main thread only.
class akFilePanel {
public:
    enum Mode { kOpenFiles, kOpenFolders, kSave };
    enum : int { kCancel = 0, kOK = 1 };
    typedef std::function<void(int result, const std::vector<std::string>& paths)> Completion;

    explicit akFilePanel(Mode mode);
    ~akFilePanel();
    akFilePanel(const akFilePanel&) = delete;
    akFilePanel& operator=(const akFilePanel&) = delete;

    void SetMessage(const char* utf8);
    // Extensions without the dot; none allows every file. Folders are never hidden by them.
    void SetAllowedExtensions(const std::vector<std::string>& extensions);
    void SetDirectory(const char* path);
    void SetNameFieldValue(const char* utf8);
    void SetPrompt(const char* utf8);

    // Shown as a sheet of the window (it takes no input meanwhile); returns at
    // once and calls the completion when the user answers.
    void BeginSheet(akWindow* window, Completion completion);
    // Shown application-modal; returns when answered.
    int RunModal(std::vector<std::string>& paths);
    bool IsOpen() const;

    QFileDialog* Dialog() const { return fDialog; }

private:
    QFileDialog* fDialog;
    Mode fMode;
};

// The shared colour panel, run modally: the colour shown when it closes
// (closing is an answer too). Components 0 ... 1.
struct akRGB {
    double red = 0, green = 0, blue = 0;
};
akRGB akRunColorPanel(const akRGB& initial);

// The shared font panel: stays open and reports every font the user picks.
class akFontPanel {
public:
    struct Choice {
        std::string family;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        double size = 0;
    };
    static akFontPanel* Shared();

    void SetFont(const Choice& font);
    void SetChangeHandler(std::function<void(const Choice&)> handler);
    void Show();
    void Close();
    bool IsVisible() const;
    QFontDialog* Dialog() const;

private:
    akFontPanel();
    struct State;
    std::unique_ptr<State> fState;
};

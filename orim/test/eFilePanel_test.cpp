// File panels and the colour and font choosers, answered through their own dialogs.
#include "clFontManager.h"
#include "eChooseColor.h"
#include "eChooseFont.h"
#include "eCocoa.h"
#include "eFilePanel.h"
#include "eOSData.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "appkit/akWindow.h"
#include "zBoot.h"
#include "zColor.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

class Answers : public zObserver {
public:
    std::vector<std::unique_ptr<zRecord>> records;
    void HandleMessage(unsigned, zRecord* message, zRecord*, zRecord*) override {
        if (message) records.emplace_back(new zRecord(*message));
    }
};

// The panel's answer as its accepting button gives it (Open, Save, Choose).
void press_accept(QFileDialog* d) {
    EXPECT_TRUE(QMetaObject::invokeMethod(d, "accept"));
}

// The panel's view that is on screen (list or details).
QAbstractItemView* shown_view(QFileDialog* d) {
    for (QAbstractItemView* v : d->findChildren<QAbstractItemView*>())
        if (v->isVisible() && (v->objectName() == "listView" || v->objectName() == "treeView")) return v;
    return nullptr;
}

// The row of that name in the folder the view shows, once the view lists it and has laid it out.
QModelIndex listed(QAbstractItemView* view, const QString& name) {
    if (!view || !view->model()) return QModelIndex();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        QModelIndex index = view->model()->index(row, 0, root);
        if (index.data().toString() != name) continue;
        view->scrollTo(index);
        return view->visualRect(index).isValid() ? index : QModelIndex();
    }
    return QModelIndex();
}

// A click on the row as the user gives it, with the modifiers held.
void click(QAbstractItemView* view, const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
    const QPointF at = view->visualRect(index).center();
    const QPointF global = view->viewport()->mapToGlobal(at.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(view->viewport(), &release);
}

class PanelTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool booted = false;
        if (booted) return;
        booted = true;
        ASSERT_EQ(eCocoa::Initialize(), 0);
        zBoot::Startup();
    }
    void SetUp() override {
        handler.reset(new zObserverHandler("panel answers"));
        handler->AddObserver(&answers);
        char tmpl[] = "/tmp/orim_panels_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        handler->RemoveObserver(answers.ObserverID());
        handler.reset();
        ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    void Touch(const std::string& name) {
        ASSERT_EQ(system(("touch '" + dir + "/" + name + "'").c_str()), 0);
    }
    void Drain() {
        while (handler->ObserveOneMessage() == 0) {
        }
    }
    void MakeFolders(std::initializer_list<const char*> names) {
        for (const char* n : names)
            ASSERT_EQ(system(("mkdir '" + dir + "/" + n + "'").c_str()), 0);
    }
    // Clicks the named rows of the shown folder panel in turn, the later ones with Ctrl held, once
    // its view lists them all (it reads the folder in the background), then answers with `finish`.
    // `found` tells whether every row was listed before the deadline.
    static void ClickRowsThen(const std::vector<QString>& names, std::function<void(QFileDialog*)> finish,
                              bool* found) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto step = std::make_shared<std::function<void(QFileDialog*)>>();
        *step = [=](QFileDialog* d) {
            QAbstractItemView* view = shown_view(d);
            std::vector<QModelIndex> rows;
            for (const QString& n : names)
                if (QModelIndex i = listed(view, n); i.isValid()) rows.push_back(i);
            if (rows.size() < names.size()) {
                if (std::chrono::steady_clock::now() < deadline) {
                    QTimer::singleShot(20, d, [step, d] { (*step)(d); });
                    return;
                }
                *found = false;
                d->reject();
                return;
            }
            *found = true;
            for (size_t i = 0; i < rows.size(); ++i)
                click(view, rows[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
            finish(d);
        };
        WhenShown<QFileDialog>([step](QFileDialog* d) { (*step)(d); });
    }
    // Runs the step on the dialog of that type once it is shown.
    template <typename Dialog> static void WhenShown(std::function<void(Dialog*)> step) {
        QTimer::singleShot(20, [step] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<Dialog*>(w))
                    if (d->isVisible()) {
                        step(d);
                        return;
                    }
            WhenShown<Dialog>(step);
        });
    }
    static void RunUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            usleep(1000);
        }
    }

    std::unique_ptr<zObserverHandler> handler;
    Answers answers;
    std::string dir;
};

} // namespace

TEST_F(PanelTest, OpeningFilesAnswersOnceWithEveryChosenFileInOrder) {
    for (const char* f : {"a.mov", "b.mp4", "c.mp4", "d.txt"})
        Touch(f);
    std::unique_ptr<eFilePanel> panel(eFilePanel::Factory(answers.ObserverID(), nullptr));
    panel->AddFilter("filter_movies", "mov;mp4");
    panel->AddFilter("filter_mov", "mov");
    panel->AddFilter("filter_mp4", "mp4");
    zRecord request;
    eFilePanelRecord::SetWhat(request, z4CC("OpnM"));
    eFilePanelRecord::SetOptions(request, 0x55);
    std::string filters;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters().join(QLatin1Char('|')).toStdString();
        d->findChild<QLineEdit*>("fileNameEdit")->setText("\"b.mp4\" \"a.mov\" \"c.mp4\"");
        press_accept(d);
    });
    EXPECT_EQ(panel->OpenFile(request, nullptr, "Open movies", dir.c_str()), 0);
    EXPECT_FALSE(panel->IsPanelOpen());
    EXPECT_EQ(filters, "*.mov *.mp4");
    Drain();
    ASSERT_EQ(answers.records.size(), 1u);
    const zRecord& r = *answers.records[0];
    EXPECT_EQ(eFilePanelRecord::GetType(r), unsigned(eFilePanelRecord::kOpen));
    EXPECT_EQ(eFilePanelRecord::GetWhat(r), unsigned(z4CC("OpnM")));
    EXPECT_EQ(eFilePanelRecord::GetOptions(r), 0x55u);
    ASSERT_EQ(eFilePanelRecord::GetFileCount(r), 3);
    EXPECT_EQ(std::string(eFilePanelRecord::GetFile(r, 0, "")), dir + "/b.mp4");
    EXPECT_EQ(std::string(eFilePanelRecord::GetFile(r, 1, "")), dir + "/a.mov");
    EXPECT_EQ(std::string(eFilePanelRecord::GetLocation(r, "")), dir);
    EXPECT_STREQ(eFilePanelRecord::GetFile(r, 3, "none"), "none");
    zRecord sorted(r);
    eFilePanelRecord::Sort(sorted);
    EXPECT_EQ(std::string(eFilePanelRecord::GetFile(sorted, 0, "")), dir + "/a.mov");
    EXPECT_EQ(std::string(eFilePanelRecord::GetFile(sorted, 2, "")), dir + "/c.mp4");

    // "*" before the end allows every file.
    panel->EmptyFilters();
    panel->AddFilter("filter_mov", "mov");
    panel->AddFilter("filter_all", "*");
    panel->AddFilter("filter_mp4", "mp4");
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters().join(QLatin1Char('|')).toStdString();
        d->reject();
    });
    panel->OpenFile(request, nullptr, "", dir.c_str());
    EXPECT_EQ(filters.find("*.mp4"), std::string::npos) << filters;
    EXPECT_EQ(filters.find("*.mov"), std::string::npos) << filters;
}

TEST_F(PanelTest, ASaveSheetAnswersLaterAndCancellingPostsNoFiles) {
    akWindow window(akRect{100, 100, 400, 300}, akWindow::kTitled | akWindow::kClosable);
    window.MakeKeyAndOrderFront();
    eOSData os;
    os.window = &window;
    std::unique_ptr<eFilePanel> panel(eFilePanel::Factory(answers.ObserverID(), &os));
    zRecord request;
    eFilePanelRecord::SetWhat(request, z4CC("Save"));
    ASSERT_EQ(panel->SaveFile(request, "show.hvn", "Save the show", dir.c_str()), 0);
    // A sheet: the call is back before anyone answered.
    EXPECT_TRUE(panel->IsPanelOpen());
    Drain();
    EXPECT_TRUE(answers.records.empty());
    QFileDialog* sheet = window.Widget()->findChild<QFileDialog*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLineEdit*>("fileNameEdit")->text().toStdString(), "show.hvn");
    EXPECT_TRUE(sheet->testOption(QFileDialog::DontConfirmOverwrite));
    sheet->reject();
    RunUntil([&] { return !panel->IsPanelOpen(); });
    Drain();
    ASSERT_EQ(answers.records.size(), 1u);
    EXPECT_EQ(eFilePanelRecord::GetType(*answers.records[0]), unsigned(eFilePanelRecord::kCancel));
    EXPECT_EQ(eFilePanelRecord::GetFileCount(*answers.records[0]), 0);

    // Saved over an existing name without a question.
    Touch("show.hvn");
    panel->SaveFile(request, "show.hvn", "", dir.c_str());
    sheet = window.Widget()->findChild<QFileDialog*>();
    ASSERT_NE(sheet, nullptr);
    press_accept(sheet);
    RunUntil([&] { return !panel->IsPanelOpen(); });
    Drain();
    ASSERT_EQ(answers.records.size(), 2u);
    EXPECT_EQ(eFilePanelRecord::GetType(*answers.records[1]), unsigned(eFilePanelRecord::kSave));
    EXPECT_EQ(std::string(eFilePanelRecord::GetFile(*answers.records[1], 0, "")), dir + "/show.hvn");
}

TEST_F(PanelTest, TheFolderPanelChoosesFolders) {
    ASSERT_EQ(system(("mkdir '" + dir + "/clips'").c_str()), 0);
    std::unique_ptr<eFilePanel> panel(eFilePanel::Factory(answers.ObserverID(), nullptr));
    zRecord request;
    std::string prompt;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        prompt = d->labelText(QFileDialog::Accept).toStdString();
        d->findChild<QLineEdit*>("fileNameEdit")->setText("clips");
        press_accept(d);
    });
    panel->OpenDir(request, nullptr, "Where are the clips?", dir.c_str());
    Drain();
    EXPECT_EQ(prompt, "Choose");
    ASSERT_EQ(answers.records.size(), 1u);
    EXPECT_EQ(eFilePanelRecord::GetType(*answers.records[0]), unsigned(eFilePanelRecord::kOpen));
    ASSERT_EQ(eFilePanelRecord::GetFileCount(*answers.records[0]), 1);
    EXPECT_EQ(std::string(eFilePanelRecord::GetFile(*answers.records[0], 0, "")), dir + "/clips");
}

TEST_F(PanelTest, TheFolderPanelChoosesSeveralFoldersInOneAnswer) {
    MakeFolders({"clips", "music", "stills"});
    Touch("clips.mov");
    std::unique_ptr<eFilePanel> panel(eFilePanel::Factory(answers.ObserverID(), nullptr));
    zRecord request;
    eFilePanelRecord::SetWhat(request, z4CC("Dirs"));
    bool found = false;
    ClickRowsThen({"stills", "clips"}, press_accept, &found);
    EXPECT_EQ(panel->OpenDir(request, nullptr, "Where are the clips?", dir.c_str()), 0);
    ASSERT_TRUE(found) << "the panel never listed the folders";
    EXPECT_FALSE(panel->IsPanelOpen());
    Drain();
    ASSERT_EQ(answers.records.size(), 1u);
    const zRecord& r = *answers.records[0];
    EXPECT_EQ(eFilePanelRecord::GetType(r), unsigned(eFilePanelRecord::kOpen));
    EXPECT_EQ(eFilePanelRecord::GetWhat(r), unsigned(z4CC("Dirs")));
    ASSERT_EQ(eFilePanelRecord::GetFileCount(r), 2);
    EXPECT_EQ(std::string(eFilePanelRecord::GetFile(r, 0, "")), dir + "/stills");
    EXPECT_EQ(std::string(eFilePanelRecord::GetFile(r, 1, "")), dir + "/clips");
    EXPECT_EQ(std::string(eFilePanelRecord::GetLocation(r, "")), dir);
}

TEST_F(PanelTest, TheFolderPanelTakesItsFiltersAndStillChoosesAFolder) {
    MakeFolders({"clips", "stills"});
    Touch("a.mov");
    akWindow window(akRect{100, 100, 400, 300}, akWindow::kTitled | akWindow::kClosable);
    window.MakeKeyAndOrderFront();
    eOSData os;
    os.window = &window;
    struct Case {
        const char* what;
        bool sheet;
        bool cancel;
    };
    const Case cases[] = {
        {"modal, chosen", false, false},
        {"sheet, chosen", true, false},
        {"sheet, cancelled", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.records.clear();
        std::unique_ptr<eFilePanel> panel(eFilePanel::Factory(answers.ObserverID(), c.sheet ? &os : nullptr));
        panel->AddFilter("filter_movies", "mov;mp4");
        panel->AddFilter("filter_mov", "mov");
        panel->AddFilter("filter_all", "*");
        zRecord request;
        std::string filters;
        bool found = false;
        ClickRowsThen(
            {"clips"},
            [&](QFileDialog* d) {
                filters = d->nameFilters().join(QLatin1Char('|')).toStdString();
                if (c.cancel)
                    d->reject();
                else
                    press_accept(d);
            },
            &found);
        panel->OpenDir(request, nullptr, "", dir.c_str());
        RunUntil([&] { return !panel->IsPanelOpen(); });
        ASSERT_FALSE(panel->IsPanelOpen());
        ASSERT_TRUE(found) << "the filters hid the folder";
        EXPECT_EQ(filters, "*.mov;mp4 *.mov *.*");
        Drain();
        ASSERT_EQ(answers.records.size(), 1u);
        const zRecord& r = *answers.records[0];
        if (c.cancel) {
            EXPECT_EQ(eFilePanelRecord::GetType(r), unsigned(eFilePanelRecord::kCancel));
            EXPECT_EQ(eFilePanelRecord::GetFileCount(r), 0);
        } else {
            EXPECT_EQ(eFilePanelRecord::GetType(r), unsigned(eFilePanelRecord::kOpen));
            ASSERT_EQ(eFilePanelRecord::GetFileCount(r), 1);
            EXPECT_EQ(std::string(eFilePanelRecord::GetFile(r, 0, "")), dir + "/clips");
            EXPECT_EQ(std::string(eFilePanelRecord::GetLocation(r, "")), dir);
        }
    }
}

// The name field's completions close with the panel, however it was answered.
TEST_F(PanelTest, TheNameCompletionsCloseWithThePanel) {
    for (const char* f : {"clip-one.mov", "clip-two.mov"})
        Touch(f);
    akWindow window(akRect{100, 100, 400, 300}, akWindow::kTitled | akWindow::kClosable);
    window.MakeKeyAndOrderFront();
    eOSData os;
    os.window = &window;
    for (const bool accept : {true, false}) {
        for (eOSData* asSheet : {static_cast<eOSData*>(nullptr), &os}) {
            SCOPED_TRACE(std::string(asSheet ? "sheet" : "modal") + (accept ? ", opened" : ", cancelled"));
            std::unique_ptr<eFilePanel> panel(eFilePanel::Factory(answers.ObserverID(), asSheet));
            zRecord request;
            QWidget* popup = nullptr;
            bool offered = false;
            int polls = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Typed as a user types until the field offers its completions (the panel reads its
            // folder in the background: keys typed before that offer nothing); then answered.
            std::function<void(QFileDialog*)> answer = [&](QFileDialog* d) {
                auto* field = d->findChild<QLineEdit*>("fileNameEdit");
                if (field && field->completer()) popup = field->completer()->popup();
                offered = popup && popup->isVisible();
                if (!offered && std::chrono::steady_clock::now() < deadline) {
                    // Typed again now and then, not at every look: the list may show a moment after.
                    if (field && polls++ % 10 == 0) {
                        field->setFocus();
                        field->clear();
                        for (const char c : std::string("clip")) {
                            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
                            QApplication::sendEvent(field, &press);
                        }
                    }
                    QTimer::singleShot(50, d, [&answer, d] { answer(d); });
                    return;
                }
                if (accept && field) {
                    field->setText("clip-one.mov");
                    press_accept(d);
                } else {
                    d->reject();
                }
            };
            WhenShown<QFileDialog>(answer);
            panel->OpenFile(request, nullptr, "", dir.c_str());
            RunUntil([&] { return !panel->IsPanelOpen(); });
            ASSERT_TRUE(offered) << "the name field offered no completions";
            EXPECT_FALSE(popup->isVisible()) << "the completions stayed on screen";
            Drain();
        }
    }
}

TEST_F(PanelTest, ClosingTheColourPanelAnswersWithItsColourAndKeepsTheAlpha) {
    zColor result(1, 2, 3, 77);
    zColor initial(10, 200, 30, 255);
    std::string shown;
    WhenShown<QColorDialog>([&](QColorDialog* d) {
        shown = d->currentColor().name().toStdString();
        d->setCurrentColor(QColor(255, 0, 128));
        d->close();
    });
    EXPECT_EQ(eChooseColor::AskUser(answers.ObserverID(), nullptr, result, &initial), 0);
    EXPECT_EQ(shown, "#0ac81e");
    EXPECT_EQ(result.red, 255);
    EXPECT_EQ(result.green, 0);
    EXPECT_EQ(result.blue, 128);
    EXPECT_EQ(result.alpha, 77);
    Drain();
    ASSERT_EQ(answers.records.size(), 1u);
    EXPECT_EQ(answers.records[0]->AsUInt32(z4CC("what"), 0), unsigned(z4CC("CClr")));
}

TEST_F(PanelTest, TheFontPanelPostsEveryChangeAndFollowsWindowActivation) {
    eChooseFont::Startup();
    EXPECT_FALSE(eChooseFont::IsFontPanelVisible());
    zRecord request;
    request.SetCString("tag", "title_font");
    request.SetCString(z4CC("FFam"), "DejaVu Sans");
    request.SetInt32(z4CC("FSiz"), 14);
    clFontManager fonts;
    EXPECT_EQ(eChooseFont::AskUser(fonts, nullptr, request, answers.ObserverID()), -1);
    EXPECT_TRUE(eChooseFont::IsFontPanelVisible());
    QFontDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFontDialog*>(w)) dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentFont().pointSize(), 14);
    EXPECT_FALSE(dialog->currentFont().italic())
        << "a plain font is shown plain, not in the family's first style";
    EXPECT_FALSE(dialog->currentFont().bold());
    Drain();
    EXPECT_TRUE(answers.records.empty()); // showing the request's font is no choice
    QFont chosen("DejaVu Sans");
    chosen.setPointSize(20);
    chosen.setBold(true);
    chosen.setItalic(true);
    dialog->setCurrentFont(chosen);
    Drain();
    ASSERT_EQ(answers.records.size(), 1u);
    const zRecord& a = *answers.records[0];
    EXPECT_STREQ(a.AsCString("tag", ""), "title_font");
    EXPECT_STREQ(a.AsCString(z4CC("FFam"), ""), "DejaVu Sans");
    EXPECT_STREQ(a.AsCString(z4CC("FSty"), ""), "bi");
    EXPECT_EQ(a.AsInt32(z4CC("FSiz"), 0), 20);

    bool remembered = false;
    eChooseFont::WindowActivating(false, &remembered);
    EXPECT_TRUE(remembered);
    EXPECT_FALSE(eChooseFont::IsFontPanelVisible());
    eChooseFont::WindowActivating(true, &remembered);
    EXPECT_TRUE(eChooseFont::IsFontPanelVisible());
    // Hidden by the user, it stays hidden across a deactivation and activation.
    eChooseFont::SetFontPanelVisibility(false);
    eChooseFont::WindowActivating(false, &remembered);
    eChooseFont::WindowActivating(true, &remembered);
    EXPECT_FALSE(eChooseFont::IsFontPanelVisible());
    eChooseFont::SetFontPanelVisibility(true);
    eChooseFont::WindowClosing();
    EXPECT_FALSE(eChooseFont::IsFontPanelVisible());
    eChooseFont::Shutdown();
    // Nobody listens after shut-down: a change is ignored.
    dialog->setCurrentFont(QFont("DejaVu Serif"));
    Drain();
    EXPECT_EQ(answers.records.size(), 1u);
}

TEST_F(PanelTest, TheFontPanelOpensOnTheFontATitleLineNamesByItsID) {
    eChooseFont::Startup();
    // A title line that uses a font of the table, as most do: the panel must
    // show that font, not an empty family.
    zRecord table;
    auto* entry = new zRecord;
    entry->SetCString(z4CC("fnID"), "title_line");
    auto* platform = new zRecord;
    platform->SetCString(z4CC("name"), "mac");
    auto* variant = new zRecord;
    variant->SetCString(z4CC("FFam"), "DejaVu Serif");
    variant->SetInt32(z4CC("FSiz"), 18);
    variant->SetCString(z4CC("FSty"), "b");
    platform->AddChild(variant);
    entry->AddChild(platform);
    table.AddChild(entry);
    clFontManager fonts;
    fonts.AddTable(table);

    struct Case {
        const char* fontID;
        const char* style; // the line's own style, over the table's
        const char* family;
        int size;
        bool bold, italic;
    };
    const Case cases[] = {
        {"title_line", nullptr, "DejaVu Serif", 18, true, false},
        {"title_line", "i", "DejaVu Serif", 18, false, true},
    };
    for (const Case& c : cases) {
        zRecord request;
        request.SetCString(z4CC("fnID"), c.fontID);
        if (c.style) request.SetCString(z4CC("FSty"), c.style);
        EXPECT_EQ(eChooseFont::AskUser(fonts, nullptr, request, answers.ObserverID()), -1);
        QFontDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFontDialog*>(w)) dialog = d;
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->currentFont().family().toStdString(), c.family) << c.fontID;
        EXPECT_EQ(dialog->currentFont().pointSize(), c.size) << c.fontID;
        EXPECT_EQ(dialog->currentFont().bold(), c.bold) << (c.style ? c.style : "-");
        EXPECT_EQ(dialog->currentFont().italic(), c.italic) << (c.style ? c.style : "-");
    }
    Drain();
    EXPECT_TRUE(answers.records.empty()); // showing the request's font is no choice
    eChooseFont::SetFontPanelVisibility(false);
    eChooseFont::Shutdown();
}

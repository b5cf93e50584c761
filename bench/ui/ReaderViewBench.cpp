// The Reader view with a reader of 10,000 titles: from the title list as it arrived (converted,
// as the window has it after the fetch) to a filled view on the screen: the list parsed, each
// title's place in the library looked up, the rows ranked, sorted and painted. Target: under
// 100 ms. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "library/LXLibraryDoc.h"
#include "library/LibraryFile.h"
#include "library/ReaderTitleList.h"
#include "library/SettingsStore.h"
#include "testing/TempFolder.h"
#include "transfers/ReaderShelf.h"
#include "ui/ReaderView.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTitles = 10000;
constexpr double kFillTarget = 100;
constexpr int kRuns = 7;

class QuietUi : public ILXLibraryUI {
public:
    void ShowMessage(const std::string&, const std::string&, Icon) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void UpdateAllViews(int, const CLXCard*) override {}
};

// The converted list of a reader with 10,000 titles by 500 authors, every other one also in the
// library.
std::string TitleList() {
    std::string text = "[LumoBook]\nVersion=1.0\nTITLECOUNT=" + std::to_string(kTitles) + "\n";
    for (int i = 0; i < kTitles; ++i) {
        const std::string n = std::to_string(i);
        text += "Title" + n + "=filename=\"title-" + n + ".lx\" size=\"" +
                std::to_string(20000 + i * 7) + "\" LA=\"" + (i % 10 ? "no" : "yes") +
                "\" LH=\"no\" LN=\"no\" title=\"Title " + std::to_string((i * 7919) % kTitles) +
                "\" author=\"Author " + std::to_string(i % 500) +
                "\" publisher=\"Press\" url=\"ebook:title-" + n + "\" username=\"reader\"\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    lumotest::TempFolder folder;
    CLXSettingsStore settings((folder.Path() / "settings.ini").string());
    LibraryContents contents;
    for (int i = 0; i < kTitles; i += 2) {
        CLXCard card;
        card.title = "Title " + std::to_string(i);
        card.username = "reader";
        card.url = "ebook:title-" + std::to_string(i);
        contents.cards.push_back(card);
    }
    const std::string libraryPath = (folder.Path() / "library.lxl").string();
    lumotest::WriteFile(libraryPath, StoreLibrary(contents));
    QuietUi ui;
    CLXLibraryDoc library(settings, ui);
    if (!library.OnOpenDocument(libraryPath)) return 2;

    const std::string text = TitleList();
    ReaderView view;
    view.resize(1000, 700);
    view.show();
    view.setConnected(true);
    QApplication::processEvents();

    std::vector<double> fills;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        CLXReaderTitleList list;
        list.LoadFromText(text);
        lumo::ReaderShelf shelf;
        if (lumo::ReadReaderShelf(list, shelf) != 0) return 2;
        shelf.readerId = "BENCH";
        shelf.readAt = std::chrono::system_clock::now();
        lumo::MarkLibraryMembership(shelf, library);
        view.showShelf(shelf);
        view.table().viewport()->repaint();
        fills.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (view.table().model()->rowCount() != kTitles) return 2;
    }
    std::sort(fills.begin(), fills.end());
    const double median = fills[fills.size() / 2];
    const bool ok = median < kFillTarget;
    std::printf(
        "reader view:  %d titles filled in %.1f ms (median of %d, slowest %.1f ms; target "
        "< %.0f ms): %s\n",
        kTitles, median, kRuns, fills.back(), kFillTarget, ok ? "ok" : "MISSED");
    return ok ? 0 : 1;
}

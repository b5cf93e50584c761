// The main window on a light and a dark palette, at the scale the test runs at (QT_SCALE_FACTOR):
// text and icons measured for contrast against what they are drawn on, icons for sharpness and
// for fitting their rows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QImage>
#include <QStyleFactory>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "DemoLibrary.h"
#include "library/LXLibraryDoc.h"
#include "testing/RecordingPrompts.h"
#include "testing/TestApp.h"
#include "ui/CategoryTree.h"
#include "ui/LibListView.h"
#include "ui/MainWindow.h"
#include "ui/ProgramSession.h"
#include "ui/TitleListModel.h"
#include "widgets/ColorContrast.h"
#include "widgets/ColorScheme.h"

namespace {

// Differences smaller than this in every channel are the background, not a drawing on it.
constexpr int kSameColour = 8;

// Two colours count as the same when every channel differs by at most kSameColour, so
// (100,100,100) and (107,95,100) match but (109,100,100) does not.
bool sameColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= kSameColour &&
           std::abs(qGreen(a) - qGreen(b)) <= kSameColour &&
           std::abs(qBlue(a) - qBlue(b)) <= kSameColour;
}

// The background of a cell: its commonest colour.
QRgb background(const QImage& image, const QRect& area) {
    // Every pixel of the area is counted. std::max_element returns the first of equal counts, so a
    // tie goes to the lowest QRgb value in the map's order.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// Text contrast: the pixel of the text farthest from the background (the glyphs' cores).
double textContrast(const QImage& image, const QRect& area) {
    // The glyphs' cores are the pixels that stand out most, so the largest ratio over the area is
    // taken. Starting at 1 keeps the result from going below 1, even for an area of one colour.
    const QColor ground = QColor::fromRgb(background(image, area));
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrastRatio(QColor::fromRgb(image.pixel(x, y)), ground));
    return best;
}

// What an icon drawn in a cell looks like: where it is, how its silhouette stands out from the
// background, and what share of its aligned 2 by 2 pixel blocks are one colour (all of them
// when a 16-pixel image was doubled).
struct IconPixels {
    // The bounding box of the pixels that differ from the background, or an empty rectangle when
    // none do.
    QRect box;
    // The median contrast of the silhouette's edge pixels against the background.
    double edgeContrast = 0;
    double uniformBlockShare = 0;
};

// A pixel belongs to the icon when it lies inside the cell and is not the background colour.
// Because neighbours outside the cell never count, icon pixels on the cell's border are edge
// pixels.
IconPixels measureIcon(const QImage& image, const QRect& cell) {
    const QRgb ground = background(image, cell);
    auto inIcon = [&](int x, int y) {
        return cell.contains(x, y) && !sameColour(image.pixel(x, y), ground);
    };
    IconPixels icon;
    std::vector<double> edge;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            if (!inIcon(x, y)) continue;
            icon.box |= QRect(x, y, 1, 1);
            if (!inIcon(x - 1, y) || !inIcon(x + 1, y) || !inIcon(x, y - 1) || !inIcon(x, y + 1))
                edge.push_back(
                    contrastRatio(QColor::fromRgb(image.pixel(x, y)), QColor::fromRgb(ground)));
        }
    // Without any icon pixel the box stays empty and both measures stay 0, so the contrast and
    // height checks fail for that area.
    if (edge.empty()) return icon;
    // The median is taken with nth_element at size/2: the middle of 5 values, or the upper of the
    // two middle values of 4.
    std::nth_element(edge.begin(), edge.begin() + edge.size() / 2, edge.end());
    icon.edgeContrast = edge[edge.size() / 2];
    int blocks = 0;
    int uniform = 0;
    // The blocks start at even coordinates: a cell starting at x 13 is walked from 14, one
    // starting at 12 from 12.
    const int left = cell.left() + (cell.left() & 1);
    const int top = cell.top() + (cell.top() & 1);
    for (int y = top; y + 1 <= cell.bottom(); y += 2)
        for (int x = left; x + 1 <= cell.right(); x += 2) {
            // Blocks made only of background are left out, so the share describes the icon alone.
            if (!inIcon(x, y) && !inIcon(x + 1, y) && !inIcon(x, y + 1) && !inIcon(x + 1, y + 1))
                continue;
            ++blocks;
            const QRgb first = image.pixel(x, y);
            // Uniform means the four pixels are exactly equal, with no kSameColour tolerance.
            uniform += first == image.pixel(x + 1, y) && first == image.pixel(x, y + 1) &&
                       first == image.pixel(x + 1, y + 1);
        }
    icon.uniformBlockShare = double(uniform) / blocks;
    return icon;
}

// A palette to run every test on; the name labels failures and the instantiated test names.
struct PaletteCase {
    const char* name;
    QPalette (*palette)();
};

// Googletest calls this to print the parameter, so a failure names the palette instead of showing
// raw bytes.
void PrintTo(const PaletteCase& palette, std::ostream* out) { *out << palette.name; }

// The style's own light palette, as lumoshelf shows it.
QPalette lightPalette() { return withLegibleSelection(QApplication::style()->standardPalette()); }

const PaletteCase kPalettes[] = {{"light", lightPalette}, {"dark", darkPalette}};

// A running window on four titles: the first in the list on neither the reader nor marked up,
// two on the reader, two with markups, one selected; the category "Fiction" kept on the reader.
class AppearanceTest : public ::testing::TestWithParam<PaletteCase> {
protected:
    // Fusion is set before the palette so the drawing does not depend on the desktop's style.
    // Marking Jane Austen's titles as on the reader and adding markups to Emma and Walden gives
    // Emma two markers and Persuasion and Walden one each. Adam Bede sorts first and has none.
    void SetUp() override {
        TestApp();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(GetParam().palette());
        library.edition(library.autoAddDir() + "/bede.lx", "Adam Bede", "George Eliot");
        library.edition(library.autoAddDir() + "/emma.lx", "Emma", "Jane Austen");
        library.edition(library.autoAddDir() + "/pers.lx", "Persuasion", "Jane Austen");
        library.edition(library.autoAddDir() + "/walden.lx", "Walden", "H. D. Thoreau", "alice",
                        "Essays");
        session = std::make_unique<ProgramSession>(prompts);
        ProgramSession::Options options;
        options.settingsPath = library.settingsPath();
        options.dataFolder = library.path("data");
        ASSERT_EQ(session->start(options), ProgramSession::Outcome::Running);
        CLXLibraryDoc& document = *session->document();
        for (int i = 0; i < document.GetCardCount(); ++i) {
            CLXCard card = document.GetCard(i);
            card.onReader = card.author == "Jane Austen";
            if (card.title == "Emma" || card.title == "Walden") {
                CLXMarkup note;
                // The markup's path is the stored path with its last three characters (".lx")
                // replaced by ".ln".
                note.SetFromPath(card.storedPath.substr(0, card.storedPath.size() - 3) + ".ln");
                card.markups.push_back(note);
            }
            document.SetCard(i, card);
        }
        const std::string fiction = "Fiction";
        CLXCategoryListNode* node = nullptr;
        // FindCategory returns 0 when it finds the category and points node at it.
        ASSERT_EQ(FindCategory(document.Categories(), &fiction, nullptr, node), 0);
        node->category.keepOnReader = true;
        // The tree is reloaded so that it draws the kept-on-reader icon for the changed category.
        window().findChild<CategoryTree*>("categoryTree")->reload();
        window().resize(1000, 500);
        // The rows are rebuilt after the cards were stored back, so the new markers appear before
        // the screenshot.
        list().rebuildRows();
        list().selectionModel()->select(model().index(rowOf("Emma"), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Several event-loop passes let the resize, selection and repaint take effect before the
        // window is grabbed.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        shot = window().grab().toImage();
        // The grab's device pixel ratio turns logical coordinates into screenshot pixels.
        ratio = shot.devicePixelRatio();
    }

    void TearDown() override {
        // The window is closed only when a session was made.
        if (session) window().close();
        session.reset();
        // The light palette is restored so the next test does not start on the dark one.
        QApplication::setPalette(lightPalette());
    }

    MainWindow& window() const { return *session->window(); }
    CLibListView& list() const { return window().listView(); }
    const TitleListModel& model() const { return list().titleModel(); }

    // When no row shows the title, a failure is recorded and row 0 is returned so the test can go
    // on.
    int rowOf(const QString& title) const {
        for (int row = 0; row < model().rowCount(); ++row)
            if (model().index(row, TitleListModel::TitleColumn).data() == title) return row;
        ADD_FAILURE() << title.toStdString();
        return 0;
    }

    // Where a widget's area is in the screenshot, in its pixels.
    QRect inShot(const QWidget& widget, const QRect& area) const {
        // The area is mapped into window coordinates and scaled by the ratio. toAlignedRect rounds
        // outward: at 1.5, (10,20) 16x16 becomes (15,30) 24x24. The result is then clipped to the
        // screenshot.
        const QRect logical(widget.mapTo(&window(), area.topLeft()), area.size());
        return QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio)
            .toAlignedRect()
            .intersected(shot.rect());
    }

    QRect cell(int row, int column) const {
        const QRect shown = list().visualRect(model().index(row, column));
        // Clipping to the viewport keeps a partly scrolled row from reaching beyond the list.
        return inShot(*list().viewport(), shown.intersected(list().viewport()->rect()));
    }

    bool hasIcon(int row, int column) const {
        return !model().index(row, column).data(Qt::DecorationRole).isNull();
    }

    struct NamedArea {
        std::string name;
        QRect area;
    };

    // Every cell of the title list with a marker, and the kept category's icon in the tree.
    std::vector<NamedArea> iconAreas() const {
        // An area is named by the row's title and the column number, so Emma's on-reader marker is
        // "Emma column 4".
        std::vector<NamedArea> areas;
        for (int row = 0; row < model().rowCount(); ++row)
            for (int column :
                 {int(TitleListModel::OnReaderColumn), int(TitleListModel::MarkupsColumn)})
                if (hasIcon(row, column))
                    areas.push_back({model().index(row, 0).data().toString().toStdString() +
                                         " column " + std::to_string(column),
                                     cell(row, column)});
        const auto* tree = window().findChild<QTreeWidget*>("categoryTree");
        const auto kept = tree->findItems("Fiction", Qt::MatchRecursive);
        if (!kept.isEmpty()) {
            QRect item = tree->visualItemRect(kept.front());
            // Only the icon part of the item is kept: the tree's icon width plus 8 pixels, or 24
            // when no icon size is set.
            item.setWidth(tree->iconSize().isValid() ? tree->iconSize().width() + 8 : 24);
            areas.push_back({"kept category", inShot(*tree->viewport(), item)});
        }
        return areas;
    }

    DemoLibrary library;
    RecordingPrompts prompts;
    std::unique_ptr<ProgramSession> session;
    QImage shot;
    double ratio = 1;
};

TEST_P(AppearanceTest, RunsAtTheScaleAsked) {
    const double asked = qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")
                             ? 1.0
                             : qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    // With QT_SCALE_FACTOR unset the screenshot must be at ratio 1.
    EXPECT_DOUBLE_EQ(ratio, asked);
}

TEST_P(AppearanceTest, TextStandsOutFromItsBackground) {
    std::vector<NamedArea> texts;
    for (int row = 0; row < model().rowCount(); ++row)
        texts.push_back({model().index(row, 0).data().toString().toStdString(),
                         cell(row, TitleListModel::TitleColumn)});
    const QHeaderView* heading = list().header();
    texts.push_back(
        {"heading", inShot(*heading, QRect(heading->sectionViewportPosition(0), 0,
                                           heading->sectionSize(0), heading->height()))});
    const auto* tree = window().findChild<QTreeWidget*>("categoryTree");
    for (const char* category : {"Fiction", "Essays"})
        texts.push_back(
            {category,
             inShot(*tree->viewport(),
                    tree->visualItemRect(tree->findItems(category, Qt::MatchRecursive).front()))});
    // 4.5 is the contrast every title cell, the first heading section and both category labels
    // must reach.
    for (const NamedArea& text : texts) EXPECT_GE(textContrast(shot, text.area), 4.5) << text.name;
}

TEST_P(AppearanceTest, IconsStandOutFromTheirBackground) {
    std::vector<NamedArea> icons = iconAreas();
    // Five areas: Emma's two markers, one each for Persuasion and Walden, and the kept category.
    ASSERT_EQ(icons.size(), 5u);
    const auto* bar = window().findChild<QToolBar*>();
    ASSERT_TRUE(bar);
    for (const QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
        // Only visible, enabled buttons that have an icon are measured.
        if (!button->isVisible() || !button->isEnabled() || button->icon().isNull()) continue;
        // The icon sits at the button's start, its text after it.
        const QRect start(0, 0, bar->iconSize().width() + 8, button->height());
        icons.push_back({button->text().toStdString(), inShot(*button, start)});
    }
    for (const NamedArea& icon : icons)
        EXPECT_GE(measureIcon(shot, icon.area).edgeContrast, 3.0) << icon.name;
}

TEST_P(AppearanceTest, EveryRowIsAsHighAsItsIcons) {
    // Row 0 carries neither marker, as SetUp arranges.
    ASSERT_FALSE(hasIcon(0, TitleListModel::OnReaderColumn) ||
                 hasIcon(0, TitleListModel::MarkupsColumn));
    // The style's small icon size in screenshot pixels, truncated: 16 at a ratio of 1.5 gives 24.
    const int iconHeight = list().style()->pixelMetric(QStyle::PM_SmallIconSize) * ratio;
    for (const NamedArea& icon : iconAreas()) {
        SCOPED_TRACE(icon.name);
        EXPECT_GE(icon.area.height(), iconHeight);
        // The drawn icon must fill at least three quarters of that height: 18 of 24 pixels.
        EXPECT_GE(measureIcon(shot, icon.area).box.height(), iconHeight * 3 / 4);
    }
}

TEST_P(AppearanceTest, IconsAreDrawnForThePixelsTheyHave) {
    // Below a ratio of 2 no aligned 2 by 2 block comes from a single source pixel, so the measure
    // tells nothing.
    if (ratio < 2) GTEST_SKIP() << "a doubled image shows from a scale of 2";
    for (const NamedArea& icon : iconAreas())
        EXPECT_LT(measureIcon(shot, icon.area).uniformBlockShare, 0.9) << icon.name;
}

// Each test is instantiated once per palette, with the palette's name as its suffix, such as
// "light" or "dark".
INSTANTIATE_TEST_SUITE_P(Palettes, AppearanceTest, ::testing::ValuesIn(kPalettes),
                         [](const ::testing::TestParamInfo<PaletteCase>& palette) {
                             return std::string(palette.param.name);
                         });

}  // namespace

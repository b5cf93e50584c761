// Every window and dialog in the pseudo-language en@pseudo, whose texts are 40 % longer than the
// English: no text is cut, and no two texts lie over each other, once the layout has settled.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "ProgramWindows.h"
#include "library/Translation.h"
#include "testing/TestApp.h"
#include "widgets/QtTranslations.h"

namespace {

// "MainWindow/centralWidget/QGroupBox", the names (else the classes) from the window down.
QString PathOf(const QWidget* widget) {
    QStringList names;
    for (const QWidget* at = widget; at; at = at->parentWidget())
        names.prepend(at->objectName().isEmpty() ? at->metaObject()->className()
                                                 : at->objectName());
    return names.join('/');
}

// Every window must fit on the smallest screen a desktop still has.
constexpr QSize kSmallScreen(1024, 768);

QString Shown(QString text) { return text.remove(QRegularExpression("&(?!&)")); }

// The texts that do not get the room they need: a label or button smaller than its text wants,
// a group box narrower than its title, a tab or column header narrower than its text, a window
// larger than a small screen, and texts whose widgets lie over each other.
QStringList CutTextsAsShown(QWidget& window) {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QStringList found;
    const auto shown = [&](QWidget* widget) { return widget->isVisibleTo(&window); };
    const auto complain = [&](const QWidget* widget, const QString& text, const QString& why) {
        found << PathOf(widget) + " \"" + text + "\": " + why;
    };
    const QSize least = window.minimumSizeHint();
    if (least.width() > kSmallScreen.width() || least.height() > kSmallScreen.height())
        complain(&window, window.windowTitle(),
                 QStringLiteral("needs %1×%2, more than a small screen")
                     .arg(least.width())
                     .arg(least.height()));
    QList<QWidget*> texts;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!shown(label) || label->text().isEmpty()) continue;
        texts << label;
        const bool rich =
            label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        const QSize room = label->contentsRect().size();
        if (label->wordWrap() || rich) {
            // A plain text is painted as the font lays it out in the label's room.
            const int wanted =
                rich ? label->heightForWidth(room.width())
                     : label->fontMetrics()
                           .boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                         int(label->alignment()) | Qt::TextWordWrap, label->text())
                           .height();
            if (wanted > room.height() + 1)
                complain(label, label->text(), "too low for its wrapped text");
        } else if (label->sizeHint().width() > label->width() + 1) {
            complain(label, label->text(), "too narrow");
        }
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!shown(button) || button->text().isEmpty() || qobject_cast<QToolButton*>(button))
            continue;
        texts << button;
        if (button->sizeHint().width() > button->width() + 1)
            complain(button, button->text(), "too narrow");
    }
    for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
        if (!shown(group) || group->title().isEmpty()) continue;
        const int wanted = group->fontMetrics().horizontalAdvance(Shown(group->title())) + 16;
        if (wanted > group->width()) complain(group, group->title(), "title too wide");
    }
    for (QTabBar* tabs : window.findChildren<QTabBar*>()) {
        if (!shown(tabs)) continue;
        for (int tab = 0; tab < tabs->count(); ++tab) {
            const int wanted = tabs->fontMetrics().horizontalAdvance(Shown(tabs->tabText(tab)));
            if (wanted > tabs->tabRect(tab).width() || tabs->tabRect(tab).right() > tabs->width())
                complain(tabs, tabs->tabText(tab), "tab cut");
        }
    }
    for (QHeaderView* header : window.findChildren<QHeaderView*>()) {
        if (!shown(header) || header->orientation() != Qt::Horizontal || !header->model()) continue;
        const int last = header->logicalIndex(header->count() - 1);
        for (int section = 0; section < header->count(); ++section) {
            // The last column of a stretching heading takes the room that is left.
            if (header->isSectionHidden(section) ||
                (section == last && header->stretchLastSection()))
                continue;
            const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
            const int wanted = header->fontMetrics().horizontalAdvance(text) + 8;
            if (!text.isEmpty() && wanted > header->sectionSize(section))
                complain(header, text, "column header cut");
        }
    }
    for (int a = 0; a < texts.size(); ++a)
        for (int b = a + 1; b < texts.size(); ++b) {
            QWidget* first = texts[a];
            QWidget* second = texts[b];
            if (first->parentWidget() != second->parentWidget()) continue;
            if (first->geometry().intersects(second->geometry()))
                complain(first, second->objectName() + " " + PathOf(second), "overlaps");
        }
    return found;
}

// What CutTextsAsShown finds on every page of every tab widget.
QStringList CutTexts(QWidget& window) {
    window.show();
    QStringList cut;
    ForEachPage(window, [&](const QString&) { cut << CutTextsAsShown(window); });
    cut.removeDuplicates();
    return cut;
}

TEST(CutTexts, FindsTextsWithoutRoomAndTextsOverOthers) {
    TestApp();
    QWidget cramped;
    cramped.setObjectName("cramped");
    auto* button = new QPushButton(QStringLiteral("A button with a long text"), &cramped);
    button->setObjectName("button");
    button->setGeometry(0, 0, 40, 30);
    auto* label = new QLabel(QStringLiteral("A label with a long text"), &cramped);
    label->setObjectName("label");
    label->setGeometry(10, 10, 30, 30);
    const QString found = CutTexts(cramped).join('\n');
    for (const char* expected :
         {"cramped/button \"A button with a long text\": too narrow",
          "cramped/label \"A label with a long text\": too narrow", "overlaps"})
        EXPECT_TRUE(found.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                 << found.toStdString();

    QWidget laidOut;
    auto* layout = new QVBoxLayout(&laidOut);
    layout->addWidget(new QPushButton(QStringLiteral("A button with a long text")));
    layout->addWidget(new QLabel(QStringLiteral("A label with a long text")));
    EXPECT_EQ(CutTexts(laidOut), QStringList{});
}

class PseudoLayout : public EveryWindowTest {
protected:
    static void SetUpTestSuite() {
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "C", 1);
        ::setenv("LANGUAGE", "en@pseudo", 1);
        lumo::StartTranslations();
        installTranslations(TestApp());
    }
};

TEST_F(PseudoLayout, NoTextIsCutOrCoveredInAnyWindow) {
    // The texts are translated: the pseudo-language brackets them.
    EXPECT_TRUE(MainWindow::tr("&File").startsWith('[')) << "the pseudo-language is not installed";
    forEachWindow([](const char* name, QWidget& shown) {
        EXPECT_EQ(CutTexts(shown), QStringList{}) << name;
    });
}

}  // namespace

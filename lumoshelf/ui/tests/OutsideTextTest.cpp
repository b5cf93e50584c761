// Text from outside (a server's message, an edition's title, a file's name) reaches boxes, labels
// and tool tips as it stands, never as rich text whose links would open what they name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <functional>

#include "library/LXCard.h"
#include "testing/TestApp.h"
#include "ui/PageBkProps.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

// Text from a server, an edition or the reader that would be a live link as rich text.
const QString kMarkup =
    QStringLiteral("<a href=\"file:///usr/share/applications/x.desktop\">Open</a> <b>now</b>");

// What a message box showed while it was open.
struct ShownBox {
    Qt::TextFormat format = Qt::AutoText;
    QString text;
};

ShownBox shownBox(const std::function<void()>& show) {
    ShownBox shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shown.format = box->textFormat();
        shown.text = box->text();
        box->done(0);
    });
    show();
    return shown;
}

}  // namespace

// A server's error message once reached a box as rich text, and its link opened a local file.
TEST(OutsideText, MessageBoxesShowItAsItStands) {
    TestApp();
    DialogPrompts prompts;
    bool checked = false;
    const std::function<void()> boxes[] = {
        [&] { prompts.tell({}, kMarkup, UserPrompts::Icon::Information); },
        [&] { prompts.ask({}, kMarkup); },
        [&] { prompts.askWithCheckBox({}, kMarkup, QStringLiteral("Do not ask again"), checked); },
        [&] { prompts.confirm({}, kMarkup); },
        [&] { prompts.confirmAction({}, kMarkup, QStringLiteral("Delete"), true); },
    };
    for (const auto& box : boxes) {
        const ShownBox shown = shownBox(box);
        EXPECT_EQ(shown.format, Qt::PlainText);
        EXPECT_EQ(shown.text, kMarkup);
    }
}

TEST(OutsideText, PropertiesAndToolTipsShowItAsItStands) {
    TestApp();
    CLXCard card;
    card.title = toBytes(kMarkup);
    card.author = "<i>Jane</i>";
    CLXPageBkProps page;
    page.FillFromCard(card);
    int shown = 0;
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        if (label->text() != kMarkup && label->text() != "<i>Jane</i>") continue;
        ++shown;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_EQ(shown, 2);

    QTextDocument tip;
    tip.setHtml(plainToolTip(kMarkup));
    EXPECT_EQ(tip.toPlainText(), kMarkup);
}

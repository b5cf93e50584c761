/*
 * Looks up string-table entries and decodes their bytes with toQString, so a number can be put
 * into the first printf-style placeholder of the decoded text.
 */
#include "widgets/UiStrings.h"

#include <QRegularExpression>

#include "library/StringTable.h"
#include "widgets/TextConversion.h"

namespace {

QString fillFirstPlaceholder(QString pattern, const QString& value) {
    static const QRegularExpression placeholder(QStringLiteral("%[du]"));
    const QRegularExpressionMatch match = placeholder.match(pattern);
    if (match.hasMatch()) pattern.replace(match.capturedStart(), match.capturedLength(), value);
    return pattern;
}

}  // namespace

QString uiString(unsigned id) { return toQString(LXString(id)); }

QString uiStringWithNumber(unsigned id, long long number) {
    // Only the first %d or %u is replaced, and with the signed value: "%d books" and -2 give "-2
    // books", while a second placeholder or a %ld stays as written.
    return fillFirstPlaceholder(toQString(LXString(id, static_cast<unsigned long>(number))),
                                QString::number(number));
}

QString uiMessage(unsigned id) { return toQString(MessageText(id)); }

#pragma once

#include <QString>
#include <QTranslator>

// Answers the window's tr() from the program's gettext catalogue, so that the window, the cores
// and lumoctl share one catalogue. The English text is the key; a tr() disambiguation becomes
// the entry's context (msgctxt), and a count (tr() with n) picks the plural form with ngettext.
// The class a text is in is not part of the key: the same English reads the same everywhere.
// Installed before Qt's own translations, so that those answer for Qt's own classes.
class CatalogueTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// The form of a text that goes with count in the user's language, "%n" replaced by the count
// written as the user's locale writes numbers: countText("%n title", "%n titles", 3).
QString countText(const char* singular, const char* plural, qint64 count);

/*
 * Answers Qt's tr() lookups from the gettext catalogue and writes counted texts in the user's
 * locale.
 */
#include "widgets/CatalogueTranslator.h"

#include <QLocale>

#include "library/Translation.h"

QString CatalogueTranslator::translate(const char* /*context*/, const char* sourceText,
                                       const char* disambiguation, int n) const {
    // A null or empty source gives an empty string, which Qt reads as no translation.
    if (sourceText == nullptr || *sourceText == '\0') return {};
    // Any count, zero included, picks a plural form; otherwise a disambiguation selects the
    // catalogue context.
    const char* translated = n >= 0
                                 ? lumo::TrN(sourceText, sourceText, static_cast<unsigned long>(n))
                             : disambiguation != nullptr && *disambiguation != '\0'
                                 ? lumo::TrIn(disambiguation, sourceText)
                                 : lumo::Tr(sourceText);
    // A text the catalogue does not hold is left to the next translator, then to the source.
    if (translated == sourceText) return {};
    return QString::fromUtf8(translated);
}

QString countText(const char* singular, const char* plural, qint64 count) {
    // The form is picked by magnitude, so -3 reads like 3, while %n keeps the sign.
    const auto magnitude = static_cast<unsigned long>(count < 0 ? -count : count);
    return QString::fromUtf8(lumo::TrN(singular, plural, magnitude))
        .replace(QStringLiteral("%n"), QLocale().toString(count));
}

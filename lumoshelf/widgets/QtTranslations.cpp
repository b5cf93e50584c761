#include "widgets/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "library/Translation.h"
#include "widgets/CatalogueTranslator.h"

bool installQtTranslations(QCoreApplication& application) {
    const QLocale locale(QString::fromStdString(lumo::MessagesLanguage()));
    QLocale::setDefault(locale);
    auto* translator = new QTranslator(&application);
    if (locale.language() == QLocale::English ||
        !translator->load(locale, "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void installTranslations(QCoreApplication& application) {
    // The application set the locale anew from the environment, and the C locale it finds where
    // the user's is not installed makes gettext speak English.
    lumo::StartTranslations();
    QCoreApplication::installTranslator(new CatalogueTranslator(&application));
    installQtTranslations(application);
}

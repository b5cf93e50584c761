#pragma once

class QCoreApplication;

// Loads Qt's own texts (the buttons of standard dialogs and message boxes, the context menus of
// text fields) in the language of the user's messages, from where Qt keeps its translations, and
// makes that language the default of QLocale. False when Qt has no translation for it, or when
// the user reads English.
bool installQtTranslations(QCoreApplication& application);

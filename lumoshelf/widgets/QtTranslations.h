#pragma once

class QCoreApplication;

// Loads Qt's own texts (the buttons of standard dialogs and message boxes, the context menus of
// text fields) in the language of the user's messages, from where Qt keeps its translations, and
// makes that language the default of QLocale. False when Qt has no translation for it, or when
// the user reads English.
bool installQtTranslations(QCoreApplication& application);

// Makes the program speak the user's language once its application is made: the catalogue for the
// program's own texts, then Qt's own translations, which answer first for Qt's classes.
void installTranslations(QCoreApplication& application);

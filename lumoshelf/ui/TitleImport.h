#pragma once

#include <QStringList>

class CLXLibraryDoc;
class QWidget;

struct ImportOutcome {
    int editions = 0;      // editions offered to the library
    int added = 0;         // of those, in the library afterwards
    QStringList failures;  // one message per edition that could not be read
    bool cancelled = false;
};

// What a drop or an import brings: the editions (".lx"), reader software (".lff") and markup
// files (".la", ".lh", ".ln") to add as they are, and the documents to build into editions: the
// EPUB books in the folders, and every other file named itself (what it is comes from its bytes,
// and what is no document is refused with its reason). Folders are searched depth first,
// sub-folders before their own files.
struct ImportableFiles {
    QStringList titles;
    QStringList documents;
};
ImportableFiles importableFiles(const QStringList& paths);

// Imports many files one at a time under a progress dialog that keeps the window responsive
// and can be cancelled; markups go to the cards they belong to. The library is not saved: the
// caller saves it once, when the views show the new titles.
ImportOutcome importTitles(CLXLibraryDoc& document, const QStringList& files, QWidget* parent);

// The summary shown after a batch import, empty when every edition was added.
QString importSummary(const ImportOutcome& outcome);

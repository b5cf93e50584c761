/*
 * Sorts dropped or imported paths into title files (editions, reader software and markups) and
 * documents to be built into editions, walking folders recursively. It then adds the title files
 * to the library one at a time under a cancellable progress dialog and counts the results in an
 * ImportOutcome. Markups are queued while the loop runs and applied once it ends. importSummary
 * turns the outcome into the text shown to the user.
 */
#include "ui/TitleImport.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

#include "library/LXLibraryDoc.h"
#include "library/LXMarkup.h"
#include "widgets/TextConversion.h"

namespace {

constexpr int kFailuresListed = 10;

bool isEditionOrSoftware(const QString& suffix) {
    return suffix.compare("lx", Qt::CaseInsensitive) == 0 ||
           suffix.compare("lff", Qt::CaseInsensitive) == 0;
}

bool isMarkup(const QString& suffix) {
    for (const char* kind : {"la", "lh", "ln"})
        if (suffix.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool isBook(const QString& suffix) { return suffix.compare("epub", Qt::CaseInsensitive) == 0; }

// named: the file was named itself, not found in a folder.
void collect(const QFileInfo& entry, ImportableFiles& files, bool named) {
    // Sub-folders are walked before the folder's own files, each group in name order.
    if (entry.isDir()) {
        const QDir dir(entry.absoluteFilePath());
        for (const QFileInfo& sub :
             dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            collect(sub, files, false);
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name))
            collect(file, files, false);
        return;
    }
    // Edition and markup files count as titles even when found inside a folder. Any other file
    // counts as a document only if it was named itself or has an EPUB suffix.
    if (isEditionOrSoftware(entry.suffix()) || isMarkup(entry.suffix()))
        files.titles << entry.absoluteFilePath();
    else if (named || isBook(entry.suffix()))
        files.documents << entry.absoluteFilePath();
}

}  // namespace

ImportableFiles importableFiles(const QStringList& paths) {
    ImportableFiles files;
    for (const QString& path : paths) collect(QFileInfo(path), files, true);
    return files;
}

ImportOutcome importTitles(CLXLibraryDoc& document, const QStringList& files, QWidget* parent) {
    ImportOutcome outcome;
    QProgressDialog progress(QObject::tr("Adding titles to your library..."), QObject::tr("Cancel"),
                             0, int(files.size()), parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    for (int i = 0; i < files.size(); ++i) {
        // Setting the value before each file lets the dialog process events and notice Cancel.
        // After a cancel, titles already added stay in the library.
        progress.setValue(i);
        if (progress.wasCanceled()) {
            outcome.cancelled = true;
            break;
        }
        const QString& path = files[i];
        // Markup files are never counted as editions. One that SetFromPath rejects (a non-zero
        // result) is skipped without a message.
        if (isMarkup(QFileInfo(path).suffix())) {
            CLXMarkup markup;
            if (markup.SetFromPath(toBytes(path)) == 0) document.AddPendingMarkup(markup);
            continue;
        }
        ++outcome.editions;
        // A title not added for no reason of its own was refused by the user (no reinstall).
        if (document.AddTitleFromFile(toBytes(path), false) == 1) {
            ++outcome.added;
        } else if (!document.LastAddFailure().empty()) {
            outcome.failures << toQString(document.LastAddFailure());
        }
    }
    progress.setValue(int(files.size()));
    // Runs once, after every title in the batch has been offered, and also after a cancel.
    document.ApplyPendingMarkups();
    return outcome;
}

QString importSummary(const ImportOutcome& outcome) {
    // After a cancel, added and editions count only the files reached, so a cancelled import with
    // no failures returns empty here.
    if (outcome.added == outcome.editions && outcome.failures.isEmpty()) return {};
    QString text = QObject::tr("%1 of %2 titles were added to your library.")
                       .arg(outcome.added)
                       .arg(outcome.editions);
    if (outcome.cancelled) text += ' ' + QObject::tr("The import was cancelled.");
    // At most kFailuresListed messages are listed. For example, 13 failures give ten messages and
    // then "... and 3 more."
    for (int i = 0; i < outcome.failures.size() && i < kFailuresListed; ++i)
        text += "\n\n" + outcome.failures[i];
    if (outcome.failures.size() > kFailuresListed)
        text +=
            "\n\n" + QObject::tr("... and %1 more.").arg(outcome.failures.size() - kFailuresListed);
    return text;
}

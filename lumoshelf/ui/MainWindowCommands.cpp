// The library commands of the main window: importing, deleting, markups, categories, the
// properties sheet and the search.
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QSet>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "library/LXLibraryDoc.h"
#include "library/StringIds.h"
#include "ui/CategoriseDialog.h"
#include "ui/CategoryTree.h"
#include "ui/LibListView.h"
#include "ui/MainWindow.h"
#include "ui/PageBkProps.h"
#include "ui/PreviewWindow.h"
#include "ui/SearchPanel.h"
#include "ui/TitleImport.h"
#include "ui/TitleListModel.h"
#include "widgets/CatalogueTranslator.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"
#include "widgets/UserPrompts.h"

namespace {

QStringList sortedChoices(QSet<QString> names) {
    QStringList list(names.begin(), names.end());
    list.sort(Qt::CaseInsensitive);
    return list;
}

// Which titles' files stayed in the trash after an undo, and why.
QString filesLeftText(const std::vector<FileLeftInTrash>& files) {
    QString text;
    for (const FileLeftInTrash& file : files) {
        const QString name = toQString(file.title.empty() ? file.path : file.title);
        if (!text.isEmpty()) text += "\n\n";
        text += file.error == std::errc::no_such_file_or_directory
                    ? MainWindow::tr(
                          "The file of “%1” is no longer in the trash: the trash was "
                          "emptied, or what is there under its name now is another "
                          "file. Nothing was taken out of the trash for it.")
                          .arg(name)
                    : MainWindow::tr(
                          "The file of “%1” could not come back from the trash (%2). "
                          "It is still there.")
                          .arg(name, QString::fromStdString(file.error.message()));
    }
    return text;
}

// The deletion's question names the title when there is one.
QString deletionQuestion(const std::string& title, int count, bool removeCards) {
    const QString name = toQString(title);
    if (count > 1)
        return removeCards ? countText("Delete the %n selected title and its files?",
                                       "Delete the %n selected titles and their files?", count)
                           : countText(
                                 "Delete the file of the %n selected title? The title stays in the "
                                 "library.",
                                 "Delete the files of the %n selected titles? The titles stay in "
                                 "the library.",
                                 count);
    if (name.isEmpty())
        return removeCards ? MainWindow::tr("Delete the selected title and its files?")
                           : MainWindow::tr(
                                 "Delete the file of the selected title? The title "
                                 "stays in the library.");
    return removeCards ? MainWindow::tr("Delete “%1” and its files?").arg(name)
                       : MainWindow::tr(
                             "Delete the file of “%1”? The title stays in "
                             "the library.")
                             .arg(name);
}

}  // namespace

void MainWindow::importPaths(const QStringList& paths) {
    // A single path that is a regular file is opened as one file instead of going through the
    // import. A single folder is not a file, so it falls through to importableFiles like any list
    // of paths.
    if (paths.size() == 1 && QFileInfo(paths.front()).isFile()) {
        openCommandLineFile(paths.front());
        return;
    }
    const ImportableFiles files = importableFiles(paths);
    // Titles are imported first, then the tree, the search choices and the rows are refreshed, and
    // the library is saved. The summary box appears only when importSummary returns text.
    if (!files.titles.isEmpty()) {
        const ImportOutcome outcome = importTitles(document_, files.titles, this);
        afterLibraryChange();
        list_->rebuildRows();
        document_.Save();
        if (const QString summary = importSummary(outcome); !summary.isEmpty())
            prompts_.tell(uiString(ids::kNewTitleCaption), summary, UserPrompts::Icon::Information);
    }
    // Books and other documents are built all at once, each with its own title and author, and
    // the library tells what could not be built.
    if (!files.documents.isEmpty()) {
        std::vector<std::string> documents;
        // The library takes byte strings, so each path is converted with toBytes before
        // MakeEditions gets the whole list at once.
        for (const QString& path : files.documents) documents.push_back(toBytes(path));
        document_.MakeEditions(documents);
        afterLibraryChange();
        list_->rebuildRows();
    }
}

void MainWindow::chooseTitlesToImport() {
    // A cancelled dialog returns an empty list, and then nothing is imported.
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Import Titles"), {},
        tr("Lumo eBook editions and EPUB books (*.lx *.LX *.epub *.EPUB);;EPUB books (*.epub "
           "*.EPUB);;Lumo eBook editions (*.lx *.LX);;All files (*)"));
    if (!files.isEmpty()) importPaths(files);
}

void MainWindow::chooseFolderToImport() {
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Import Folder"));
    // A cancelled dialog returns an empty string, and then nothing is imported.
    if (!folder.isEmpty()) importPaths({folder});
}

// With removeCards false only the files are deleted and the titles stay in the library; with true
// the titles go as well. The trash check runs before the question so that the question can say
// whether the files come back.
void MainWindow::deleteSelectedTitles(bool removeCards) {
    const std::vector<int> cards = list_->selectedCards();
    if (cards.empty()) return;
    const bool trash = document_.FilesHaveTrash(cards, removeCards);
    // The title is named only for a single selection. With several selected, an empty title is
    // passed and deletionQuestion words the question by count instead.
    const QString question =
        deletionQuestion(cards.size() == 1 ? document_.CardAt(cards.front()).title : std::string(),
                         int(cards.size()), removeCards) +
        "\n\n" +
        (trash ? tr("The files go to the trash; Edit ▸ Undo Delete brings them back.")
               : tr("No trash can take them on the volume where they are: they will be deleted "
                    "for good."));
    // The fourth argument is true exactly when no trash is available, that is, when the files
    // would be deleted for good.
    if (!prompts_.confirmAction(programName(), question, tr("&Delete"), !trash)) return;
    // Every selected card is marked before DeleteMarkedTitles runs, and it acts on the marked
    // titles in one pass.
    for (const int card : cards) document_.SetDeleteMarks(card, true, removeCards);
    // A library that could not be saved has said so itself.
    const int failure =
        document_.DeleteMarkedTitles(trash ? FileDisposal::Trash : FileDisposal::TrashElseForGood);
    afterLibraryChange();
    updateUndoAction();
    // Zero means success. The not-saved code is skipped here, so any other nonzero code gets the
    // generic deletion-failed box.
    if (failure != 0 && failure != int(ids::kLibraryNotSaved))
        prompts_.tell(programName(), uiMessage(ids::kDeleteTitleFailed), UserPrompts::Icon::Stop);
}

void MainWindow::undoDeletion() {
    // This guard keeps a stale menu state from undoing anything when there is nothing to undo.
    if (!document_.CanUndoDeletion()) return;
    const UndoOutcome outcome = document_.UndoLastDeletion();
    afterLibraryChange();
    updateUndoAction();
    // Two separate boxes may appear. The first counts titles that did not come back; the second
    // lists each file left in the trash with its reason.
    if (outcome.titlesNotBack > 0)
        prompts_.tell(programName(),
                      countText("%n of the deleted titles did not come back: it is in the "
                                "library again.",
                                "%n of the deleted titles did not come back: they are in the "
                                "library again.",
                                outcome.titlesNotBack),
                      UserPrompts::Icon::Information);
    if (!outcome.filesLeft.empty())
        prompts_.tell(programName(), filesLeftText(outcome.filesLeft),
                      UserPrompts::Icon::Exclamation);
}

// This is called after every delete and undo, so the menu item follows what the library can still
// undo.
void MainWindow::updateUndoAction() { actions_.undo->setEnabled(document_.CanUndoDeletion()); }

// Markups are removed from every selected card even when one of them fails. Only the first nonzero
// result is kept and shown; for results 0, 5, 7 the box shows message 5. The rows are rebuilt and
// the library is saved either way.
void MainWindow::removeSelectedMarkups() {
    const std::vector<int> cards = list_->selectedCards();
    if (cards.empty() || !prompts_.ask(programName(), uiMessage(ids::kDeleteMarkupsQuestion)))
        return;
    int failure = 0;
    for (const int card : cards)
        if (const int result = document_.RemoveMarkups(card); result != 0 && failure == 0)
            failure = result;
    list_->rebuildRows();
    document_.Save();
    if (failure != 0)
        prompts_.tell(programName(), uiMessage(unsigned(failure)), UserPrompts::Icon::Stop);
}

void MainWindow::categoriseSelected() {
    const std::vector<int> cards = list_->selectedCards();
    if (cards.empty()) return;
    // The dialog starts from the first selected card's categories. The boolean tells it that
    // several titles are selected.
    CategoriseDialog dialog(document_.Categories(), document_.CardAt(cards.front()).categories,
                            cards.size() > 1, prompts_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The chosen ids replace each card's categories outright rather than being merged. Two titles
    // with different categories both end up with exactly the dialog's choice.
    for (const int index : cards) {
        CLXCard card = document_.GetCard(index);
        card.categories = dialog.chosenIds();
        document_.SetCard(index, card);
    }
    list_->rebuildRows();
    document_.Save();
}

// A title just added can go to the reader at once, while sending works (the reader is there).
void MainWindow::offerToSend(const CLXCard& card) {
    if (!reader_.send->isEnabled()) return;
    // The card is found again by owner and address. A negative row means it has no row in the list
    // model, and then nothing is asked.
    const int row = list_->titleModel().rowOfCard(document_.FindCard(card.username, card.url));
    if (row < 0 || !prompts_.ask(programName(), uiString(ids::kSendNowQuestion))) return;
    // ClearAndSelect leaves only this title selected, so the triggered send action acts on it
    // alone.
    list_->selectionModel()->select(
        list_->titleModel().index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    reader_.send->trigger();
}

// Titles dropped on a category are filed under it too; the built-in "<All>" files nothing.
void MainWindow::fileUnderCategory(const std::vector<int>& cards, const std::string& categoryId) {
    if (categoryId == kAllCategoryId) return;
    for (const int index : cards) {
        // Indexes past the last card are skipped, so a stale drag list cannot reach beyond the
        // library.
        if (index >= document_.GetCardCount()) continue;
        CLXCard card = document_.GetCard(index);
        // A card already in the category is left unchanged, so dropping twice adds no duplicate.
        if (std::find(card.categories.begin(), card.categories.end(), categoryId) !=
            card.categories.end())
            continue;
        // Filing under a real category takes the title out of the unfiled category. For example,
        // {Unfiled} dropped on X becomes {X}. Dropping on the unfiled category itself only adds
        // it.
        if (categoryId != kUnfiledCategoryId)
            std::erase(card.categories, std::string(kUnfiledCategoryId));
        card.categories.push_back(categoryId);
        document_.SetCard(index, card);
    }
    list_->rebuildRows();
    document_.Save();
}

void MainWindow::showSelectedProperties() {
    const std::vector<int> cards = list_->selectedCards();
    // Only the first selected title's properties are shown.
    if (!cards.empty()) showTitleProperties(document_.CardAt(cards.front()), this);
}

// A preview reads the edition file as it is; the library and the file stay as they were.
void MainWindow::previewSelected() {
    const std::vector<int> cards = list_->selectedCards();
    if (cards.empty()) return;
    const CLXCard& card = document_.CardAt(cards.front());
    EditionPreview preview;
    std::string error;
    // ReadEditionPreview fills preview on success and error on failure. The error text is appended
    // to the box so the user sees why.
    if (!ReadEditionPreview(card.storedPath, preview, error)) {
        prompts_.tell(
            programName(),
            tr("“%1” cannot be previewed. %2").arg(toQString(card.title), toQString(error)),
            UserPrompts::Icon::Exclamation);
        return;
    }
    // The window is shown without exec, so the main window stays usable while it is open.
    auto* window = new PreviewWindow(toQString(card.title), std::move(preview), this);
    window->show();
}

void MainWindow::newCategory() {
    bool ok = false;
    // The name is trimmed. A cancelled dialog, or a name that is empty or only spaces, creates
    // nothing.
    const QString name =
        QInputDialog::getText(this, tr("New Category"), tr("Category name:"), QLineEdit::Normal,
                              uiString(ids::kNewCategoryName), &ok)
            .trimmed();
    if (!ok || name.isEmpty()) return;
    CLXCategory category;
    // A nonzero result from InitCategory is a message id, and it is shown through uiMessage.
    if (const int result = category.InitCategory(toBytes(name), 0, std::nullopt, false);
        result != 0) {
        prompts_.tell(programName(), uiMessage(unsigned(result)), UserPrompts::Icon::Stop);
        return;
    }
    CLXCategoryListNode* node = nullptr;
    // The category is added relative to the tree's current node. The new node is handed back
    // through node, which may stay null.
    AddUnderSelection(document_.Categories(), tree_->currentNode(), category, node);
    // The tree is reloaded before selecting, because the new id only has an item after the reload.
    tree_->reload();
    if (node) tree_->selectId(node->category.id);
    document_.Save();
}

// The keyboard's way of dragging a category onto another.
void MainWindow::moveCurrentCategory() {
    const CLXCategoryListNode* node = tree_->currentNode();
    // Fixed categories cannot be moved, and neither can a missing current node.
    if (!node || node->category.fixed) return;
    const std::string id = node->category.id;
    QStringList names;
    std::vector<std::string> ids;
    // Every tree item except the moved category is offered, indented four spaces per level of
    // depth so the hierarchy shows in a flat list. An item two levels down gets eight spaces. The
    // ids vector stays parallel to names.
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if (categoryIdOf(*it) == id) continue;
        int depth = 0;
        for (const QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent()) ++depth;
        names << QString(depth * 4, ' ') + (*it)->text(0);
        ids.push_back(categoryIdOf(*it));
    }
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(this, tr("Move Category"),
                              tr("Move \"%1\" under:").arg(toQString(node->category.DisplayName())),
                              names, 0, false, &ok);
    // The item dialog is not editable, so chosen is one of names. Its index finds the matching id.
    if (ok) tree_->moveCategory(id, ids[size_t(names.indexOf(chosen))]);
}

void MainWindow::deleteSelectedCategories() {
    const std::vector<CLXCategoryListNode*> nodes = tree_->selectedNodes();
    if (nodes.empty() || !prompts_.ask(programName(), uiMessage(ids::kDeleteCategoriesQuestion)))
        return;
    // The nodes are marked first, then the purge removes them from the library. The tree is
    // reloaded, and the search is applied again because the current category may have changed.
    MarkDeleted(nodes);
    document_.PurgeMissingCategories();
    tree_->reload();
    applySearch();
    document_.Save();
}

void MainWindow::emptyNewCategory() {
    // The new-titles category is taken off every card, and the library is saved.
    document_.RemoveCategoryFromCards(kNewCategoryId);
    document_.Save();
}

void MainWindow::applySearch() {
    // Each author, owner and keyword becomes its own filter entry, and the two checkboxes are
    // copied over. The filter always holds exactly one category: the tree's current one, or the
    // built-in all category when no item gives an id.
    const SearchFields fields = search_->fields();
    CLXFilter filter;
    for (const QString& author : fields.authors) filter.AddAuthor(toBytes(author));
    for (const QString& owner : fields.usernames) filter.AddUsername(toBytes(owner));
    for (const QString& word : fields.keywords) filter.AddKeyword(toBytes(word));
    filter.onReaderOnly = fields.onReaderOnly;
    filter.withMarkupsOnly = fields.withMarkupsOnly;
    const std::string category = categoryIdOf(tree_->currentItem());
    filter.categories.push_back(category.empty() ? std::string(kAllCategoryId) : category);
    document_.SetFilter(filter);
}

// The filter kept in the library file comes back into the search fields and the tree.
void MainWindow::showFilterInSearch() {
    // This is the reverse of applySearch. The lambda converts each stored list back to strings for
    // the search panel.
    const CLXFilter& filter = document_.Filter();
    const auto texts = [](const std::vector<std::string>& values) {
        QStringList list;
        for (const std::string& value : values) list << toQString(value);
        return list;
    };
    search_->setFields({texts(filter.authors), texts(filter.usernames), texts(filter.keywords),
                        filter.onReaderOnly, filter.withMarkupsOnly});
    // The blocker silences the tree's signals until the function returns, so selecting the stored
    // category emits nothing. Only the first stored category is used; none selects the all
    // category.
    const QSignalBlocker quietTree(tree_);
    tree_->selectId(filter.categories.empty() ? std::string(kAllCategoryId)
                                              : filter.categories.front());
}

void MainWindow::refreshSearchChoices() {
    // Empty names are dropped, and the set removes duplicates before the case-insensitive sort.
    const auto names = [](const std::vector<std::string>& values) {
        QSet<QString> set;
        for (const std::string& value : values)
            if (!value.empty()) set << toQString(value);
        return sortedChoices(set);
    };
    search_->setChoices(names(document_.DistinctAuthors()), names(document_.DistinctUsernames()));
}

// Only the tree and the search choices are refreshed here; callers rebuild the list rows
// themselves.
void MainWindow::afterLibraryChange() {
    tree_->reload();
    refreshSearchChoices();
}

void MainWindow::updateSelectionActions() {
    // The selection model may be null, and then every title action is disabled.
    const bool titles = list_->selectionModel() && list_->selectionModel()->hasSelection();
    for (QAction* action : {actions_.deleteFiles, actions_.deleteTitles, actions_.removeMarkups,
                            actions_.categorise, actions_.properties, actions_.preview})
        action->setEnabled(titles);
    actions_.deleteCategory->setEnabled(!tree_->selectedNodes().empty());
    const CLXCategoryListNode* current = tree_->currentNode();
    // Move and keep-on-reader need a current category that is not fixed. The check mark is cleared
    // when there is no current category.
    actions_.moveCategory->setEnabled(current && !current->category.fixed);
    actions_.keepOnReader->setEnabled(current && !current->category.fixed);
    actions_.keepOnReader->setChecked(current && current->category.keepOnReader);
}

void MainWindow::keepCurrentCategory(bool keep) {
    CLXCategoryListNode* current = tree_->currentNode();
    // The flag is changed directly on the tree's node, then saved. The tree is reloaded, the
    // actions are refreshed so the check mark follows, and listeners are told through the signal.
    if (!current || current->category.fixed) return;
    current->category.keepOnReader = keep;
    document_.Save();
    tree_->reload();
    updateSelectionActions();
    emit keptCategoriesChanged();
}

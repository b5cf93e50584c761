/*
 * Builds and runs the library's main window. The constructor puts the category tree and search
 * panel in a splitter beside a tab widget that holds the title list and the reader view. It then
 * creates the actions, menus, tool bar and status bar, and sizes the window from the profile.
 * Window size, state, tool bar visibility and tree width are read from and written to the "Frame
 * Settings" profile section, and closing the window writes them together with the list's layout.
 * Application messages arrive as AppMessageEvents and are dispatched by message number. Files to
 * open wait until showLibrary runs, then are posted to the prompts' queue.
 */
#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "library/LXLibraryDoc.h"
#include "library/SettingsStore.h"
#include "library/StringIds.h"
#include "ui/CategoryTree.h"
#include "ui/HelpWindows.h"
#include "ui/LibListView.h"
#include "ui/LibraryWindowUi.h"
#include "ui/ReaderView.h"
#include "ui/SearchPanel.h"
#include "ui/TitleListModel.h"
#include "widgets/ActionIcons.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"
#include "widgets/UserPrompts.h"

namespace {

// The profile section that holds every value this window reads and writes.
const std::string kFrame = "Frame Settings";
// These values are stored under "ImportMenu" to record which import the tool button repeats; the
// code only compares them with each other.
constexpr std::uint32_t kImportTitlesCommand = 32863;
constexpr std::uint32_t kImportFolderCommand = 32864;

// value starts as the fallback, so the fallback comes back whenever ReadNumber leaves it
// unchanged; for example, a profile with no "Width" gives 960 in restoreLayout.
std::uint32_t profileNumber(const CLXSettingsStore& profile, const std::string& key,
                            std::uint32_t fallback) {
    std::uint32_t value = fallback;
    profile.ReadNumber(kFrame, key, value);
    return value;
}

// The action is owned by parent, so it is deleted with the window; an empty key sequence leaves it
// without a shortcut.
QAction* makeAction(QObject* parent, const char* name, const QString& text, const QString& icon,
                    const QKeySequence& keys, const QString& tip) {
    auto* action = new QAction(actionIcon(icon), text, parent);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(keys);
    action->setStatusTip(tip);
    return action;
}

// Keeps only URLs that are local files, so a drag of web links yields an empty list, which the
// drag handlers refuse.
QStringList localFiles(const QMimeData* mime) {
    QStringList paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

}  // namespace

// The child widgets are created without a parent and are adopted when they are added to the
// layout, the tabs and the splitter. list_ gets this window as its count receiver, so each
// rebuild's WM_APP_TITLE_COUNT reaches event().
MainWindow::MainWindow(CLXLibraryDoc& document, CLXSettingsStore& profile, UserPrompts& prompts,
                       LibraryWindowUi& documentUi, QWidget* parent)
    : QMainWindow(parent),
      document_(document),
      profile_(profile),
      prompts_(prompts),
      documentUi_(documentUi),
      tree_(new CategoryTree(document.Categories())),
      search_(new SearchPanel),
      list_(new CLibListView(document, profile, this)),
      readerView_(new ReaderView),
      tabs_(new QTabWidget),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      messageTarget_(std::make_shared<AppMessageTarget>(this)) {
    setWindowTitle(programName());
    tree_->setObjectName("categoryTree");
    search_->setObjectName("searchPanel");
    setWindowIcon(programIcon());
    setAcceptDrops(true);
    // From here on the document UI rebuilds this list on its hints and calls offerToSend for each
    // title added or recopied; the destructor undoes both.
    documentUi_.setListView(list_);
    documentUi_.setTitleReported([this](const CLXCard& card) { offerToSend(card); });

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(4, 4, 0, 4);
    sideLayout->addWidget(tree_, 1);
    sideLayout->addWidget(search_);
    // The reader's titles are not cards: they get a tab of their own beside the library's list,
    // with their own columns, search and commands, rather than a node of the category tree,
    // whose categories and commands are the library's.
    tabs_->setObjectName("views");
    tabs_->setAccessibleName(tr("Library and reader"));
    tabs_->setDocumentMode(true);
    tabs_->addTab(list_, tr("Li&brary"));
    tabs_->addTab(readerView_, tr("Rea&der"));
    splitter_->addWidget(side);
    splitter_->addWidget(tabs_);
    // Only the tab side grows when the window is resized; the tree pane keeps its width.
    splitter_->setStretchFactor(1, 1);
    setCentralWidget(splitter_);

    // The reader and online actions must exist before createMenus and createToolBar place them.
    // restoreLayout runs after the splitter holds both panes, so setSizes applies to them.
    reader_ = createReaderActions(this);
    online_ = createOnlineActions(this);
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    restoreLayout();

    // A change of category in the tree and a change in the search panel both re-run applySearch.
    connect(tree_, &CategoryTree::currentCategoryChanged, this, &MainWindow::applySearch);
    // A drag-move of categories is saved to the document at once.
    connect(tree_, &CategoryTree::categoriesMoved, this, [this] { document_.Save(); });
    // code is the refusal's message number, turned into text by uiMessage.
    connect(tree_, &CategoryTree::moveRefused, this, [this](int code) {
        prompts_.tell(programName(), uiMessage(unsigned(code)), UserPrompts::Icon::Stop);
    });
    connect(tree_, &CategoryTree::titlesDropped, this, &MainWindow::fileUnderCategory);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &MainWindow::updateSelectionActions);
    connect(tree_, &CategoryTree::currentCategoryChanged, this,
            &MainWindow::updateSelectionActions);
    connect(search_, &SearchPanel::changed, this, &MainWindow::applySearch);
    // The Find action belongs to the window, not to a menu, so its standard shortcut works
    // anywhere in the window; it focuses the keyword field and selects its text, so typing
    // replaces it.
    auto* findAction = new QAction(tr("Find"), this);
    findAction->setShortcut(QKeySequence::Find);
    connect(findAction, &QAction::triggered, this, [this] {
        search_->keywordEdit()->setFocus();
        search_->keywordEdit()->selectAll();
    });
    addAction(findAction);
    connect(list_, &CLibListView::filesDropped, this, &MainWindow::importPaths);
    connect(list_, &QTreeView::activated, this, &MainWindow::showSelectedProperties);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::updateSelectionActions);
    // A model reset is watched as well, since the list's rebuild replaces every row.
    connect(&list_->titleModel(), &QAbstractItemModel::modelReset, this,
            &MainWindow::updateSelectionActions);
    // Sets the actions' enabled state before any selection exists.
    updateSelectionActions();
    updateUndoAction();
}

MainWindow::~MainWindow() {
    // Other parts may hold copies of the shared message target after this window is gone, so it is
    // detached first. The document UI's callback and list pointer are cleared because they point
    // into this window.
    messageTarget_->detach();
    documentUi_.setTitleReported({});
    documentUi_.setListView(nullptr);
}

void MainWindow::createActions() {
    // Each action is parented to the window; the triggered handlers are connected after all of
    // them exist.
    actions_.importTitles =
        makeAction(this, "importTitles", tr("&Import Titles..."), "document-open",
                   QKeySequence::Open, tr("Add edition files and EPUB books to the library"));
    actions_.importFolder =
        makeAction(this, "importFolder", tr("Import &Folder..."), "folder-open",
                   QKeySequence(tr("Ctrl+Shift+O")),
                   tr("Add every edition and EPUB book in a folder and its sub-folders to the "
                      "library"));
    actions_.deleteFiles =
        makeAction(this, "deleteFiles", tr("Delete Title &Files"), "edit-clear",
                   QKeySequence::Delete, tr("Delete the edition files, keep the titles' cards"));
    actions_.deleteTitles = makeAction(
        this, "deleteTitles", tr("&Delete Titles"), "edit-delete", QKeySequence(tr("Shift+Del")),
        tr("Delete the edition files and remove the titles from the library"));
    actions_.removeMarkups =
        makeAction(this, "removeMarkups", tr("Remove &Markups"), "edit-clear-all", {},
                   tr("Delete the markups kept for the selected titles"));
    actions_.categorise =
        makeAction(this, "categorise", tr("&Categorise..."), "tag", QKeySequence(tr("Ctrl+K")),
                   tr("File the selected titles under categories"));
    actions_.properties =
        makeAction(this, "properties", tr("&Properties"), "document-properties",
                   QKeySequence(tr("Alt+Return")), tr("Show the details of the selected title"));
    actions_.preview =
        makeAction(this, "preview", tr("Pre&view"), "document-preview", QKeySequence(tr("Ctrl+P")),
                   tr("Show the pages of the selected title as the reader gets them"));
    actions_.newCategory =
        makeAction(this, "newCategory", tr("&New Category..."), "folder-new",
                   QKeySequence(tr("Ctrl+N")), tr("Add a category under the selected one"));
    actions_.moveCategory = makeAction(this, "moveCategory", tr("&Move Category To..."), "go-jump",
                                       {}, tr("Move the selected category under another one"));
    actions_.deleteCategory = makeAction(this, "deleteCategory", tr("De&lete Categories"),
                                         "edit-delete", {}, tr("Delete the selected categories"));
    actions_.emptyNew =
        makeAction(this, "emptyNew", tr("&Empty \"%1\"").arg(uiString(ids::kNewCategory)),
                   "edit-clear", {}, tr("Take every title out of the new titles category"));
    actions_.keepOnReader = makeAction(
        this, "keepOnReader", tr("&Keep on the Reader"), "go-down", {},
        tr("Send the titles of this category that the reader lacks, on every connection"));
    // Checkable, so triggered carries the new checked state into keepCurrentCategory(bool).
    actions_.keepOnReader->setCheckable(true);
    actions_.undo =
        makeAction(this, "undo", tr("&Undo Delete"), "edit-undo", QKeySequence::Undo,
                   tr("Take the last deletion back: the titles return, their files come back "
                      "from the trash"));

    connect(actions_.importTitles, &QAction::triggered, this, &MainWindow::chooseTitlesToImport);
    connect(actions_.importFolder, &QAction::triggered, this, &MainWindow::chooseFolderToImport);
    // Delete Files passes false and keeps the cards; Delete Titles passes true and removes the
    // cards as well.
    connect(actions_.deleteFiles, &QAction::triggered, this,
            [this] { deleteSelectedTitles(false); });
    connect(actions_.deleteTitles, &QAction::triggered, this,
            [this] { deleteSelectedTitles(true); });
    connect(actions_.removeMarkups, &QAction::triggered, this, &MainWindow::removeSelectedMarkups);
    connect(actions_.categorise, &QAction::triggered, this, &MainWindow::categoriseSelected);
    connect(actions_.properties, &QAction::triggered, this, &MainWindow::showSelectedProperties);
    connect(actions_.preview, &QAction::triggered, this, &MainWindow::previewSelected);
    connect(actions_.newCategory, &QAction::triggered, this, &MainWindow::newCategory);
    connect(actions_.moveCategory, &QAction::triggered, this, &MainWindow::moveCurrentCategory);
    connect(actions_.deleteCategory, &QAction::triggered, this,
            &MainWindow::deleteSelectedCategories);
    connect(actions_.emptyNew, &QAction::triggered, this, &MainWindow::emptyNewCategory);
    connect(actions_.keepOnReader, &QAction::triggered, this, &MainWindow::keepCurrentCategory);
    connect(actions_.undo, &QAction::triggered, this, &MainWindow::undoDeletion);
}

void MainWindow::createMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(actions_.importTitles);
    file->addAction(actions_.importFolder);
    file->addAction(online_.addFromAddress);
    file->addSeparator();
    // Exit closes the window, which runs closeEvent and so saves the settings.
    file->addAction(actionIcon("application-exit"), tr("E&xit"), QKeySequence::Quit, this,
                    &QWidget::close);

    QMenu* editMenu = menuBar()->addMenu(tr("&Edit"));
    editMenu->addAction(actions_.undo);
    editMenu->addSeparator();
    // Only created here; whoever holds the settings connects it through preferencesAction().
    preferences_ = editMenu->addAction(actionIcon("preferences-desktop"), tr("&Preferences..."));
    preferences_->setShortcut(QKeySequence::Preferences);
    // These menu roles let Qt move the actions into the application menu on macOS.
    preferences_->setMenuRole(QAction::PreferencesRole);
    preferences_->setStatusTip(tr("Change where the library and its folders are, and more"));

    QMenu* view = menuBar()->addMenu(tr("&View"));
    // The list view fills this submenu with its own sort actions.
    list_->addSortActions(*view->addMenu(tr("&Sort Titles")));

    QMenu* title = menuBar()->addMenu(tr("&Title"));
    for (QAction* action :
         {actions_.properties, actions_.preview, actions_.categorise, actions_.removeMarkups})
        title->addAction(action);
    title->addAction(online_.uploadTitles);
    title->addSeparator();
    title->addAction(actions_.deleteFiles);
    title->addAction(actions_.deleteTitles);

    QMenu* categories = menuBar()->addMenu(tr("&Categories"));
    categories->addAction(actions_.newCategory);
    categories->addAction(actions_.moveCategory);
    categories->addAction(actions_.deleteCategory);
    categories->addSeparator();
    categories->addAction(actions_.emptyNew);
    categories->addAction(actions_.keepOnReader);

    QMenu* readerMenu = menuBar()->addMenu(tr("&Reader"));
    readerMenu->addAction(reader_.send);
    readerMenu->addAction(reader_.readTitles);
    readerMenu->addSeparator();
    readerMenu->addAction(reader_.readerSettings);
    readerMenu->addAction(reader_.serialPort);
    readerMenu->addAction(online_.softwareUpdate);
    readerMenu->addSeparator();
    readerMenu->addAction(reader_.keepCategories);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    QAction* handbook = help->addAction(actionIcon("help-contents"), tr("&Handbook"), this,
                                        &MainWindow::showHandbook);
    handbook->setObjectName("handbook");
    handbook->setShortcut(QKeySequence::HelpContents);
    handbook->setStatusTip(tr("Show the user's handbook"));
    help->addSeparator();
    QAction* about = help->addAction(actionIcon("help-about"), tr("&About lumoshelf"), this,
                                     [this] { showAbout(this); });
    about->setObjectName("about");
    about->setMenuRole(QAction::AboutRole);
    QAction* aboutQt = help->addAction(tr("About &Qt"), qApp, &QApplication::aboutQt);
    aboutQt->setObjectName("aboutQt");
    aboutQt->setMenuRole(QAction::AboutQtRole);

    // ActionsContextMenu shows a widget's actions as its right-click menu, so the same QAction
    // objects, with the same enabled state, appear there as in the menus.
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    list_->addActions({actions_.properties, actions_.preview, actions_.categorise, reader_.send,
                       actions_.removeMarkups, actions_.deleteFiles, actions_.deleteTitles});
    tree_->setContextMenuPolicy(Qt::ActionsContextMenu);
    tree_->addActions({actions_.newCategory, actions_.moveCategory, actions_.deleteCategory,
                       actions_.emptyNew, actions_.keepOnReader});
}

// The import button repeats the import command chosen last ("ImportMenu" in the profile).
void MainWindow::createToolBar() {
    QToolBar* bar = addToolBar(tr("Main"));
    bar->setObjectName("MainTB");
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    importButton_ = new QToolButton(bar);
    importButton_->setObjectName("ImportButton");
    auto* importMenu = new QMenu(importButton_);
    importMenu->addAction(actions_.importTitles);
    importMenu->addAction(actions_.importFolder);
    importButton_->setMenu(importMenu);
    importButton_->setPopupMode(QToolButton::MenuButtonPopup);
    importButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A missing value falls back to the titles command, so only a stored folder command starts the
    // button on Import Folder.
    const bool folderLast =
        profileNumber(profile_, "ImportMenu", kImportTitlesCommand) == kImportFolderCommand;
    importButton_->setDefaultAction(folderLast ? actions_.importFolder : actions_.importTitles);
    // Picking from the drop-down makes that action the button's default and records the choice at
    // once, not only when the window closes.
    connect(importMenu, &QMenu::triggered, this, [this](QAction* chosen) {
        importButton_->setDefaultAction(chosen);
        // WriteNumber takes the value first and then the section and key, the reverse of
        // ReadNumber's order.
        profile_.WriteNumber(
            chosen == actions_.importFolder ? kImportFolderCommand : kImportTitlesCommand, kFrame,
            "ImportMenu");
    });
    bar->addWidget(importButton_);
    bar->addAction(actions_.properties);
    bar->addAction(actions_.categorise);
    bar->addAction(actions_.deleteTitles);
    bar->addSeparator();
    bar->addAction(reader_.send);
    bar->addAction(reader_.readTitles);
    bar->addAction(reader_.readerSettings);
    // The bar is shown unless the profile holds 0 under "MainTB"; writeFrameSettings stores 1 or 0
    // there.
    bar->setVisible(profileNumber(profile_, "MainTB", 1) != 0);
}

void MainWindow::createStatusBar() {
    readerPane_ = new QLabel(tr("Reader not connected"), this);
    titlesPane_ = new QLabel(uiStringWithNumber(ids::kTitleCount, 0), this);
    titlesPane_->setObjectName("titleCountPane");
    flashPane_ = new QLabel(this);
    flashPane_->setObjectName("flashPane");
    flashPane_->hide();
    // The panes are added from left to right as reader, flash and titles. The flash pane stays
    // hidden until someone shows it through flashPane().
    for (QLabel* pane : {readerPane_, flashPane_, titlesPane_}) {
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setTextFormat(Qt::PlainText);  // the reader pane names the reader
        statusBar()->addPermanentWidget(pane);
    }
}

// The saved size is clamped to at least 320 by 240, and the list pane gets at least 200 pixels.
// For example, with Width 300 and TV Width 220, resize uses a width of 320 and the splitter gets
// 220 and max(80, 200) = 200.
void MainWindow::restoreLayout() {
    const int width = int(profileNumber(profile_, "Width", 960));
    const int height = int(profileNumber(profile_, "Height", 600));
    resize(std::max(width, 320), std::max(height, 240));
    const int treeWidth = int(profileNumber(profile_, "TV Width", 220));
    splitter_->setSizes({treeWidth, std::max(width - treeWidth, 200)});
}

void MainWindow::writeFrameSettings() {
    // Stores 1 for minimised, 2 for maximised and 0 otherwise, the values that showFromProfile
    // switches on.
    const std::uint32_t state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    profile_.WriteNumber(state, kFrame, "Window State");
    // normalGeometry keeps the restored size while the window is maximised or minimised, so that
    // is the size saved; the current size is used only when it is invalid.
    const QSize size = normalGeometry().size().isValid() ? normalGeometry().size() : this->size();
    profile_.WriteNumber(std::uint32_t(size.width()), kFrame, "Width");
    profile_.WriteNumber(std::uint32_t(size.height()), kFrame, "Height");
    // The tool bar is found by the object name that createToolBar gave it.
    const QToolBar* bar = findChild<QToolBar*>("MainTB");
    profile_.WriteNumber(bar && !bar->isHidden() ? 1 : 0, kFrame, "MainTB");
    // The tree pane's width; value(0) yields 0 instead of failing if the splitter reports no
    // sizes.
    profile_.WriteNumber(std::uint32_t(splitter_->sizes().value(0)), kFrame, "TV Width");
}

void MainWindow::showFromProfile() {
    // Any value other than 1 or 2, including a missing one, shows the window normally.
    switch (profileNumber(profile_, "Window State", 0)) {
        case 1:
            showMinimized();
            break;
        case 2:
            showMaximized();
            break;
        default:
            show();
            break;
    }
}

void MainWindow::showReaderView() { tabs_->setCurrentWidget(readerView_); }

void MainWindow::bringToFront() {
    // showNormal first restores a minimised window, since raising it alone would leave it
    // minimised.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::setAppMessageHandler(unsigned message,
                                      std::function<void(const AppMessageEvent&)> handler) {
    // One handler per message number; setting another one replaces it.
    handlers_[message] = std::move(handler);
}

bool MainWindow::event(QEvent* event) {
    const auto* message = dynamic_cast<const AppMessageEvent*>(event);
    // Only AppMessageEvents are handled here; every other event goes to QMainWindow.
    if (!message) return QMainWindow::event(event);
    if (message->message() == WM_APP_TITLE_COUNT) {
        // The count is the message's wParam, shown in the titles pane.
        titlesPane_->setText(uiStringWithNumber(ids::kTitleCount, message->wParam()));
        return true;
    }
    const auto handler = handlers_.find(message->message());
    // An application message with no handler is still reported as handled, so it is dropped
    // without a trace.
    if (handler != handlers_.end()) handler->second(*message);
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Settings are written while the window still has its closing geometry; the close is never
    // refused.
    writeFrameSettings();
    list_->writeLayoutSettings();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting only drags that carry at least one local file makes every other drag show as
    // refused.
    if (!localFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    importPaths(paths);
}

void MainWindow::showLibrary() {
    libraryShown_ = true;
    // A read-only document, or one with no backing file, is marked in the window title.
    if (document_.IsReadOnly() || !document_.IsBacked())
        setWindowTitle(tr("%1 (read-only)").arg(programName()));
    tree_->reload();
    refreshSearchChoices();
    showFilterInSearch();
    // The rows are rebuilt last, once the tree and search panel show the library's categories and
    // filter.
    list_->rebuildRows();
    // std::exchange empties waitingFiles_ before the loop, and libraryShown_ is already true, so
    // each file now goes to the prompts' queue instead of back into the list.
    for (WaitingFile& file : std::exchange(waitingFiles_, {})) openFileWhenFree(std::move(file));
}

// One handbook window, brought to the front when it is open already.
void MainWindow::showHandbook() {
    if (handbookWindow_) {
        handbookWindow_->raise();
        handbookWindow_->activateWindow();
        return;
    }
    // An unset path and a path that is not an existing file get different messages; only the
    // second names the path.
    if (handbook_.isEmpty() || !QFileInfo(handbook_).isFile()) {
        prompts_.tell(programName(),
                      handbook_.isEmpty()
                          ? tr("The handbook is not installed: its file is missing.")
                          : tr("The handbook is not installed: %1 is missing.").arg(handbook_),
                      UserPrompts::Icon::Exclamation);
        return;
    }
    // handbookWindow_ is a QPointer, so it reads null once that window is deleted, and the next
    // call then creates a new one.
    handbookWindow_ = new HandbookWindow(handbook_, this);
    handbookWindow_->show();
}

void MainWindow::openCommandLineFile(const QString& path, FileAfterwards afterwards) {
    openFileWhenFree({path, afterwards, {}});
}

void MainWindow::openDocument(const QString& path, std::function<void()> afterBuildFailure) {
    openFileWhenFree({path, FileAfterwards::Keep, std::move(afterBuildFailure)});
}

// Opening a file while a dialog is open would put the file's own questions over the dialog, or
// change the library under it; so the file waits in the queue of what the window does by itself.
void MainWindow::openFileWhenFree(WaitingFile file) {
    // Before showLibrary the file is only stored; showLibrary replays the stored files in order.
    if (!libraryShown_) {
        waitingFiles_.push_back(std::move(file));
        return;
    }
    // The task holds a QPointer to the window and a copy of the file. If the window is gone when
    // the queue runs it, only the removal below still happens.
    prompts_.queue().post(this, [self = QPointer(this), file] {
        if (self) {
            self->document_.OpenCommandLineFile(toBytes(file.path), true);
            self->afterLibraryChange();
            // The callback runs only when the build just attempted failed. It is deferred with a
            // zero-delay timer tied to self, so it runs after this task returns.
            if (file.afterBuildFailure && self->document_.LastBuildFailed())
                QTimer::singleShot(0, self, file.afterBuildFailure);
        }
        if (file.afterwards == FileAfterwards::Remove) {
            std::error_code ignored;
            // Errors go into ignored, so a file that is already gone or cannot be removed does not
            // throw.
            std::filesystem::remove(toBytes(file.path), ignored);
        }
    });
}

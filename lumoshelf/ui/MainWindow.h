#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ui/ReaderActions.h"

class AppMessageEvent;
class AppMessageTarget;
class CLXCard;
class CLXLibraryDoc;
class CLXSettingsStore;
class CLibListView;
class CategoryTree;
class HandbookWindow;
class LibraryWindowUi;
class QLabel;
class QSplitter;
class QTabWidget;
class ReaderView;
class QToolButton;
class SearchPanel;
class UserPrompts;

// The library actions of the menus, the tool bar and the list's context menu.
struct LibraryActions {
    QAction* importTitles = nullptr;
    QAction* importFolder = nullptr;
    QAction* deleteFiles = nullptr;
    QAction* deleteTitles = nullptr;
    QAction* removeMarkups = nullptr;
    QAction* categorise = nullptr;
    QAction* properties = nullptr;
    QAction* preview = nullptr;
    QAction* newCategory = nullptr;
    QAction* moveCategory = nullptr;
    QAction* deleteCategory = nullptr;
    QAction* emptyNew = nullptr;
    QAction* keepOnReader = nullptr;  // the current category's mark, on or off
    QAction* undo = nullptr;
};

// The main window: the category tree and search panel beside the title list and, in a tab beside
// it, the Reader view; the menus and tool bar that reach every library command, and the status
// bar with the reader's state, its free flash and the number of titles shown.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(CLXLibraryDoc& document, CLXSettingsStore& profile, UserPrompts& prompts,
               LibraryWindowUi& documentUi, QWidget* parent = nullptr);
    ~MainWindow() override;

    CLibListView& listView() const { return *list_; }
    ReaderView& readerView() const { return *readerView_; }
    // Shows the Reader view's tab.
    void showReaderView();
    const ReaderActions& readerActions() const { return reader_; }
    const OnlineActions& onlineActions() const { return online_; }
    // The user's handbook that Help ▸ Handbook shows.
    void setHandbook(const QString& path) { handbook_ = path; }
    // Edit ▸ Preferences; the session, which holds the settings, opens the dialog.
    QAction* preferencesAction() const { return preferences_; }
    QLabel& readerStatePane() const { return *readerPane_; }
    QLabel& flashPane() const { return *flashPane_; }

    // Handlers for application messages posted to this window (WM_APP_...), for the parts that
    // post them; WM_APP_TITLE_COUNT is handled here.
    void setAppMessageHandler(unsigned message,
                              std::function<void(const AppMessageEvent&)> handler);
    // Where other threads post their messages to this window.
    std::shared_ptr<AppMessageTarget> messageTarget() const { return messageTarget_; }

    // After the document is open: shows its categories, filter and titles.
    void showLibrary();
    // Shows the window as the profile last saw it (normal, minimised or maximised).
    void showFromProfile();
    void bringToFront();

    // What becomes of a file once it has been taken into the library.
    enum class FileAfterwards { Keep, Remove };
    // A file from the command line, from a second start or from the server; it waits while the
    // library is not shown yet or a box or dialog is open, and is opened when the window is free.
    // A file the program made only to take it in (the server's title) is removed afterwards.
    void openCommandLineFile(const QString& path, FileAfterwards afterwards = FileAfterwards::Keep);
    // The same for a document the user asked for; afterBuildFailure runs once the user was told
    // that it could not be built into a title.
    void openDocument(const QString& path, std::function<void()> afterBuildFailure);
    // Files and folders dropped on the window or chosen in the import dialogs.
    void importPaths(const QStringList& paths);

signals:
    // A category was marked or unmarked "Keep on the Reader".
    void keptCategoriesChanged();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void restoreLayout();
    void writeFrameSettings();
    void updateSelectionActions();

    void chooseTitlesToImport();
    void chooseFolderToImport();
    void deleteSelectedTitles(bool removeCards);
    void undoDeletion();
    void updateUndoAction();
    void removeSelectedMarkups();
    void categoriseSelected();
    void offerToSend(const CLXCard& card);
    void fileUnderCategory(const std::vector<int>& cards, const std::string& categoryId);
    void showSelectedProperties();
    void previewSelected();
    void newCategory();
    void moveCurrentCategory();
    void deleteSelectedCategories();
    void emptyNewCategory();
    void keepCurrentCategory(bool keep);
    void applySearch();
    void showFilterInSearch();
    void refreshSearchChoices();
    void afterLibraryChange();
    struct WaitingFile {
        QString path;
        FileAfterwards afterwards = FileAfterwards::Keep;
        std::function<void()> afterBuildFailure;
    };
    void openFileWhenFree(WaitingFile file);
    void showHandbook();

    CLXLibraryDoc& document_;
    CLXSettingsStore& profile_;
    UserPrompts& prompts_;
    LibraryWindowUi& documentUi_;
    CategoryTree* tree_;
    SearchPanel* search_;
    CLibListView* list_;
    ReaderView* readerView_;
    QTabWidget* tabs_;
    QSplitter* splitter_;
    QToolButton* importButton_ = nullptr;
    QLabel* readerPane_ = nullptr;
    QLabel* titlesPane_ = nullptr;
    QLabel* flashPane_ = nullptr;
    LibraryActions actions_;
    QAction* preferences_ = nullptr;
    ReaderActions reader_;
    OnlineActions online_;
    std::map<unsigned, std::function<void(const AppMessageEvent&)>> handlers_;
    std::shared_ptr<AppMessageTarget> messageTarget_;
    bool libraryShown_ = false;
    std::vector<WaitingFile> waitingFiles_;  // until the library is shown
    QString handbook_;
    QPointer<HandbookWindow> handbookWindow_;
};

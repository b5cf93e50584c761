#pragma once

#include <QDialog>
#include <string>
#include <thread>

class CLXTransferWorker;

// "Uploading Title Information": fetches the reader's title list into path while it is shown,
// on the link's connection of that number and no other. It ends with 0 on success and 1073
// when the list could not be fetched.
class TitleListFetchDlg : public QDialog {
    Q_OBJECT
public:
    TitleListFetchDlg(QWidget* parent, CLXTransferWorker& worker, std::string path,
                      unsigned connection);
    ~TitleListFetchDlg() override;

protected:
    void reject() override {}

private:
    void StartFetch();

    CLXTransferWorker& worker_;
    std::string path_;
    unsigned connection_;
    std::thread fetch_;
};

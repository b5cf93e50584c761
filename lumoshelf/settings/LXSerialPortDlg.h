#pragma once

#include <QDialog>
#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "settings/PortSearch.h"
#include "settings/SerialPortChoice.h"
#include "settings/SerialPortList.h"

class CLXSettingsStore;
class CLXTransferWorker;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class UserPrompts;

// What the serial port dialog needs of the transfer worker.
class CLXSerialPortLink : public lumo::CLXPortSearchLink {
public:
    virtual int SetFirmwareMode(int on) = 0;
};

// The transfer worker as the dialog sees it.
class TransferWorkerPortLink : public CLXSerialPortLink {
public:
    explicit TransferWorkerPortLink(CLXTransferWorker& worker) : worker_(worker) {}
    int Disconnect() override;
    int Connect(const char* portName, int speedMask) override;
    int GetEbConnectState() override;
    int SetFirmwareMode(int on) override;

private:
    CLXTransferWorker& worker_;
};

// The "Settings" dialog: which serial port the reader is on, a slower speed, a shared port, and
// the search for the reader over COM1 to COM6 and the serial ports found on the machine. The worker
// stays in firmware mode while the dialog is open, so that the connections it makes do not start
// reading the reader's titles.
class CLXSerialPortDlg : public QDialog, public lumo::CLXPortSearchView {
    Q_OBJECT
public:
    // settings: the worker's; prompts show the search's summary and a failed connection;
    // machinePorts: the serial ports found on the machine (lumo::ListSerialPorts()), offered
    // beside COM1 to COM6 as far as those do not stand for them.
    CLXSerialPortDlg(
        QWidget* parent, CLXSettingsStore& settings, CLXSerialPortLink& link, UserPrompts& prompts,
        const std::vector<lumo::DetectedPort>& machinePorts,
        std::chrono::milliseconds attemptLimit = lumo::CLXPortSearch::kDefaultAttemptLimit);
    ~CLXSerialPortDlg() override;

    void OnLocate();
    bool IsSearchRunning() const { return m_searchRunning; }
    // What "&Advanced..." opens (the server's setup); the button is off without it.
    void SetAdvancedSetup(std::function<void(QWidget* parent)> open);

public slots:
    void accept() override;
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowMessage(const QString& caption, const QString& text);
    void Build();
    // The radio button of a searched port: COM1 to COM6, then the machine's ports.
    QRadioButton* SearchedChoice(int port) const;
    QString SearchedName(int port) const;
    void LoadChoices();
    lumo::SerialPortChoice CurrentChoice() const;
    void SetSearchControlsEnabled(bool enabled);
    void OnSearchDone(int outcome, int foundPort);
    bool SearchThreadBusy() const { return m_searchRunning || m_awaitingDone; }

    void SetStatusLine(int port, const std::string& text) override;
    void SetMessageLine(const std::string& text) override;
    void SearchDone(lumo::PortSearchOutcome outcome, int foundPort) override;

    CLXSettingsStore& m_settings;
    CLXSerialPortLink& m_link;
    UserPrompts& m_prompts;
    lumo::SerialPortChoice m_loaded;
    bool m_searchRan = false;
    bool m_searchRunning = false;
    bool m_awaitingDone = false;
    QString m_locateCaption;

    std::vector<lumo::DetectedPort> m_machinePorts;
    std::array<QRadioButton*, lumo::kPortNames.size()> m_choices{};
    std::vector<QRadioButton*> m_machineChoices;
    std::vector<QLabel*> m_statusLines;  // the named ports', then the machine's
    QLineEdit* m_portNumber = nullptr;
    QCheckBox* m_slowerSpeed = nullptr;
    QCheckBox* m_sharedPort = nullptr;
    QLabel* m_messageLine = nullptr;
    QPushButton* m_locate = nullptr;
    QPushButton* m_advanced = nullptr;
    std::function<void(QWidget*)> m_openAdvanced;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;

    std::unique_ptr<lumo::CLXPortSearch> m_search;
};

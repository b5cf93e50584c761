/*
 * A dialog for choosing the serial port the Lumo eBook uses and for finding it with a background
 * search. It lists the named ports, resolved through the settings, followed by the machine's
 * detected ports, each with a status line. A CLXPortSearch owned by the dialog probes the ports on
 * its own thread. That thread reports back through SetStatusLine and SetMessageLine, which queue
 * their work onto the dialog's thread, and through SearchDone, which posts a message that event()
 * handles. Firmware mode is set on at construction and off on both OK and Cancel. While the search
 * thread is busy, OK, Cancel, Esc and the close box are refused. TransferWorkerPortLink forwards
 * the link calls to the transfer worker.
 */
#include "settings/LXSerialPortDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "library/SerialPortAccess.h"
#include "library/SerialPortName.h"
#include "library/SettingsStore.h"
#include "transfers/TransferWorker.h"
#include "widgets/AppMessageEvent.h"
#include "widgets/AppMessages.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

// A Connect result equal to the already-connected status counts as success in accept.
constexpr int kStateConnected = EB_ERR_STATUS_CONNECTED;

// Returns one resolved device name per named port, in kPortNames order.
std::vector<std::string> NamedDevices(const CLXSettingsStore& settings) {
    std::vector<std::string> devices;
    for (int i = 0; i < lumo::kSearchedPortCount; ++i)
        devices.push_back(ResolveSerialPortName(lumo::kPortNames[i], settings));
    return devices;
}

// The default branch covers any outcome other than the three named ones and shows the
// no-serial-ports text.
QString SummaryText(int outcome, const QString& portName) {
    switch (outcome) {
        case lumo::kReaderFound:
            return CLXSerialPortDlg::tr("Your Lumo eBook was found on %1. Click 'OK' to select")
                .arg(portName);
        case lumo::kReaderNotFound:
            return CLXSerialPortDlg::tr(
                "One or more serial ports are currently not in use.  You should either plug your "
                "Lumo eBook into an available port or, if you think your Lumo eBook is already "
                "plugged in, verify that your Lumo eBook is turned on.");
        case lumo::kAllPortsInUse:
            return CLXSerialPortDlg::tr(
                "All your serial ports are in use.  Please make sure your Lumo eBook is plugged "
                "into a serial port and close any program which may be communicating with that "
                "port.");
        default:
            return CLXSerialPortDlg::tr(
                "Your computer appears to have no serial ports.  Without a serial port you can "
                "not communicate with your Lumo eBook.");
    }
}

}  // namespace

int TransferWorkerPortLink::Disconnect() { return worker_.Disconnect(); }

int TransferWorkerPortLink::Connect(const char* portName, int speedMask) {
    // The int speed mask is cast to the worker's BAUD_BITS_MASK type.
    return worker_.Connect(portName, static_cast<BAUD_BITS_MASK>(speedMask));
}

int TransferWorkerPortLink::GetEbConnectState() { return worker_.GetEbConnectState(); }

int TransferWorkerPortLink::SetFirmwareMode(int on) { return worker_.SetFirmwareMode(on); }

CLXSerialPortDlg::CLXSerialPortDlg(QWidget* parent, CLXSettingsStore& settings,
                                   CLXSerialPortLink& link, UserPrompts& prompts,
                                   const std::vector<lumo::DetectedPort>& machinePorts,
                                   std::chrono::milliseconds attemptLimit)
    : QDialog(parent),
      m_settings(settings),
      m_link(link),
      m_prompts(prompts),
      m_machinePorts(lumo::WithStoredPort(lumo::PortsBesides(machinePorts, NamedDevices(settings)),
                                          NamedDevices(settings),
                                          settings.StringOr("DataComm", "ComPort"))),
      m_search(std::make_unique<lumo::CLXPortSearch>(link, *this, attemptLimit)) {
    setWindowTitle(tr("Settings"));
    setModal(true);
    Build();
    // Firmware mode stays on for the whole life of the dialog. accept and reject each set it back
    // to 0.
    m_link.SetFirmwareMode(1);
    m_messageLine->setText(tr("Make sure your Lumo eBook is docked and turned on."));
    LoadChoices();
}

CLXSerialPortDlg::~CLXSerialPortDlg() {
    // The search thread reports into this dialog: it ends before the dialog does.
    m_search.reset();
}

void CLXSerialPortDlg::Build() {
    auto* layout = new QVBoxLayout(this);
    auto* ports = new QGridLayout;
    // Rows 0 to kSearchedPortCount-1 hold the named ports. The rows after them hold m_machinePorts
    // in order.
    const int searched = lumo::kSearchedPortCount + static_cast<int>(m_machinePorts.size());
    for (int i = 0; i < searched; ++i) {
        QRadioButton* choice = nullptr;
        if (i < lumo::kSearchedPortCount) {
            const std::string device = ResolveSerialPortName(lumo::kPortNames[i], m_settings);
            // The label shows a 1-based port number, made a keyboard mnemonic by &, followed by
            // the resolved device.
            choice = new QRadioButton(tr("Com &%1 (%2)").arg(i + 1).arg(toQString(device)));
            m_choices[i] = choice;
        } else {
            choice =
                new QRadioButton(toQString(m_machinePorts[i - lumo::kSearchedPortCount].label));
            m_machineChoices.push_back(choice);
        }
        // Object names are 1-based and run on across both kinds of row.
        choice->setObjectName(QStringLiteral("port%1").arg(i + 1));
        auto* status = new QLabel;
        status->setObjectName(QStringLiteral("status%1").arg(i + 1));
        status->setTextFormat(Qt::PlainText);
        status->setMinimumWidth(320);
        // A port's index in m_statusLines is the same as its row index and its index in the list
        // that OnLocate gives the search.
        m_statusLines.push_back(status);
        ports->addWidget(choice, i, 0);
        ports->addWidget(status, i, 1);
    }
    // A hidden, disabled e&Lumo choice sits below the searched rows. Like the hidden port-number
    // edit, it is only filled from the stored choice and read back into it.
    m_choices[6] = new QRadioButton(QStringLiteral("e&Lumo"));
    m_choices[6]->setObjectName("portKestrel");
    m_choices[6]->setVisible(false);
    m_choices[6]->setEnabled(false);
    auto* portNumberLabel = new QLabel(tr("&Port Number:"));
    m_portNumber = new QLineEdit;
    m_portNumber->setObjectName("portNumber");
    portNumberLabel->setBuddy(m_portNumber);
    portNumberLabel->setVisible(false);
    m_portNumber->setVisible(false);
    ports->addWidget(m_choices[6], searched, 0);
    ports->addWidget(portNumberLabel, searched + 1, 0);
    ports->addWidget(m_portNumber, searched + 1, 1);
    layout->addLayout(ports);

    m_slowerSpeed = new QCheckBox(tr("&Use slower communication speed"));
    m_slowerSpeed->setObjectName("slowerSpeed");
    m_sharedPort = new QCheckBox(tr("Using a &shared com port"));
    m_sharedPort->setObjectName("sharedPort");
    m_messageLine = new QLabel;
    m_messageLine->setObjectName("messageLine");
    m_messageLine->setTextFormat(Qt::PlainText);
    m_messageLine->setWordWrap(true);
    layout->addWidget(m_slowerSpeed);
    layout->addWidget(m_sharedPort);
    layout->addWidget(m_messageLine);

    auto* buttons = new QHBoxLayout;
    m_locate = new QPushButton(tr("&Locate Lumo eBook Serial Port"));
    m_locate->setObjectName("locate");
    // The caption is kept so it can be restored after the button has read "Stop Searching".
    m_locateCaption = m_locate->text();
    m_advanced = new QPushButton(tr("&Advanced..."));
    m_advanced->setObjectName("advanced");
    // Advanced stays disabled until SetAdvancedSetup provides a callback.
    m_advanced->setEnabled(false);
    m_ok = new QPushButton(tr("OK"));
    m_ok->setObjectName("ok");
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"));
    m_cancel->setObjectName("cancel");
    for (QPushButton* button : {m_locate, m_advanced, m_ok, m_cancel}) buttons->addWidget(button);
    layout->addLayout(buttons);

    connect(m_locate, &QPushButton::clicked, this, &CLXSerialPortDlg::OnLocate);
    connect(m_advanced, &QPushButton::clicked, this, [this] {
        if (m_openAdvanced) m_openAdvanced(this);
    });
    connect(m_ok, &QPushButton::clicked, this, &CLXSerialPortDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CLXSerialPortDlg::reject);
}

void CLXSerialPortDlg::LoadChoices() {
    m_loaded = lumo::ReadSerialPortChoice(m_settings);
    m_slowerSpeed->setChecked(m_loaded.slowerSpeed);
    m_sharedPort->setChecked(m_loaded.sharedPort);
    // A negative tickedPort means no entry of m_choices is checked.
    if (m_loaded.tickedPort >= 0) m_choices[m_loaded.tickedPort]->setChecked(true);
    for (std::size_t i = 0; i < m_machinePorts.size(); ++i) {
        // A machine port is checked when its path equals the stored port.
        if (m_machinePorts[i].path == m_loaded.storedComPort) m_machineChoices[i]->setChecked(true);
    }
    m_portNumber->setText(toQString(m_loaded.kestrelPortText));
}

lumo::SerialPortChoice CLXSerialPortDlg::CurrentChoice() const {
    // The copy starts from the loaded choice so that fields with no control here are written back
    // unchanged.
    lumo::SerialPortChoice choice = m_loaded;
    // tickedPort stays -1 when none of m_choices is checked, for example when a machine port is
    // chosen.
    choice.tickedPort = -1;
    for (std::size_t i = 0; i < m_choices.size(); ++i) {
        if (m_choices[i]->isChecked()) choice.tickedPort = static_cast<int>(i);
    }
    choice.machinePort.clear();
    for (std::size_t i = 0; i < m_machinePorts.size(); ++i) {
        if (m_machineChoices[i]->isChecked()) choice.machinePort = m_machinePorts[i].path;
    }
    choice.slowerSpeed = m_slowerSpeed->isChecked();
    choice.sharedPort = m_sharedPort->isChecked();
    choice.kestrelPortText = toBytes(m_portNumber->text());
    return choice;
}

void CLXSerialPortDlg::SetAdvancedSetup(std::function<void(QWidget* parent)> open) {
    m_openAdvanced = std::move(open);
    // Advanced is enabled only when a callback is set and no search is running.
    m_advanced->setEnabled(m_openAdvanced != nullptr && !m_searchRunning);
}

void CLXSerialPortDlg::SetSearchControlsEnabled(bool enabled) {
    for (QWidget* widget : {static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_cancel),
                            static_cast<QWidget*>(m_slowerSpeed)}) {
        widget->setEnabled(enabled);
    }
    // Only the named-port choices and the machine choices are toggled. The shared-port box, the
    // hidden e&Lumo choice and the port-number edit keep their state.
    for (int i = 0; i < lumo::kSearchedPortCount; ++i) m_choices[i]->setEnabled(enabled);
    for (QRadioButton* choice : m_machineChoices) choice->setEnabled(enabled);
    m_advanced->setEnabled(enabled && m_openAdvanced != nullptr);
}

void CLXSerialPortDlg::OnLocate() {
    // A click during a search asks it to stop. Controls come back only once its end is handled in
    // OnSearchDone.
    if (m_searchRunning) {
        m_search->RequestCancel();
        m_locate->setText(m_locateCaption);
        m_searchRunning = false;
        // The old thread may still be finishing a probe or an attempt; a new search waits
        // until its end has been handled.
        m_locate->setEnabled(!m_awaitingDone);
        return;
    }
    // A new search cannot start until the previous search's end has been handled.
    if (m_awaitingDone) return;
    m_searchRunning = true;
    m_awaitingDone = true;
    m_locate->setText(tr("S&top Searching"));
    SetSearchControlsEnabled(false);
    for (QLabel* line : m_statusLines) line->clear();
    m_messageLine->setText(tr("Scanning serial ports..."));
    // Once a search has run, reject reconnects the link.
    m_searchRan = true;

    // The list follows Build's row order: each named port with its resolved device, then each
    // machine port with its path as both name and device.
    std::vector<lumo::SearchedPort> ports;
    for (int i = 0; i < lumo::kSearchedPortCount; ++i) {
        ports.push_back(
            {lumo::kPortNames[i], ResolveSerialPortName(lumo::kPortNames[i], m_settings)});
    }
    for (const lumo::DetectedPort& port : m_machinePorts) ports.push_back({port.path, port.path});
    m_search->Start(std::move(ports));
}

// Returns null for an index outside both kinds of row, which is how OnSearchDone checks the found
// port.
QRadioButton* CLXSerialPortDlg::SearchedChoice(int port) const {
    if (port >= 0 && port < lumo::kSearchedPortCount) return m_choices[port];
    const int machine = port - lumo::kSearchedPortCount;
    if (machine >= 0 && machine < static_cast<int>(m_machineChoices.size()))
        return m_machineChoices[machine];
    return nullptr;
}

// Called only with an index that SearchedChoice has already accepted.
QString CLXSerialPortDlg::SearchedName(int port) const {
    if (port < lumo::kSearchedPortCount) return lumo::kPortNames[port];
    return toQString(m_machinePorts[port - lumo::kSearchedPortCount].path);
}

void CLXSerialPortDlg::SetStatusLine(int port, const std::string& text) {
    // The text is converted first so the queued lambda holds its own QString copy, and the
    // caller's string need not outlive the call.
    const QString line = toQString(text);
    // The queued call runs later on the dialog's thread, which is the thread that must touch the
    // widgets.
    QMetaObject::invokeMethod(
        this, [this, port, line] { m_statusLines[port]->setText(line); }, Qt::QueuedConnection);
}

void CLXSerialPortDlg::SetMessageLine(const std::string& text) {
    const QString line = toQString(text);
    QMetaObject::invokeMethod(
        this, [this, line] { m_messageLine->setText(line); }, Qt::QueuedConnection);
}

void CLXSerialPortDlg::SearchDone(lumo::PortSearchOutcome outcome, int foundPort) {
    // The outcome and the port index travel as the message's two parameters and are read back in
    // event().
    postAppMessage(this, WM_APP_PORT_SEARCH_DONE, outcome, foundPort);
}

bool CLXSerialPortDlg::event(QEvent* event) {
    if (static_cast<unsigned>(event->type()) == WM_APP_PORT_SEARCH_DONE) {
        const auto* message = static_cast<AppMessageEvent*>(event);
        // wParam carries the outcome and lParam the found port index.
        OnSearchDone(static_cast<int>(message->wParam()), static_cast<int>(message->lParam()));
        return true;
    }
    return QDialog::event(event);
}

void CLXSerialPortDlg::OnSearchDone(int outcome, int foundPort) {
    // Join waits for the search thread to end before the flags are cleared and the controls come
    // back.
    m_search->Join();
    m_awaitingDone = false;
    if (m_search->IsCancelRequested()) {
        // A cancelled search ends without a summary.
    } else {
        // A port counts as found only when the outcome says so and the index names a row in this
        // dialog.
        const bool found = outcome == lumo::kReaderFound && SearchedChoice(foundPort) != nullptr;
        ShowMessage(tr("Result of Lumo eBook Search"),
                    SummaryText(outcome, found ? SearchedName(foundPort) : QString()));
        if (found) SearchedChoice(foundPort)->setChecked(true);
    }
    SetSearchControlsEnabled(true);
    m_locate->setEnabled(true);
    m_locate->setText(m_locateCaption);
    m_searchRunning = false;
}

void CLXSerialPortDlg::accept() {
    if (SearchThreadBusy()) return;
    const lumo::SerialPortChoice choice = CurrentChoice();
    // The choice is stored before reconnecting, because Connect is called with no port name and a
    // zero speed mask.
    lumo::WritePortAndSpeed(m_settings, choice);
    m_link.Disconnect();
    const int result = m_link.Connect(nullptr, 0);
    if (result != EB_ERR_SUCCESS && result != kStateConnected) {
        // The advice comes from the device resolved from DataComm/ComPort. When it is non-empty,
        // it is added after a blank line.
        const std::string advice = SerialPortAccessAdvice(
            ResolveSerialPortName(m_settings.StringOr("DataComm", "ComPort"), m_settings));
        ShowMessage(windowTitle(), tr("An error occurred while connecting to your serial port. You "
                                      "will not be able to communicate with your Lumo eBook during "
                                      "this session. Make sure your serial port is not in use by "
                                      "another application.") +
                                       (advice.empty() ? QString() : "\n\n" + toQString(advice)));
    }
    // Kestrel and sharing settings are written whether or not the connection succeeded.
    lumo::WriteKestrelAndSharing(m_settings, choice);
    m_link.SetFirmwareMode(0);
    QDialog::accept();
}

void CLXSerialPortDlg::reject() {
    // While a search runs the dialog cannot close: Esc and the close box are ignored as well.
    if (SearchThreadBusy()) return;
    m_link.SetFirmwareMode(0);
    // Only after a search has run is the link disconnected and reconnected with no arguments.
    // Otherwise the existing connection is left as it is.
    if (m_searchRan) {
        m_link.Disconnect();
        m_link.Connect(nullptr, 0);
    }
    QDialog::reject();
}

void CLXSerialPortDlg::closeEvent(QCloseEvent* event) {
    // While the search thread is busy, the close box is ignored, matching accept and reject.
    if (SearchThreadBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CLXSerialPortDlg::ShowMessage(const QString& caption, const QString& text) {
    m_prompts.tell(caption, text, UserPrompts::Icon::Information);
}

/*
 * Tests the serial port settings dialog against a fake worker and pseudo-terminal ports. The
 * fixture writes a settings.ini that maps COM1 to COM6 to device paths and builds a store over it.
 * FakeWorker records each Disconnect and Connect, takes a null port name to mean the stored
 * DataComm/ComPort, and reports the reader only on one port. Tests build the dialog, click OK or
 * reject it, or start a search with OnLocate. For a search they pump the Qt event loop in
 * WaitUntil until the search stops, then check the labels, radio buttons, prompts and stored
 * settings.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <mutex>
#include "testing/HeldPort.h"
#include "testing/RecordingPrompts.h"
#include "testing/TempFolderTest.h"
#include "testing/TestApp.h"

#include "PtyPort.h"
#include "library/SettingsStore.h"
#include "settings/LXSerialPortDlg.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The worker as the dialog sees it; the reader answers on one device path.
class FakeWorker : public CLXSerialPortLink {
public:
    // The worker keeps a reference to the settings store, so the store must outlive it; readerPort
    // is compared with the port name given to Connect.
    FakeWorker(CLXSettingsStore& settings, std::string readerPort)
        : settings_(settings), readerPort_(std::move(readerPort)) {}
    int Disconnect() override {
        std::lock_guard lock(mutex);
        port.clear();
        calls.push_back("Disconnect");
        return 0;
    }
    int Connect(const char* portName, int) override {
        std::lock_guard lock(mutex);
        // A null name means the dialog asks for the port already stored, and the call is recorded
        // as "(settings)" so tests can tell it from a named connect.
        port = portName != nullptr ? portName : settings_.StringOr("DataComm", "ComPort");
        calls.push_back("Connect " + std::string(portName != nullptr ? portName : "(settings)"));
        return connectResult;
    }
    int GetEbConnectState() override {
        std::lock_guard lock(mutex);
        // 10 means the reader answers on the connected port and 11 means it does not; the search
        // tests turn these into "Lumo eBook Attached" and "Not Attached".
        return port == readerPort_ ? 10 : 11;
    }
    int SetFirmwareMode(int on) override {
        std::lock_guard lock(mutex);
        // Returns the previous mode and stores the new one, so tests can see whether the dialog
        // turned firmware mode on while open and off again.
        return std::exchange(firmwareMode, on);
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    std::string port;
    int firmwareMode = 0;
    // Returned by every Connect: a nonzero value makes the dialog report a connect error, as the
    // first two tests check with 15 and 2.
    int connectResult = 0;

private:
    CLXSettingsStore& settings_;
    std::string readerPort_;
};

class SerialPortDlgTest : public lumotest::TempFolderTest {
protected:
    void SetUp() override { TestApp(); }

    // COM1 and COM2 free, the reader on COM3, COM4 held by another program, COM5 and COM6 absent.
    std::unique_ptr<CLXSettingsStore> Settings(const std::string& extra) {
        // Each call rewrites the same file, and the extra text is appended inside the [DataComm]
        // section, so keys such as ComPort land there; COM5 and COM6 name paths that do not exist
        // and so show as absent.
        std::ofstream(dir / "settings.ini")
            << "[DataComm]\nCOM1=" << com1.Path() << "\nCOM2=" << com2.Path()
            << "\nCOM3=" << com3.Path() << "\nCOM4=" << com4.Path()
            << "\nCOM5=/dev/lumo-absent-5\nCOM6=/dev/lumo-absent-6\n"
            << extra;
        return std::make_unique<CLXSettingsStore>((dir / "settings.ini").string());
    }

    static void WaitUntil(const std::function<bool()>& condition) {
        QElapsedTimer timer;
        timer.start();
        // Polls for up to 20 seconds, handling events in 20 ms slices so that updates from the
        // search reach the dialog; on timeout it returns quietly and the checks that follow report
        // the failure.
        while (!condition() && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    // Each test that wants a port held by another program calls Hold on com4 itself.
    PtyPort com1, com2, com3, com4;
    RecordingPrompts prompts;
};

TEST_F(SerialPortDlgTest, OkStoresTheChoicesAndReconnects) {
    // The stored name is lower case: no COM button comes ticked, and OK then stores COM1 while
    // keeping Baud.
    auto settings = Settings("ComPort=com2\nBaud=15\n");
    FakeWorker worker(*settings, "");
    // The reconnect after OK gets 15, so exactly one error prompt is shown, yet the dialog still
    // ends Accepted.
    worker.connectResult = 15;
    {
        CLXSerialPortDlg dialog(nullptr, *settings, worker, prompts, {});
        // Firmware mode is already on while the dialog is open.
        EXPECT_EQ(worker.firmwareMode, 1);
        EXPECT_EQ(dialog.findChild<QLabel*>("messageLine")->text(),
                  "Make sure your Lumo eBook is docked and turned on.");
        EXPECT_EQ(dialog.findChild<QRadioButton*>("port1")->text(),
                  QString("Com &1 (%1)").arg(QString::fromStdString(com1.Path())));
        for (int i = 1; i <= 6; ++i) {
            EXPECT_FALSE(dialog.findChild<QRadioButton*>(QString("port%1").arg(i))->isChecked());
        }
        dialog.findChild<QPushButton*>("ok")->click();
        ASSERT_EQ(prompts.told.size(), 1u);
        EXPECT_TRUE(prompts.told[0].startsWith("An error occurred while connecting"));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(settings->StringOr("DataComm", "ComPort"), "COM1");
    EXPECT_EQ(settings->StringOr("DataComm", "Baud"), "15");
    // These two keys are absent from the file but are written on OK with these values.
    EXPECT_EQ(settings->StringOr("DataComm", "KestrelPort"), "5555");
    EXPECT_EQ(settings->StringOr("DataComm", "Shared ComPort"), "0");
    // OK disconnects, then reconnects with a null name, which is the port it has just stored.
    EXPECT_EQ(worker.calls, (std::vector<std::string>{"Disconnect", "Connect (settings)"}));
    // Once the dialog is gone, firmware mode is back off.
    EXPECT_EQ(worker.firmwareMode, 0);
}

TEST_F(SerialPortDlgTest, APortInUseNamesTheProgramHoldingIt) {
    // The port is locked by a holder whose description HolderText gives, so the error text can
    // name it.
    const lumotest::HeldPort held(lumotest::HeldPort::Hold::Lock);
    std::ofstream(dir / "settings.ini")
        << "[DataComm]\nCOM1=" << held.DevicePath() << "\nComPort=COM1\nBaud=31\n";
    CLXSettingsStore settings((dir / "settings.ini").string());
    FakeWorker worker(settings, "");
    worker.connectResult = 2;  // the port would not open
    CLXSerialPortDlg dialog(nullptr, settings, worker, prompts, {});
    dialog.findChild<QPushButton*>("ok")->click();
    ASSERT_EQ(prompts.told.size(), 1u);
    // The connect error names both the device path and the holder.
    EXPECT_TRUE(prompts.told[0].contains(QString::fromStdString(
        "The serial port " + held.DevicePath() + " is in use by " + held.HolderText() + ".")))
        << prompts.told[0].toStdString();
}

TEST_F(SerialPortDlgTest, TheSearchFindsTheReaderAndTicksItsPort) {
    // COM4 held makes it "Other Device Attached"; the reader answers on COM3, and 300 ms is the
    // limit for each attempt.
    ASSERT_TRUE(com4.Hold());
    auto settings = Settings("ComPort=COM1\n");
    FakeWorker worker(*settings, "COM3");
    CLXSerialPortDlg dialog(nullptr, *settings, worker, prompts, {}, 300ms);
    dialog.OnLocate();
    // The button that stops the search is not a second "Cancel" beside the dialog's own.
    EXPECT_EQ(dialog.findChild<QPushButton*>("locate")->text(), "S&top Searching");
    QStringList texts;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        if (!button->isHidden()) texts << button->text().remove('&');
    // removeDuplicates returns how many it removed, so 0 means every visible button label is
    // distinct once the '&' mnemonics are stripped.
    EXPECT_EQ(texts.removeDuplicates(), 0) << texts.join(", ").toStdString();
    // OK stays disabled while a search runs.
    EXPECT_FALSE(dialog.findChild<QPushButton*>("ok")->isEnabled());
    // A reject during the search is ignored: the dialog stays modal and its result stays 0 below.
    dialog.reject();
    EXPECT_TRUE(dialog.isModal());
    WaitUntil([&] { return !dialog.IsSearchRunning(); });

    ASSERT_EQ(prompts.told.size(), 1u);
    EXPECT_EQ(prompts.told[0], "Your Lumo eBook was found on COM3. Click 'OK' to select");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("port3")->isChecked());
    // COM1 and COM2 are free without the reader, COM3 has it, COM4 is held, and COM5 and COM6 have
    // no device.
    const char* lines[] = {"Port Present, Lumo eBook Not Attached",
                           "Port Present, Lumo eBook Not Attached",
                           "Port Present, Lumo eBook Attached",
                           "Port Present, Other Device Attached",
                           "Port Absent",
                           "Port Absent"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dialog.findChild<QLabel*>(QString("status%1").arg(i + 1))->text(), lines[i]);
    }
    EXPECT_TRUE(dialog.findChild<QPushButton*>("ok")->isEnabled());
    EXPECT_EQ(dialog.findChild<QPushButton*>("locate")->text(), "&Locate Lumo eBook Serial Port");
    EXPECT_EQ(dialog.result(), 0);  // the reject during the search was ignored
}

// A USB adapter on the machine, under its stable name: offered after COM1 to COM6, searched,
// and stored as the stable name, so that the cradle is found in another socket too.
TEST_F(SerialPortDlgTest, APortFoundOnTheMachineIsOfferedSearchedAndStoredByItsStableName) {
    PtyPort adapter;
    // A symlink in the temp folder stands in for the stable by-id name that points at the
    // adapter's pseudo-terminal.
    fs::create_directories(dir / "serial/by-id");
    const std::string stable =
        (dir / "serial/by-id/usb-FTDI_FT232R_USB_UART_A9-if00-port0").string();
    fs::create_symlink(adapter.Path(), stable);
    // The second entry has the same path as COM2, so only one button is added: port7 exists and
    // port8 does not.
    const std::vector<lumo::DetectedPort> machine = {
        {stable, "FTDI FT232R USB UART A9 (" + stable + ")"},
        {com2.Path(), com2.Path()},  // COM2 stands for it already
    };
    auto settings = Settings("ComPort=COM1\n");
    FakeWorker worker(*settings, stable);
    {
        CLXSerialPortDlg dialog(nullptr, *settings, worker, prompts, machine, 300ms);
        auto* offered = dialog.findChild<QRadioButton*>("port7");
        ASSERT_NE(offered, nullptr);
        EXPECT_EQ(offered->text().toStdString(), machine[0].label);
        EXPECT_EQ(dialog.findChild<QRadioButton*>("port8"), nullptr);
        dialog.OnLocate();
        WaitUntil([&] { return !dialog.IsSearchRunning(); });
        ASSERT_EQ(prompts.told.size(), 1u);
        EXPECT_EQ(prompts.told[0].toStdString(),
                  "Your Lumo eBook was found on " + stable + ". Click 'OK' to select");
        EXPECT_TRUE(offered->isChecked());
        EXPECT_EQ(dialog.findChild<QLabel*>("status7")->text(),
                  "Port Present, Lumo eBook Attached");
        // An adapter names itself: its lines are shown as they stand.
        for (const char* line : {"status7", "messageLine"})
            EXPECT_EQ(dialog.findChild<QLabel*>(line)->textFormat(), Qt::PlainText);
        dialog.findChild<QPushButton*>("ok")->click();
    }
    // The stable symlink path is stored, not the pseudo-terminal it points to.
    EXPECT_EQ(settings->StringOr("DataComm", "ComPort"), stable);
    // A new dialog ticks port7 from the stored path alone.
    CLXSerialPortDlg again(nullptr, *settings, worker, prompts, machine);
    EXPECT_TRUE(again.findChild<QRadioButton*>("port7")->isChecked());
    again.reject();
}

// A stored port that is a path the dialog would not list (a pseudo-terminal, an adapter that is
// unplugged for now) is offered ticked; OK keeps it, and after trying another port the user can
// go back to it.
TEST_F(SerialPortDlgTest, AStoredPathOfItsOwnIsOfferedTickedAndKept) {
    PtyPort cradle;
    // The stored path matches none of COM1 to COM6, so it gets a seventh button, labelled with the
    // path and ticked.
    auto settings = Settings("ComPort=" + cradle.Path() + "\n");
    FakeWorker worker(*settings, cradle.Path());
    {
        CLXSerialPortDlg dialog(nullptr, *settings, worker, prompts, {});
        auto* stored = dialog.findChild<QRadioButton*>("port7");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->text().toStdString(), cradle.Path());
        EXPECT_TRUE(stored->isChecked());
        dialog.findChild<QPushButton*>("ok")->click();
    }
    EXPECT_EQ(settings->StringOr("DataComm", "ComPort"), cradle.Path());

    CLXSerialPortDlg again(nullptr, *settings, worker, prompts, {});
    // Ticking COM2 and then the stored path again still stores the path on OK.
    again.findChild<QRadioButton*>("port2")->click();
    again.findChild<QRadioButton*>("port7")->click();
    again.findChild<QPushButton*>("ok")->click();
    EXPECT_EQ(settings->StringOr("DataComm", "ComPort"), cradle.Path());
    // No prompt was shown, because each reconnect returned 0.
    EXPECT_TRUE(prompts.told.empty());

    // A named port is not offered twice.
    auto named = Settings("ComPort=COM3\n");
    CLXSerialPortDlg plain(nullptr, *named, worker, prompts, {});
    EXPECT_EQ(plain.findChild<QRadioButton*>("port7"), nullptr);
    plain.reject();
}

TEST_F(SerialPortDlgTest, ACancelledSearchShowsNoSummaryAndChangesNoSetting) {
    auto settings = Settings("ComPort=COM2\n");
    FakeWorker worker(*settings, "");
    // With a 10 s limit the search is still trying COM1 when it is cancelled.
    CLXSerialPortDlg dialog(nullptr, *settings, worker, prompts, {}, 10s);
    dialog.OnLocate();
    WaitUntil([&] { return dialog.findChild<QLabel*>("status1")->text().contains("searching"); });
    // A second OnLocate cancels: the button label reverts at once, but the button is enabled again
    // only once the search has stopped.
    dialog.OnLocate();
    auto* locate = dialog.findChild<QPushButton*>("locate");
    EXPECT_EQ(locate->text(), "&Locate Lumo eBook Serial Port");
    WaitUntil([&] { return locate->isEnabled(); });
    // A cancelled search shows no summary, leaves OK usable and stores nothing.
    EXPECT_TRUE(prompts.told.empty());
    EXPECT_TRUE(dialog.findChild<QPushButton*>("ok")->isEnabled());
    EXPECT_EQ(settings->StringOr("DataComm", "ComPort"), "COM2");

    worker.calls.clear();
    // After the search has ended, reject works: the result is Rejected, the worker reconnects to
    // the stored port and firmware mode is turned off.
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(worker.calls, (std::vector<std::string>{"Disconnect", "Connect (settings)"}));
    EXPECT_EQ(worker.firmwareMode, 0);
}

}  // namespace

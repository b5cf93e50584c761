/*
 * Opens the transfer worker for one command and brings it to a connected reader. Each way this can
 * fail becomes a CommandFailure carrying a message for the user.
 */
#include "lumoctl/ConnectedWorker.h"

#include <chrono>

#include "library/SerialPortAccess.h"
#include "library/SettingsPaths.h"
#include "library/StartupSettings.h"
#include "library/StringIds.h"
#include "library/StringTable.h"
#include "library/Translation.h"
#include "transfers/ReaderPort.h"
#include "transfers/ResultText.h"

namespace lumoctl {

using lumo::Fill;
using lumo::Tr;
using lumo::TrN;

namespace {
constexpr auto kConnectTimeout = std::chrono::seconds(30);
}  // namespace

std::string SettingsPathOf(const GlobalOptions& options) {
    return options.settingsFile.empty() ? DefaultSettingsPath() : options.settingsFile;
}

CommandFailure PortOpenFailure(const std::string& device, EB_ERR_STATUS result) {
    // The advice goes on its own line, and only when there is some.
    const std::string advice = SerialPortAccessAdvice(device);
    const std::string failure =
        Fill(Tr("cannot open the serial port %1: %2"), {device, lumo::ResultText(result)});
    return {advice.empty() ? failure : failure + "\n" + advice};
}

ConnectedWorker::ConnectedWorker(const GlobalOptions& options) : worker_(SettingsPathOf(options)) {
    // Logging is switched on before Connect, so the connection attempt itself is logged.
    if (options.logFile && worker_->EnableLogging(options.logFile->c_str()) != EB_ERR_SUCCESS)
        throw CommandFailure{LinkLogRefusal(*options.logFile, worker_->LinkLogOpenError())};
    const EB_ERR_STATUS result =
        worker_->Connect(options.port ? options.port->c_str() : nullptr,
                         static_cast<BAUD_BITS_MASK>(options.speedMask.value_or(0)));
    if (result != EB_ERR_SUCCESS) {
        // The port may come from settings rather than --port, so the device name for the message
        // is worked out the same way.
        const lumo::ReaderPort reader = lumo::ReaderPortFromSettings(
            worker_->Settings(), options.port ? options.port->c_str() : nullptr, 0);
        throw PortOpenFailure(reader.device, result);
    }
    // An open port is not enough: the reader must answer within 30 seconds.
    if (!worker_->WaitConnected(kConnectTimeout))
        throw CommandFailure{LXString(ids::kReaderNotFound)};
}

}  // namespace lumoctl

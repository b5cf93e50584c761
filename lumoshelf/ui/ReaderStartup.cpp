/*
 * Starts the reader link at start-up through the hooks the transfer side supplies, telling the
 * user when the port is unset, the link log is refused or the connection fails. None of these
 * stops the program.
 */
#include "ui/ReaderStartup.h"

#include "library/SerialPortAccess.h"
#include "library/SerialPortName.h"
#include "library/SettingsStore.h"
#include "library/StartupSettings.h"
#include "library/StringIds.h"
#include "widgets/TextConversion.h"
#include "widgets/UiStrings.h"
#include "widgets/UserPrompts.h"

void startReaderConnection(const CLXSettingsStore& settings, UserPrompts& prompts,
                           const ReaderStartupHooks& hooks) {
    if (!HasSerialPortSetting(settings)) {
        prompts.tell(programName(), uiMessage(ids::kChooseSerialPort),
                     UserPrompts::Icon::Information);
        // Without a port setting, neither the log nor the connection is tried.
        if (hooks.searchPorts) hooks.searchPorts();
        return;
    }
    // The log is switched on only when a path is configured and the hook exists; a non-empty
    // return is the refusal text.
    if (const std::string log = LinkLogPath(settings); !log.empty() && hooks.enableLinkLog) {
        if (const std::string refusal = hooks.enableLinkLog(log); !refusal.empty())
            prompts.tell(programName(), toQString(refusal), UserPrompts::Icon::Exclamation);
    }
    // A nonzero result is a failure. The advice comes from the resolved DataComm ComPort setting.
    if (hooks.connect && hooks.connect() != 0) {
        const std::string advice = SerialPortAccessAdvice(
            ResolveSerialPortName(settings.StringOr("DataComm", "ComPort"), settings));
        prompts.tell(programName(),
                     uiMessage(ids::kSerialPortFailed) +
                         (advice.empty() ? QString() : "\n\n" + toQString(advice)),
                     UserPrompts::Icon::Exclamation);
    }
}

#include "ui/ReaderStartup.h"

#include "library/StartupSettings.h"
#include "library/StringIds.h"
#include "widgets/UiStrings.h"
#include "widgets/UserPrompts.h"

void startReaderConnection(const CLXSettingsStore& settings, UserPrompts& prompts,
                           const ReaderStartupHooks& hooks) {
    if (!HasSerialPortSetting(settings)) {
        prompts.tell(programName(), uiMessage(ids::kChooseSerialPort),
                     UserPrompts::Icon::Information);
        if (hooks.searchPorts) hooks.searchPorts();
        return;
    }
    if (const std::string log = LinkLogPath(settings); !log.empty() && hooks.enableLinkLog)
        hooks.enableLinkLog(log);
    if (hooks.connect && hooks.connect() != 0)
        prompts.tell(programName(), uiMessage(ids::kSerialPortFailed),
                     UserPrompts::Icon::Exclamation);
}

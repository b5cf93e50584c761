/*
 * Base of the reader's settings pages: it runs a page's first-show and activate hooks, and makes
 * private copies of the reader's command file to queue in the send list shared with the sheet.
 */
#include "settings/LXConfigPage.h"

#include <fstream>
#include <string>

#include "library/StringIds.h"
#include "library/StringTable.h"
#include "lumolink/LumoConnect.h"
#include "transfers/PrivateFile.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

// Copies a whole file into a new private file (mode 0600, never through a symbolic link).
bool CopyIntoPrivateFile(const std::string& from, const std::string& to) {
    // The file is opened at its end so tellg gives the size, then rewound so the copy starts at
    // the beginning.
    std::ifstream in(from, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const auto size = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    return lumo::WritePrivateFileFrom(in, size, to) == 0;
}

}  // namespace

CLXConfigPage::CLXConfigPage(const QString& title, CLumoConnect& reader,
                             std::vector<std::string>& sendList, UserPrompts& prompts,
                             QWidget* parent)
    : QWidget(parent), m_title(title), m_reader(reader), m_sendList(sendList), m_prompts(prompts) {}

void CLXConfigPage::Activate() {
    // OnFirstShow runs only once, before the first OnSetActive.
    if (!m_shown) {
        m_shown = true;
        OnFirstShow();
    }
    OnSetActive();
}

std::string CLXConfigPage::CopyCommandFile(const char* suffix) {
    CLumoCmd& cmd = *m_reader.GetCmds();
    const std::string source = cmd.GetPath();
    const std::string copy = source + suffix;
    // A command file whose write failed is not copied; either failure shows one error and returns
    // an empty path.
    if (cmd.WriteFailed() || !CopyIntoPrivateFile(source, copy)) {
        ShowError(ids::kTempFileError);
        return {};
    }
    return copy;
}

bool CLXConfigPage::AppendCommandFileCopy(const char* suffix) {
    // The copy is queued only when it was made.
    std::string copy = CopyCommandFile(suffix);
    if (copy.empty()) return false;
    m_sendList.push_back(std::move(copy));
    return true;
}

void CLXConfigPage::ShowError(unsigned id) {
    m_prompts.tell(programName(), toQString(MessageText(id)), UserPrompts::Icon::Stop);
}

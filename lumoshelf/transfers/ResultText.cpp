/*
 * Maps a link result to a translated sentence followed by the link's own name for that result.
 */
#include "transfers/ResultText.h"

#include <array>

#include "library/Translation.h"
#include "lumolink/LumoConnect.h"

namespace lumo {

std::string ResultText(int result) {
    // One sentence per result, indexed directly by the status value, so the entries must stay in
    // the enum's order; N_ only marks them for translation, and Tr translates them when used.
    static constexpr std::array<const char*, EB_ERR_EOF_ON_SEND + 1> sentences = {
        N_("It worked."),
        N_("The link to the reader could not be started."),
        N_("The link to the reader was started with wrong settings."),
        N_("The link to the reader was started with a setting it does not know."),
        N_("The link to the reader could not be stopped cleanly."),
        N_("There is no link to the reader."),
        N_("The reader's status could not be read."),
        N_("A file on this computer could not be read or written."),
        N_("The reader does not have the file, or refused it."),
        N_("Sending to the reader failed."),
        N_("The reader is connected."),
        N_("The reader is not connected. Is it in its cradle and switched on?"),
        N_("The reader is connected but busy."),
        N_("The reader did not answer in time."),
        N_("Something went wrong on the link to the reader."),
        N_("The serial port cannot be opened."),
        N_("The reader answered out of turn, so the link was broken off."),
        N_("It was cancelled."),
        N_("The file ended before all of it was sent."),
    };
    // Any value outside the known results, such as -1, reads as EB_ERR_GENERAL_ERROR.
    const auto status = result >= EB_ERR_SUCCESS && result <= EB_ERR_EOF_ON_SEND
                            ? static_cast<EB_ERR_STATUS>(result)
                            : EB_ERR_GENERAL_ERROR;
    // TRANSLATORS: what happened, and in parentheses the name of the result.
    return Fill(Tr("%1 (%2)"), {Tr(sentences[status]), CLumoConnect::GetEbErrMsg(status)});
}

}  // namespace lumo

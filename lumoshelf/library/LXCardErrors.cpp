/*
 * Turns the failure recorded in a card into a caption and message text. lastError picks the string
 * ids, errors about a particular title file also name the card's sourcePath, and the system error
 * text and settings problem are appended when present.
 */
#include "library/LXCardErrors.h"

#include <system_error>

#include "library/StringIds.h"

#include "library/LXCard.h"
#include "library/StringTable.h"

CardErrorMessage MessageForCardError(const CLXCard& card) {
    // withPath marks errors caused by a particular edition file, whose path is then added to the
    // text.
    struct Entry {
        unsigned text;
        bool withPath;
        unsigned caption;
    };
    auto entryFor = [](std::uint32_t code) -> Entry {
        switch (code) {
            case CARD_ERR_OPEN:
                return {ids::kCantOpenTitleFile, true, ids::kNewTitleCaption};
            case CARD_ERR_HEADER_SHORT:
            case CARD_ERR_COUNT_SHORT:
            case CARD_ERR_ENTRY_SHORT:
                return {ids::kCantReadTitleFile, true, ids::kNewTitleCaption};
            case CARD_ERR_BAD_MAGIC:
                return {ids::kNotATitleFile, true, ids::kNewTitleCaption};
            case CARD_ERR_FILE_EXCEPTION:
                return {ids::kTitleFileException, true, ids::kNewTitleCaption};
            case CARD_ERR_INFO_SHORT:
            case CARD_ERR_TEMP_CREATE:
            // Code 13 has no named constant here and shares the text of the info-block errors.
            case 13:
                return {ids::kBadTitleInfo, true, ids::kNewTitleCaption};
            case CARD_ERR_TEMP_NAME:
                return {ids::kTempFileFailed, false, ids::kNewTitleCaption};
            case CARD_ERR_VERSION:
                return {ids::kTitleFormatNotSupported, true, ids::kNewTitleCaption};
            case CARD_ERR_NO_BOOK_DIR:
                return {ids::kTitleDirMissing, false, ids::kDirectoryMissingCaption};
            case CARD_ERR_NO_BOOK_DIR_VALUE:
                return {ids::kNoTitleDirValue, false, ids::kValueNotFoundCaption};
            case CARD_ERR_BAD_URL:
                return {ids::kBadUrlFormat, true, ids::kNewTitleCaption};
            case CARD_ERR_LIST_FORMAT:
                return {ids::kUnexpectedReaderData, false, ids::kNewTitleCaption};
            case CARD_ERR_LIST_NOT_FOUND:
                return {ids::kReaderDataNotFound, false, ids::kNewTitleCaption};
            case CARD_ERR_INTERNAL:
                return {ids::kInternalError, false, ids::kNewTitleCaption};
            // Codes without a case, CARD_OK, CARD_ERR_COPY and CARD_ERR_DELETE among them, fall
            // back to kAddTitleFailed with no path.
            default:
                return {ids::kAddTitleFailed, false, ids::kNewTitleCaption};
        }
    };
    const Entry entry = entryFor(card.lastError);
    CardErrorMessage message{LXString(entry.caption), MessageText(entry.text)};
    if (entry.withPath) message.text += " " + card.sourcePath;
    // The separator depends on whether a path came first: "<text> <path>: <reason>" against
    // "<text> <reason>".
    if (card.systemError != 0)
        message.text +=
            (entry.withPath ? ": " : " ") + std::generic_category().message(card.systemError);
    // Of the code shown, only CopyToBookDir sets the settings problem, when the BookDir value
    // could not be read; it goes last.
    if (!card.settingsProblem.empty()) message.text += " " + card.settingsProblem;
    return message;
}

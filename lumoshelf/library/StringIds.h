/*
 * Names the string-table numbers that the program's messages are looked up by, grouped by where
 * they are shown. Each is an unsigned inline constexpr in namespace ids, so every file that
 * includes this header sees the same values without a separate definition. A name follows its
 * number: changing a number makes the name show whatever text the table and the language files
 * hold under the new one.
 */
#pragma once

// Every string-table entry the program uses, named for what it says. The numbers are the table's
// own; a language file replaces the texts by the same numbers.
namespace ids {

// Sizes and counts in the title list and the properties.
inline constexpr unsigned kSizeInK = 200;       // "%dk"
// The %u entries take an unsigned argument, while kSizeInK and kTitleCount take %d, so the value
// passed to fill an entry must match that entry's placeholder type.
inline constexpr unsigned kSizeInBytes = 322;   // "%u Bytes"
inline constexpr unsigned kSizeInKBytes = 323;  // "%u KBytes"
inline constexpr unsigned kTitleCount = 59144;  // "%d Titles"
// Nothing here checks a number against the table, so a number that the table lacks still compiles.
inline constexpr unsigned kNotAvailable = 303;
inline constexpr unsigned kNotPresent = 61478;
inline constexpr unsigned kNoOwner = 305;  // "[none]"

// Headings and labels.
inline constexpr unsigned kOwner = 306;
inline constexpr unsigned kMarkups = 311;
inline constexpr unsigned kOnReader = 312;
inline constexpr unsigned kTitle = 61450;
inline constexpr unsigned kAuthor = 61451;
inline constexpr unsigned kTitleSize = 61492;
inline constexpr unsigned kTitleNotFound = 61446;
inline constexpr unsigned kAuthorNotFound = 61447;
inline constexpr unsigned kFont = 375;
inline constexpr unsigned kData = 376;
inline constexpr unsigned kErrorCaption = 61494;
inline constexpr unsigned kConfigurationCaption = 61496;

// Categories.
inline constexpr unsigned kAllCategory = 358;
inline constexpr unsigned kUnfiledCategory = 359;
inline constexpr unsigned kNewCategory = 360;
inline constexpr unsigned kDeleteCategoriesQuestion = 361;
inline constexpr unsigned kNewCategoryName = 362;
inline constexpr unsigned kCategoryIdFailed = 1065;
inline constexpr unsigned kCategoryNotFound = 1067;
inline constexpr unsigned kNoCategorySelected = 1068;
inline constexpr unsigned kCategoryCannotMove = 1069;

// Adding, deleting and reinstalling titles.
inline constexpr unsigned kNewTitleCaption = 61454;
inline constexpr unsigned kTitleAdded = 61449;
inline constexpr unsigned kAddTitleFailed = 61455;
inline constexpr unsigned kAlreadyInLibraryCaption = 61456;
inline constexpr unsigned kAlreadyInLibrary = 61457;
inline constexpr unsigned kTitleRecopied = 61487;
inline constexpr unsigned kReinstallQuestion = 307;
inline constexpr unsigned kOverwriteCaption = 308;
inline constexpr unsigned kDeleteMarkupsQuestion = 314;
inline constexpr unsigned kDeleteTitleFailed = 61474;
inline constexpr unsigned kSendNowQuestion = 61485;
inline constexpr unsigned kCantReadTitleHeader = 1053;
inline constexpr unsigned kBadUrlFormat = 1024;

// Title files that cannot be read.
inline constexpr unsigned kCantOpenTitleFile = 61466;
inline constexpr unsigned kCantReadTitleFile = 61467;
inline constexpr unsigned kNotATitleFile = 61468;
inline constexpr unsigned kTitleFormatNotSupported = 61469;
inline constexpr unsigned kTitleFileException = 61470;
inline constexpr unsigned kBadTitleInfo = 61471;

// The settings and the library's place.
inline constexpr unsigned kValueNotFoundCaption = 61461;
// These have the same unsigned type as LibraryLocation::error, so an entry can be stored there
// without conversion.
inline constexpr unsigned kNoLibraryDirValue = 61462;
inline constexpr unsigned kNoLibraryFileValue = 61463;
inline constexpr unsigned kDirectoryMissingCaption = 61464;
inline constexpr unsigned kLibraryDirMissing = 61465;
inline constexpr unsigned kNoTitleDirValue = 61475;
inline constexpr unsigned kTitleDirMissing = 61476;
inline constexpr unsigned kUnreadableLibrary = 61530;
inline constexpr unsigned kLibraryInUse = 61531;
inline constexpr unsigned kLibraryNotSaved = 61534;
inline constexpr unsigned kLibraryNotLocked = 61535;
inline constexpr unsigned kAutoAddFilesLeft = 61536;
inline constexpr unsigned kDocumentNotConverted = 61560;
inline constexpr unsigned kDocumentsConverted = 61561;
inline constexpr unsigned kDocumentsNotConverted = 61562;
inline constexpr unsigned kCharactersTransliterated = 61563;
inline constexpr unsigned kMakingEditions = 61564;
inline constexpr unsigned kBatchStopped = 61565;
inline constexpr unsigned kBatchStoppedBefore = 61566;
inline constexpr unsigned kMoreFailures = 61567;

// General failures.
inline constexpr unsigned kUnknownError = 1003;
inline constexpr unsigned kTempFileError = 1007;
inline constexpr unsigned kInternalError = 1028;
// This entry has its own number, separate from kTempFileError, and a language file translates the
// two separately.
inline constexpr unsigned kTempFileFailed = 61472;  // "Error when trying to create temporary file."

// The reader and its link.
inline constexpr unsigned kChooseSerialPort = 304;
inline constexpr unsigned kSerialPortFailed = 61489;
inline constexpr unsigned kReaderNotFound = 61500;
inline constexpr unsigned kSerialPortUnavailable = 61510;
inline constexpr unsigned kReaderBusy = 61511;
inline constexpr unsigned kUnexpectedReaderData = 1000;
inline constexpr unsigned kReaderDataNotFound = 1001;
inline constexpr unsigned kNoTitleInformation = 1030;
inline constexpr unsigned kTitleListFetchFailed = 1073;
inline constexpr unsigned kReadingTitlesCaption = 372;
inline constexpr unsigned kFormatConfirmationWord = 373;
inline constexpr unsigned kUpgradeQuestion = 61509;
inline constexpr unsigned kEngineUpdateWithTitles = 1064;
inline constexpr unsigned kFontConversionFailed = 61532;

// Editions built from documents.
inline constexpr unsigned kCreateTitleFailed = 61514;
inline constexpr unsigned kCreateTitleCaption = 61515;
inline constexpr unsigned kSourceHasFrames = 61517;
inline constexpr unsigned kSourceNotFound = 61518;

// The maker's web server.
inline constexpr unsigned kUnexpectedServerReply = 1032;
inline constexpr unsigned kBrowserNotStarted = 1033;
inline constexpr unsigned kBrowserNotFound = 1034;
inline constexpr unsigned kBrowserBadAddress = 1035;
inline constexpr unsigned kBrowserOutOfMemory = 1036;
inline constexpr unsigned kBrowserAccessDenied = 1037;
inline constexpr unsigned kBrowserFailed = 1038;
inline constexpr unsigned kErrorCode = 1039;
inline constexpr unsigned kServerUrlUnusable = 1043;
inline constexpr unsigned kInternetTimeout = 1045;
inline constexpr unsigned kInternetBadAddress = 1046;
inline constexpr unsigned kInternetNameNotResolved = 1047;
inline constexpr unsigned kInternetCancelled = 1048;
inline constexpr unsigned kInternetCannotConnect = 1049;
inline constexpr unsigned kInternetAborted = 1050;
inline constexpr unsigned kInternetReset = 1051;
inline constexpr unsigned kServerConnectFailed = 1052;
inline constexpr unsigned kInternetRefused = 61533;
inline constexpr unsigned kOpeningUrl = 319;
inline constexpr unsigned kAttemptingToConnect = 342;
inline constexpr unsigned kCurrentVersion = 349;
inline constexpr unsigned kSendingUpdate = 352;
inline constexpr unsigned kUpdateDownloaded = 353;
inline constexpr unsigned kUpdateFinished = 354;
inline constexpr unsigned kDone = 355;
inline constexpr unsigned kContactingServer = 383;
inline constexpr unsigned kProxyAddressLabel = 1088;
inline constexpr unsigned kProxyPortLabel = 1089;
inline constexpr unsigned kAddTitleFromUrlPrompt = 32793;
inline constexpr unsigned kCheckForUpdatesPrompt = 32797;
inline constexpr unsigned kUploadTitlesPrompt = 32803;

}  // namespace ids

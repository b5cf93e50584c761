#pragma once

// Building an edition from an HTML or plain-text document or an EPUB book, as the library calls
// it.

#ifdef __cplusplus
extern "C" {
#endif

// Results of MakeLumoEBook.
enum {
    LUMOEBOOK_OK = 0,
    LUMOEBOOK_BAD_ARGUMENTS = 1,   // a required text is missing, or the sub-expression is invalid
    LUMOEBOOK_FRAMES = 2,          // the source page holds FRAME or FRAMESET elements
    LUMOEBOOK_NOT_FOUND = 3,       // missing file, HTTP 404, unknown host, or not a URL at all
    LUMOEBOOK_ACCESS_REFUSED = 4,  // HTTP 401/403 and no (or wrong) credentials
    LUMOEBOOK_NETWORK = 5,         // connection, proxy or other HTTP failure
    LUMOEBOOK_UNREADABLE = 6,      // unknown URL scheme, unreadable or over 64 MB
    LUMOEBOOK_WRITE_FAILED = 7,    // the edition file could not be written
    LUMOEBOOK_STOPPED = 8,         // StopLumoEdition ended the build
    LUMOEBOOK_NOT_A_DOCUMENT = 9,  // a PDF, an image, an archive, a text in no encoding we can tell
    LUMOEBOOK_BAD_BOOK = 10,       // an EPUB that is damaged, incomplete or hostile
    LUMOEBOOK_PROTECTED = 11,      // an EPUB whose content is encrypted (DRM)
    LUMOEBOOK_NO_TEXT = 12,        // a book of pictures only
};

// Option bits.
enum {
    LUMOEBOOK_IMAGES = 0x1,         // images are wanted (they are left out of the text; see below)
    LUMOEBOOK_NO_IMAGE_TEXT = 0x4,  // a left-out image leaves nothing, not its alternative text
    LUMOEBOOK_LINKS = 0x100,        // follow links to further pages, up to `levels` deep
    LUMOEBOOK_FLAT_TABLES = 0x20000,  // table cells become paragraphs
};

struct LumoEBookProgress {
    int range;           // number of pages known so far
    int position;        // pages done; below 1 while waiting on the network
    const char* status;  // what is being done
};

typedef void (*LumoEBookProgressCallback)(const struct LumoEBookProgress* progress, void* context);
typedef void (*LumoEBookStatusCallback)(const char* text, void* context);
// Asked when a server answers 401 for url. Returns non-zero with *user and *password set to
// strings allocated with malloc (MakeLumoEBook frees them), or 0 when the user cancelled.
typedef int (*LumoEBookCredentialPrompt)(const char* url, char** user, char** password,
                                         void* context);

// Builds the edition outputDir/outputName from source: a "file://" URL of a local HTML, plain
// text or EPUB file, or an "http://" or "https://" URL. What the source is comes from its bytes
// (and the server's content type): anything else is refused with LUMOEBOOK_NOT_A_DOCUMENT. An EPUB
// book becomes one edition of its chapters in reading order, with its table of contents as the
// first page and its metadata (title, authors, ISBN, publisher, first subject as genre, language,
// date) in the info entry; a title or author given here wins over the book's own. Text outside
// the reader's character set (Windows-1252) is transliterated, and the number of characters
// changed is told through the status callback and LumoEBookLastOutcome. The info entry holds title
// (the page's <title> when title is empty), author, the generator text and "url" = "ebook:" +
// identifier, so the library reads it as an ordinary title. With LUMOEBOOK_LINKS, links from a page
// to pages whose path extension starts with one of pageExtensions (a NULL-terminated list, ".htm"
// also matches
// ".html") and, when subExpression is not empty, whose absolute URL matches that regular
// expression, are followed up to `levels` links away from the source, and point at the packed
// page; at most 1000 pages are read. Links are only followed within the same kind of source
// (local files, or the web).
// Images are never packed: each <img> is replaced by its alternative text in brackets, unless
// LUMOEBOOK_NO_IMAGE_TEXT is set. Every callback may be null; each gets context. reserved1..3
// must be null. A file left from a failed build is removed. Credentials given for a server are
// sent only to that server (scheme, host and port). A connection that takes more than 30 s, a
// page that brings less than a byte a second for 60 s, or one that takes more than 10 minutes
// fails the build with LUMOEBOOK_NETWORK.
int MakeLumoEBook(const char* source, const void* reserved1, const void* reserved2,
                  const void* reserved3, const char* outputName, const char* author,
                  const char* title, const char* generator, const char* identifier,
                  const char* outputDir, const char* proxy, const char* const* pageExtensions,
                  const char* subExpression, unsigned options, int levels,
                  LumoEBookProgressCallback progress, LumoEBookStatusCallback status,
                  LumoEBookCredentialPrompt credentials, void* context);

// Ends every running build as soon as it notices, a download under way included; each returns
// LUMOEBOOK_STOPPED. Builds started afterwards run as usual. Safe to call from any thread, or from
// a callback of the build. Builds may run on several threads at once.
void StopLumoEdition(void);

// What the last MakeLumoEBook on the calling thread came to; valid until that thread's next call.
struct LumoEBookOutcome {
    const char* reason;      // why the build failed, as sentences naming the cause; "" on success
    long changedCharacters;  // characters transliterated to fit the reader's fonts
};
const struct LumoEBookOutcome* LumoEBookLastOutcome(void);

// The title and author a local source gives itself (an EPUB book's metadata, a page's <title>),
// for a dialog to show before the build; nothing is fetched from the network. Returns 0 with
// *title and *author set to strings allocated with malloc (either may be empty; the caller frees
// them), or non-zero when the source cannot be read.
int DescribeLumoEBookSource(const char* source, char** title, char** author);

#ifdef __cplusplus
}
#endif

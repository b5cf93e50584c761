/*
 * Writes ZIP archives in memory for the tests, and keeps a small EPUB 3 book's parts as strings
 * that a test can change before zipping. ZipBytes adds each ZipEntry in order to a libzip buffer
 * source, closes the archive into it and reads the result back. BookParts joins its metadata,
 * manifest and spine into the package document. It lists mimetype, container, package, chapters
 * and extras, in that order, for ZipBytes.
 */
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

// Writes zips for the tests, books and broken books alike, with libzip.
struct ZipEntry {
    std::string name;
    std::string bytes;
    bool stored = false;  // kept as it is, as an EPUB's mimetype must be
};

inline std::string ZipBytes(const std::vector<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Keeps target alive past zip_close, which would otherwise free it with the archive.
    zip_source_keep(target);
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const ZipEntry& entry : entries) {
        // The entry's bytes are not copied, so entries must stay alive until zip_close writes
        // them.
        zip_source_t* source = zip_source_buffer(zip, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                 entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    zip_close(zip);
    std::string bytes;
    zip_stat_t stat;
    // When the written archive cannot be stat'ed or opened, an empty string comes back.
    if (zip_source_stat(target, &stat) == 0 && zip_source_open(target) == 0) {
        bytes.resize(stat.size);
        zip_source_read(target, bytes.data(), stat.size);
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

// A small EPUB 3 book's entries, to be broken by a test where it wants.
struct BookParts {
    std::string mimetype = "application/epub+zip";
    // Points at OPS/book.opf; a test replaces that path to make the package document missing.
    std::string container =
        "<?xml version=\"1.0\"?><container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
        "full-path=\"OPS/book.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
        "</container>";
    std::string metadata =
        "<dc:title>Hand Made</dc:title><dc:creator>Carla Crafter</dc:creator>"
        "<dc:identifier>urn:isbn:0-306-40615-2</dc:identifier>";
    std::string manifest =
        "<item id=\"one\" href=\"one.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"two\" href=\"two.xhtml\" media-type=\"application/xhtml+xml\"/>";
    std::string spine = "<itemref idref=\"one\"/><itemref idref=\"two\"/>";
    // Names under OPS/ that match the manifest's hrefs, in spine order.
    std::vector<ZipEntry> chapters = {
        {"OPS/one.xhtml", Chapter("<p>First chapter.</p>")},
        {"OPS/two.xhtml", Chapter("<p>Second chapter.</p>")},
    };
    // Added after the chapters, for entries such as bad names or META-INF/encryption.xml.
    std::vector<ZipEntry> extra;

    static std::string Chapter(const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html "
               "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>" +
               body + "</body></html>";
    }
    std::string Opf() const {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package version=\"3.0\" "
               "xmlns=\"http://www.idpf.org/2007/opf\"><metadata "
               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
               metadata + "</metadata><manifest>" + manifest + "</manifest><spine>" + spine +
               "</spine></package>";
    }
    std::vector<ZipEntry> Entries() const {
        // The mimetype entry goes first and stored, then the rest in the order ZipBytes adds them.
        std::vector<ZipEntry> entries = {{"mimetype", mimetype, true},
                                         {"META-INF/container.xml", container},
                                         {"OPS/book.opf", Opf()}};
        entries.insert(entries.end(), chapters.begin(), chapters.end());
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    }
    std::string Bytes() const { return ZipBytes(Entries()); }
};

#include "glyphbake/FontSession.h"

#include <cerrno>
#include <string>

#include "glyphbake/ConversionError.h"

namespace glyphbake {

FontSession::FontSession(const char* path) {
    if (path == nullptr) throw ConversionError{"No font file specified"};
    if (FT_Error error = FT_Init_FreeType(&library_)) {
        library_ = nullptr;
        throw ConversionError{"could not create engine instance", error};
    }
    const std::string openFailure = std::string("Could not open the file: ") + path;
    errno = 0;
    if (FT_Error error = FT_New_Face(library_, path, 0, &face_)) {
        // The engine opens and reads the file with the C library, which leaves the reason.
        const int reason = error == FT_Err_Cannot_Open_Resource ? errno : 0;
        face_ = nullptr;
        FT_Done_FreeType(library_);
        throw ConversionError{openFailure, error, reason};
    }
    // Only outline fonts in an sfnt wrapper carry the character maps and names asked for here.
    if (!FT_IS_SFNT(face_) || !FT_IS_SCALABLE(face_)) {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
        throw ConversionError{openFailure, FT_Err_Unknown_File_Format};
    }
}

FontSession::~FontSession() {
    if (face_ != nullptr) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
}

FT_Error FontSession::CloseFace() {
    const FT_Error error = FT_Done_Face(face_);
    face_ = nullptr;
    return error;
}

}  // namespace glyphbake

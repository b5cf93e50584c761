/*
 * Builds a reader face's preview font from the face's own file, using the family and style names
 * Qt reads from it.
 */
#include "settings/FacePreviewFont.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>

#include "settings/FontFaceList.h"
#include "widgets/TextConversion.h"

namespace {

struct FileFamily {
    QString family;
    QString style;
};

// Each file is added once; its family and style name as Qt reads them.
const FileFamily& FamilyOfFile(const std::string& path) {
    // Kept for the program's life and keyed by the decoded path; a file that fails is stored with
    // empty names, so it is never added again.
    static QHash<QString, FileFamily> known;
    const QString file = QFile::decodeName(QByteArray::fromStdString(path));
    const auto found = known.constFind(file);
    if (found != known.constEnd()) return *found;
    FileFamily family;
    if (QFontDatabase::addApplicationFont(file) >= 0) {
        const QRawFont raw(file, 12);
        if (raw.isValid()) family = {raw.familyName(), raw.styleName()};
    }
    return *known.insert(file, family);
}

}  // namespace

QFont FacePreviewFont(const FontFace& face, int pointSize) {
    const FileFamily& family = FamilyOfFile(face.path);
    // With no family read, the listed name is used and Qt picks a matching font.
    QFont font(family.family.isEmpty() ? toQString(face.name) : family.family);
    if (!family.style.isEmpty()) font.setStyleName(family.style);
    font.setPointSize(pointSize);
    return font;
}

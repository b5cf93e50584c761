/*
 * Lays out the Font page's small and large font groups side by side and applies them through the
 * reader's command file. On first show, both groups get the same TrueType faces, listed from the
 * configured font directory, and show the reader's installed fonts. OnApply first checks point
 * sizes. It then writes and copies a command file that turns pagination off and resets each
 * changed family. Next it reopens the command file for each family's converted files and user-font
 * command, followed by pagination on and a filler. Only at the end does it append every path to
 * the send list in one step.
 */
#include "settings/LXPageFont.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <filesystem>

#include "library/StringIds.h"
#include "lumolink/LumoCmd.h"
#include "lumolink/LumoConnect.h"
#include "lumolink/LumoStatus.h"
#include "lumolink/platform/PrivateTempDir.h"
#include "settings/FamilyConversion.h"
#include "settings/FontDirectory.h"
#include "settings/FontFaceList.h"
#include "settings/LXFontGroup.h"
#include "widgets/UserPrompts.h"

namespace {

// The page start lists the faces and reads the reader's status, which may take a while.
class WaitCursor {
public:
    // Holds the wait cursor for the scope of OnFirstShow and restores it on every exit. Copying is
    // deleted so that each override is restored exactly once.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// %1 is kReaderFontLimitK, the size limit in kilobytes shown to the user.
QString OversizedFontWarning() {
    return CLXPageFont::tr(
               "The font file is larger than %1k bytes and might be rejected by the Lumo "
               "eBook.\nClick 'Cancel' to cancel the operation, and then you can choose a "
               "smaller font.  Click 'OK' if you are sure you want to download this font.")
        .arg(kReaderFontLimitK);
}

}  // namespace

CLXPageFont::CLXPageFont(CLumoConnect& reader, std::vector<std::string>& sendList,
                         UserPrompts& prompts, const CLXSettingsStore& settings, QWidget* parent)
    : CLXConfigPage(tr("Font"), reader, sendList, prompts, parent),
      m_settings(settings),
      m_small(new CLXFontGroup({tr("Small Print"), tr("&Use Lumo eBook Default"), tr("&Font Name"),
                                tr("&Size"), tr("Currently installed small font:")},
                               QStringLiteral("small"), this)),
      m_large(new CLXFontGroup({tr("Large Print"), tr("Use &Lumo eBook Default"), tr("Font &Name"),
                                tr("Si&ze"), tr("Currently installed large font:")},
                               QStringLiteral("large"), this)),
      m_families{{m_large, FAMILY_SIZE_LARGE, "LARGE"}, {m_small, FAMILY_SIZE_SMALL, "SMALL"}} {
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_small);
    layout->addWidget(m_large);
}

void CLXPageFont::OnFirstShow() {
    WaitCursor wait;
    // The faces are listed once and the same list is given to both groups.
    const std::vector<FontFace> faces = ListFontFaces(ListTrueTypeFiles(m_settings));
    m_large->SetFaces(faces);
    m_small->SetFaces(faces);

    CLumoStatus& status = *Reader().GetStatus();
    CLumoFont large, small;
    // The installed fonts are shown only when both status reads succeed and both face names are
    // non-empty. If either check fails, neither group shows an installed font.
    if (status.GetLargeFont(large) == EB_ERR_SUCCESS &&
        status.GetSmallFont(small) == EB_ERR_SUCCESS && *large.GetFace() && *small.GetFace()) {
        m_large->ShowInstalled(large);
        m_small->ShowInstalled(small);
    }
    // Previews are drawn whether or not the installed fonts could be read.
    m_large->DrawPreview();
    m_small->DrawPreview();
}

// A changed group that is set back to the reader default makes no files. It only gets the reset
// commands written into the first command file.
bool CLXPageFont::MakesFiles(const Family& family) {
    return family.group->IsChanged() && !family.group->UsesDefault();
}

bool CLXPageFont::OnApply() {
    // With no change in either group, the command file is left untouched and the apply succeeds.
    if (!m_large->IsChanged() && !m_small->IsChanged()) return true;
    for (const Family& family : m_families) {
        // Sizes are checked for both families before anything is written. A zero size therefore
        // stops the apply with no file changed and moves focus to that group's size box.
        if (MakesFiles(family) && family.group->PointSize() == 0) {
            Prompts().tell(programName(), tr("Please enter a valid point size."),
                           UserPrompts::Icon::Exclamation);
            family.group->FocusSize();
            return false;
        }
    }

    CLumoCmd& cmd = *Reader().GetCmds();
    cmd.ReOpen();
    cmd.SetPagination(0);
    for (const Family& family : m_families) {
        // An unchanged family keeps its fonts. A changed family, even one switched to the default,
        // gets its built-in font selected and its user font erased.
        if (!family.group->IsChanged()) continue;
        cmd.SetDefaultFont(family.size);
        cmd.EraseUserFont(family.size);
    }
    cmd.Close();
    // An empty path means the copy failed. Nothing has been queued yet, so the send list stays as
    // it was.
    std::vector<std::string> files{CopyCommandFile("first")};
    if (files.front().empty()) return false;

    // Reopening starts a second command file, which holds the install commands for the new fonts.
    cmd.ReOpen();
    for (const Family& family : m_families) {
        // On a failed conversion the command file is closed before returning. The files gathered
        // so far are dropped, not queued.
        if (MakesFiles(family) && !ConvertFamilyFiles(family, files)) {
            cmd.Close();
            return false;
        }
    }
    cmd.SetPagination(1);
    cmd.AddFiller();
    cmd.Close();
    // Write failures are checked only after Close, so they cover every command written since the
    // reopen.
    if (cmd.WriteFailed()) {
        ShowError(ids::kTempFileError);
        return false;
    }
    // The command file itself goes last, under the name the reader runs. This page applies
    // after every other page of the sheet, so no later ReOpen can empty it before it is sent.
    files.push_back(cmd.GetPath());
    // Queued order: the "first" copy, then each family's font files (large before small), then the
    // install command file.
    SendList().insert(SendList().end(), files.begin(), files.end());
    // Clearing the changed marks makes a second OK with no new edits return at the first check.
    ClearChanges();
    return true;
}

bool CLXPageFont::ConvertFamilyFiles(const Family& family, std::vector<std::string>& files) {
    // An empty temp folder path is treated as a temp-file error.
    const std::filesystem::path& folder = lumolink::PrivateTempDir();
    if (folder.empty()) {
        ShowError(ids::kTempFileError);
        return false;
    }
    CLXFontGroup& group = *family.group;
    const auto selected = group.SelectedFace();
    // With no face selected, conversion is skipped. The empty FamilyFiles goes to the failure
    // branch, which focuses the face list instead of the size box.
    const FamilyFiles made =
        selected ? ConvertFamily(family.word, group.Faces(), *selected, group.PointSize(), folder)
                 : FamilyFiles{};
    if (!made.converted) {
        ShowError(ids::kFontConversionFailed);
        if (selected) {
            group.FocusSize();
        } else {
            group.FocusFace();
        }
        return false;
    }
    // Declining the oversized-font warning clears both groups' changed marks and stops the apply.
    if (made.oversized && !Prompts().confirm(tr("Warning"), OversizedFontWarning())) {
        ClearChanges();
        return false;
    }
    const auto& names = made.readerNames;
    // The user-font command takes four reader file names, so readerNames must hold at least four
    // entries.
    Reader().GetCmds()->SetUserFont(family.size, names[0].c_str(), names[1].c_str(),
                                    names[2].c_str(), names[3].c_str());
    // The new font files go after the "first" copy and before the command file that is appended
    // last.
    files.insert(files.end(), made.madeFiles.begin(), made.madeFiles.end());
    return true;
}

void CLXPageFont::ClearChanges() {
    m_large->ClearChanged();
    m_small->ClearChanged();
}

// DlgDirList: fills a list box with the drives (as "[-c-]"), folders (as "[NAME]") and files
// of the current folder that the type asks for.
#include <string>

#include "platform/dos/dos.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"

namespace {

// Fills a list box from a DOS file search and the drive table, and can show the current drive in a
// static control. DlgDirList empties the list, then AddEntries adds folders and files, then
// AddDrives the drives. The type bits steer both the search and the filter on what it returns.
constexpr const char* kAllFiles = "*.*";
constexpr unsigned kFileAttributes = _A_RDONLY | _A_HIDDEN | _A_SYSTEM | _A_ARCH;

void AddLine(HWND list, const std::string& line) {
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void AddDrives(HWND list) {
    for (const plat::dos::Drive& drive : plat::dos::DriveTable()) {
        const char letter = static_cast<char>(drive.letter - 'A' + 'a');
        AddLine(list, std::string("[-") + letter + "-]");
    }
}

// Folders and files of the pattern; with exclusive set only the kinds asked for, else the
// plain files as well.
void AddEntries(HWND list, const char* pattern, UINT type) {
    const bool exclusive = (type & DDL_EXCLUSIVE) != 0;
    const bool folders = (type & DDL_DIRECTORY) != 0;
    // The DDL_ bits for read-only, hidden, system and archive have the values of the DOS
    // attributes, so they pass straight into the search.
    const unsigned wanted = (type & kFileAttributes) | (folders ? _A_SUBDIR : 0u);
    find_t entry{};
    for (unsigned status = _dos_findfirst(pattern, wanted, &entry); status == 0;
         status = _dos_findnext(&entry)) {
        const std::string name(entry.name);
        const bool isFolder = (static_cast<unsigned char>(entry.attrib) & _A_SUBDIR) != 0;
        if (isFolder) {
            // The entry for the folder itself is dropped, but ".." stays and is listed as "[..]".
            if (folders && name != ".") {
                AddLine(list, "[" + name + "]");
            }
            continue;
        }
        const unsigned attributes = static_cast<unsigned char>(entry.attrib) & kFileAttributes;
        const bool plain = (attributes & ~(_A_RDONLY | _A_ARCH)) == 0;
        // Read-only and archive files count as plain, hidden and system ones do not. With type
        // 0x8020 (exclusive, archive) a file of attribute 0x20 is listed and one of 0x01 is not;
        // with type 0 both are.
        if ((!exclusive && plain) || (attributes & type & kFileAttributes) != 0) {
            AddLine(list, name);
        }
    }
}

} // namespace

int16_t DlgDirList(HWND hDlg, LPSTR lpPathSpec, int16_t nIDListBox, int16_t nIDStaticPath,
                   UINT wFiletype) {
    // An id of 0 means that the caller wants no list box or no path text; only a nonzero list id
    // that finds no control fails.
    const HWND list = nIDListBox != 0 ? GetDlgItem(hDlg, nIDListBox) : 0;
    if (nIDListBox != 0 && list == 0) {
        return FALSE;
    }
    if (nIDStaticPath != 0) {
        const char drive = plat::dos::CurrentDriveLetter();
        const std::string path =
            drive != 0 ? std::string(1, static_cast<char>(drive - 'A' + 'a')) + ":\\" : "";
        SetDlgItemText(hDlg, nIDStaticPath, path.c_str());
    }
    if (list == 0) {
        return TRUE;
    }
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // For 0xC000 AddEntries would find nothing to list, so the search is skipped. DDL_DRIVES alone
    // still lists the plain files before the drives.
    const bool drivesOnly =
        (wFiletype & (DDL_DRIVES | DDL_EXCLUSIVE)) == (DDL_DRIVES | DDL_EXCLUSIVE) &&
        (wFiletype & DDL_DIRECTORY) == 0 && (wFiletype & kFileAttributes) == 0;
    if (!drivesOnly) {
        const char* pattern =
            (lpPathSpec != nullptr && lpPathSpec[0] != '\0') ? lpPathSpec : kAllFiles;
        AddEntries(list, pattern, wFiletype);
    }
    if ((wFiletype & DDL_DRIVES) != 0) {
        AddDrives(list);
    }
    return TRUE;
}

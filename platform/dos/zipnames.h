// ZIP containers by other names: the file extensions besides .ZIP whose files the ZIP reader
// reads (JAR, DOCX, WHL ...). The front ends set the list; the walk asks it for each file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// True when files with this DOS extension (".JAR", with its dot, upper case as find next gives
// it) are ZIP containers besides .ZIP. None are unless a front end set the list.
BOOL IsZipName(LPCSTR lpszExtension);

namespace plat::dos {
// Host-side: the list itself. Not for the system's code.

// Where a list came from, for its messages.
enum class ZipNamesSource { Option, Environment, WinIni };

// "jar,whl,DOCX", "common" (the usual ZIP containers, which may join other entries) or
// "none". Each entry, with or without a leading '.', is a host extension of letters, digits
// and the punctuation DOS takes; the walk sees DOS names, so an entry stands for its first
// three characters upper-cased ("docx" for .DOC, as "Report.docx" shows as REPORT~1.DOC).
// The extensions of the other archive kinds are refused. False with the reason in error.
bool ParseZipNames(std::string_view text, ZipNamesSource source,
                   std::vector<std::string>& dosExtensions, std::string& error);
// Replaces the list (DOS extensions without the dot, as ParseZipNames gives them).
void SetZipNames(std::vector<std::string> dosExtensions);
const std::vector<std::string>& ZipNames();
// The list from TQWFIND_ZIP_NAMES when set and not empty, else from ZipNames= in the
// [tqwfind] section of WIN.INI (written only by the user), else none. On a bad value the list
// is left empty and false is returned with the reason in error.
bool LoadZipNames(std::string& error);

// The host extensions that "common" stands for, upper case, in the order they are shown.
const std::vector<std::string_view>& CommonZipNames();

} // namespace plat::dos

// The desktop program's first start: the WIN.INI that a setup program once wrote.
#pragma once

namespace plat {

enum class FirstStart { Written, AlreadyThere, Failed };

// When the Windows directory holds no WIN.INI, writes one (atomically, and never over a file
// that appeared meanwhile): a comment line, [Drives] with C= the home folder, and
// [EXTENSIONS] handing the usual document kinds to the desktop's default opener. An existing
// WIN.INI is never changed. One that cannot be written is said in one line on standard error.
FirstStart WriteFirstWinIni();

// Tests: called once the first WIN.INI's whole text is on disk, just before it takes its name
// (writtenPath: where the text waits; nullptr: no hook).
using FirstWinIniHook = void (*)(const char* writtenPath, const char* iniPath);
void SetFirstWinIniHook(FirstWinIniHook hook);

} // namespace plat

// The desktop program's first start: the WIN.INI that a setup program once wrote.
#pragma once

namespace plat {

enum class FirstStart { Written, AlreadyThere, Failed };

// When the Windows directory holds no WIN.INI, writes one (atomically, and never over a file
// that appeared meanwhile): a comment line, [Drives] with C= the home folder, and
// [EXTENSIONS] handing the usual document kinds to the desktop's default opener. An existing
// WIN.INI is never changed.
FirstStart WriteFirstWinIni();

} // namespace plat

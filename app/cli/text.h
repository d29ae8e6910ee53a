// Text at the front end's edge: the system's text is code page 1252, the host's is UTF-8,
// and nothing that came from outside reaches a terminal or splits a record unescaped.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// Where a text came from: the system (code page 1252: found lines, member names, messages)
// or the host (file paths, bytes as the file system holds them).
enum class Source { Ansi, Host };
// Whether control characters are escaped (for a terminal, and for records ended by a
// newline), kept as they are (only where the consumer asked for raw records: --print0 into
// a pipe), or kept for a JSON writer, which escapes them itself, with every byte that is no
// part of valid UTF-8 (or of the code page's text) as U+FFFD.
enum class Controls { Escape, Keep, Json };

// How a member name's stored bytes are read: in the chosen code page (--codepage), as UTF-8
// (the archive flags them so), or as the system's own code page 1252 (the member part of a
// found line, where the system converted a UTF-8 name already).
enum class Stored { CodePage, Utf8, SystemText };

// The one way out for outside text: appends text to out as UTF-8 (Ansi converted from code
// page 1252, host bytes as they are). With Escape, every control character (C0, DEL and C1)
// and every byte that is no part of valid UTF-8 is written as \a \b \t \n \v \f \r \e or
// \xHH, naming the byte of the source text, so it can neither act on a terminal nor end a
// line.
void AppendShown(std::string& out, std::string_view text, Source source, Controls controls);
std::string Shown(std::string_view text, Source source, Controls controls = Controls::Escape);

// A member name to UTF-8 as its stored bytes are read (Stored), control characters and bytes
// that begin no character as with AppendShown.
void AppendMemberName(std::string& out, std::string_view stored, Stored kind, Controls controls);
std::string MemberName(std::string_view stored, Stored kind, Controls controls);

// UTF-8 (the command line) to code page 1252. A character the code page lacks becomes '?' and
// clears allMapped; a byte that is not valid UTF-8 is taken as a code page byte already.
std::string AnsiFromUtf8(std::string_view utf8, bool& allMapped);

} // namespace cli

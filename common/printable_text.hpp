#pragma once
// Outside text (a setting, an option, a file name) as a message may show it: on
// one line, with no control character reaching the user's terminal.

#include <string>
#include <string_view>

namespace text {

/// raw with its control characters written out: \n, \r and \t by name, every
/// other C0 control and DEL as \xHH, a UTF-8 C1 control (U+0080 to U+009F) as
/// its two bytes \xc2\xHH, and the backslash as \\, so that the result is one
/// line and reads back as exactly one text. All other bytes are kept as they are.
std::string printable(std::string_view raw);

}  // namespace text

#include "printable_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableText, ControlCharactersAreWrittenOutAndEverythingElseKept) {
    struct Case {
        std::string raw;
        const char* shown;
    };
    const Case cases[] = {
        {"", ""},
        {"camera.lab:8080", "camera.lab:8080"},
        {"cam\nlab", "cam\\nlab"},
        {"cam\r", "cam\\r"},
        {"a\tb", "a\\tb"},
        {"\x1b[2Jcam", "\\x1b[2Jcam"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"C:\\videos\\record.avi", "C:\\\\videos\\\\record.avi"},
        {"\\n", "\\\\n"},  // a backslash and an n, not a newline
        {"\\\\.\\COM12", "\\\\\\\\.\\\\COM12"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 letters stay
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},                         // U+009B, a terminal's CSI
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},  // C1 ends; U+00A0 is no control
        {"\xc2", "\xc2"},  // a lead byte at the end leads nothing
        {" !\"~", " !\"~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string shown = text::printable(c.raw);
        EXPECT_EQ(shown, c.shown);
        for (const char byte : shown) EXPECT_FALSE((byte >= 0 && byte < 0x20) || byte == 0x7f) << "a control character remains";
    }
}

}  // namespace

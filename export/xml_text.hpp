#pragma once

#include <string>
#include <string_view>

namespace tavro::exporting {

// Appends `utf8_text` as XML character data: "&", "<" and ">" escaped, the
// characters XML 1.0 forbids (control characters other than tab, line feed
// and carriage return; U+FFFE, U+FFFF) left out, and a malformed byte
// replaced by U+FFFD, so the part always parses.
void append_xml_text(std::string& out, std::string_view utf8_text);

}  // namespace tavro::exporting

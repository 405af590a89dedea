// How a terminal shows the progress of long work after the text at the
// cursor: where it is drawn, and the bytes that draw it over what was drawn
// before. The same on every host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// True where progress is drawn: the screen is a terminal, and TERM (null when
// it is not set) is not "dumb", a terminal that may not move its cursor back.
bool ProgressDrawn(const char* term, bool screenIsTerminal);

// True when progress that ends `end` characters from the start of a line
// stays on that line of a terminal `columns` wide (0: the width is not
// known), short of its last column, where the cursor could not come back.
bool ProgressFits(std::size_t end, unsigned columns);

// The bytes that put `text` where `shownLength` characters of progress stand,
// the cursor right after it: back over the old characters, the text, spaces
// over what the old ones had beyond it, and back to the end of the text. An
// empty text wipes the old characters and leaves the cursor where they began.
std::string ProgressBytes(std::size_t shownLength, std::string_view text);

}  // namespace host

// The kept name: where an old file steps aside while its converted file
// takes its name, on a file system that cannot replace a name in one step.
// Its rule lives here alone: the name with its last character turned into
// '~', in the spelling it comes in ("MAIL.DAT" gives "MAIL.DA~", "mail.dat"
// gives "mail.da~"). Both hosts and KeptPath (host_files.h) use it.
#pragma once

#include <string>
#include <string_view>

namespace host {

constexpr char kKeptMark = '~';

// The kept name of a file's name. A name that ends in '~' already is its
// own kept name (so no file of such a name ever steps aside); "" stays "".
std::string KeptName(std::string_view name);

// The name that a kept file stands for: the kept file's spelling with its
// '~' turned back into the last character of `name` (the file as the
// program names it), in the letter case of the character before the '~'
// ("mail.da~" for "MAIL.DAT" gives "mail.dat"; where that is no letter,
// of the nearest letter before it). `name` as it is where `keptName` is no
// kept name of `name` in any spelling.
std::string NameBesideKept(std::string_view keptName, std::string_view name);

}  // namespace host

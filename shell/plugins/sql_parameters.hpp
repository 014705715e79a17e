#pragma once

// Statements reach the plugin with parameters "$1", "$2", ...; SQLite treats
// "$N" as a name, and for every parameter spelled with more than one
// character ("$N" and "?N" alike) it searches its list of names while it
// compiles the statement, which costs time square in the number of parameters
// (a 40-atom chunk has 520: a third of a millisecond per statement for that
// search alone). A bare "?" takes the next number without any search, so a
// parameter that comes in order is written "?", any other one "?N", which
// SQLite numbers the same way as the original text.

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavro::shell::plugins {

// `sql` with every "$N", ":N", "@N" and "?N" outside literals, quoted names
// and comments written as "?" when N is one more than the highest number so
// far, and as "?N" otherwise. A parameter with a name that is not a number is
// refused, since values are bound by number only.
Result<std::string> number_parameters(std::string_view sql);

}  // namespace tavro::shell::plugins

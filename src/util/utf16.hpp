#pragma once

// UTF-8, the text of the rest of the program, to and from the UTF-16 of every Windows call.
// Invalid input becomes U+FFFD rather than failing. Windows builds only.

#include <string>
#include <string_view>

namespace vidlark {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view wide);

}  // namespace vidlark

// TinyXML parses nested elements recursively: text nested deeper than any
// file of ours can be is refused before it reaches the parser.
#pragma once

#include <string>

namespace platform {

// Whether elements nest deeper than `limit`, scanning tags the way the
// parser meets them (comments, declarations and quoted values skipped).
bool XmlNestsDeeperThan(const std::string& text, int limit);

}  // namespace platform

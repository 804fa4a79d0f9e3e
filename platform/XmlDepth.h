// TinyXML parses nested elements recursively: text nested deeper than any
// file of ours can be is refused before it reaches the parser.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// TinyXML steps over a UTF-8 sequence by the length its first byte claims,
// even when the text ends sooner, and then reads on from there. Text handed
// to the parser ends in this many NULs, so such a step stays inside it.
inline constexpr size_t kXmlParserPadding = 8;
inline void PadForXmlParser(std::string* text) { text->append(kXmlParserPadding, '\0'); }

// Whether elements nest deeper than `limit`, scanning tags the way the
// parser meets them (comments, declarations and quoted values skipped).
bool XmlNestsDeeperThan(const std::string& text, int limit);

}  // namespace platform

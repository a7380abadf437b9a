#pragma once
#include <cstdint>
#include <filesystem>
#include <string_view>

#include <pugixml.hpp>

// Reading the files: attributes keep their order, comments and processing instructions
// stay nodes, text of blanks, TABs and line ends between elements is dropped.

// Parses a document held in memory; false when it is no XML document.
bool XmlParse(pugi::xml_document& Doc, std::string_view Text);
// Reads and parses a file; false when it cannot be read or parsed.
bool XmlLoadFile(pugi::xml_document& Doc, const std::filesystem::path& FileName);

// Names compared without regard to (Latin) case.
bool XmlSameName(std::string_view A, std::string_view B);

// The first element below Node (Node itself excluded), depth first in document order,
// whose name equals Name without regard to case; an empty node when there is none.
pugi::xml_node XmlFindByName(pugi::xml_node Node, std::string_view Name);

// A decimal 32-bit integer with an optional sign and nothing else; false otherwise.
bool ParseInt32(std::string_view S, int32_t& Value);

// The attribute at Position (0 = the first) as text, empty when there is none.
std::string_view XmlAttrText(pugi::xml_node Element, int Position);
// The attribute at Position as an integer, 0 when absent or not an integer.
int32_t XmlAttrInt(pugi::xml_node Element, int Position);
// The attribute named Name (any case) as an integer, 0 when absent or not an integer.
int32_t XmlAttrIntByName(pugi::xml_node Element, std::string_view Name);

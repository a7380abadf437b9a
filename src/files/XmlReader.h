#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reading the files: attributes keep their order, comments and processing instructions
// stay nodes, text of blanks, TABs and line ends between elements is dropped. Only a
// well-formed document is read.

// A file larger than this is refused unread: a real configuration is a few kilobytes.
inline constexpr std::uintmax_t MaxXmlFileSize = 2 * 1024 * 1024;

enum class TXmlNodeType { Element, Text, Comment, Instruction };

class TXmlNode {
public:
    TXmlNodeType Type() const { return FType; }
    bool IsElement() const { return FType == TXmlNodeType::Element; }
    // The element's name, or the target of a processing instruction.
    const std::string& Name() const { return FName; }
    // The text, the comment, or the data of a processing instruction.
    const std::string& Value() const { return FValue; }
    const std::vector<std::pair<std::string, std::string>>& Attrs() const { return FAttrs; }
    const std::vector<const TXmlNode*>& Children() const { return FChildren; }
    const TXmlNode* Parent() const { return FParent; }

private:
    friend class TXmlDocument;
    TXmlNodeType FType = TXmlNodeType::Element;
    std::string FName, FValue;
    std::vector<std::pair<std::string, std::string>> FAttrs;
    std::vector<const TXmlNode*> FChildren;
    const TXmlNode* FParent = nullptr;
};

// A parsed document. The nodes are held side by side, not inside each other, so that
// a deep document is neither built nor freed by recursion.
class TXmlDocument {
public:
    // The root element, or nullptr when the document holds none.
    const TXmlNode* DocumentElement() const { return FRoot; }
    // Parses Text; false, with the document left empty, when it is no well-formed document
    // (or declares entities, or names an external DTD).
    bool Parse(std::string_view Text);
    void Clear();

private:
    TXmlNode& Add(TXmlNodeType Type, TXmlNode* Parent);
    std::deque<TXmlNode> FNodes;
    const TXmlNode* FRoot = nullptr;
};

// Parses a document held in memory; false when it is no well-formed XML document.
bool XmlParse(TXmlDocument& Doc, std::string_view Text);
// Reads and parses a file; false when it is no regular file, is larger than MaxXmlFileSize,
// cannot be read or cannot be parsed.
bool XmlLoadFile(TXmlDocument& Doc, const std::filesystem::path& FileName);

// Names compared without regard to (Latin) case.
bool XmlSameName(std::string_view A, std::string_view B);

// The first element below Node (Node itself excluded), depth first in document order,
// whose name equals Name without regard to case; nullptr when there is none.
const TXmlNode* XmlFindByName(const TXmlNode* Node, std::string_view Name);

// A decimal 32-bit integer with an optional sign and nothing else; false otherwise.
bool ParseInt32(std::string_view S, int32_t& Value);

// The attribute at Position (0 = the first) as text, empty when there is none.
std::string_view XmlAttrText(const TXmlNode* Element, int Position);
// The attribute at Position as an integer, 0 when absent or not an integer.
int32_t XmlAttrInt(const TXmlNode* Element, int Position);
// The attribute named Name (any case) as an integer, 0 when absent or not an integer.
int32_t XmlAttrIntByName(const TXmlNode* Element, std::string_view Name);

#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An element of a document being written: its name, its attributes in the order they
// were set, and its child elements. The files need no text nodes.
class TXmlElement {
public:
    explicit TXmlElement(std::string Name) : FName(std::move(Name)) {}

    const std::string& Name() const { return FName; }
    const std::vector<std::pair<std::string, std::string>>& Attrs() const { return FAttrs; }
    const std::vector<std::unique_ptr<TXmlElement>>& Children() const { return FChildren; }

    // A new child appended after the others.
    TXmlElement& AddChild(std::string Name);
    // An element made elsewhere becomes the last child, with all it holds.
    void Attach(std::unique_ptr<TXmlElement> Child);
    // Appended after the attributes already set.
    void SetAttrText(std::string Name, std::string_view Value);
    void SetAttrInt(std::string Name, int64_t Value);

    // A compact element and all it holds go on one line, without indentation.
    bool Compact() const { return FCompact; }
    void SetCompact(bool Value) { FCompact = Value; }

private:
    std::string FName;
    std::vector<std::pair<std::string, std::string>> FAttrs;
    std::vector<std::unique_ptr<TXmlElement>> FChildren;
    bool FCompact = false;
};

// An attribute value as written: the five special characters as entities, TAB, LF and CR
// as character references (so that they read back unchanged), and every character XML
// cannot hold (other control characters, broken UTF-8) as "?".
std::string XmlEscape(std::string_view Text);

// The whole document: the declaration, then the root; one TAB per level, CR LF after
// every line, "/>" closing an element without children.
std::string XmlDocumentText(const TXmlElement& Root);

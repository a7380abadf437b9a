#pragma once
#include <cstdint>
#include <filesystem>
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

// Writes Text to a temporary file beside FileName, syncs it, renames it over FileName and syncs
// the folder, so that a failed or killed save leaves the old file as it was. The name is first
// looked up as given, so that the kernel follows its symbolic links under its own rules
// (fs.protected_symlinks); the file a link names is replaced and the link stays. A target that is
// no regular file (a FIFO, a device, a folder) is refused and left untouched, and an old file the
// user may not write is refused as a direct write would be; both with the system's text. On Linux
// the new file keeps the old one's owner, permissions, access ACL and extended attributes, exactly.
// A name that is no file yet gets the new file itself; a link that names no file is followed
// by the kernel, which creates that file (empty until the rename) under its rules.
// The old file is rewritten in place when it has other names (hard links), when its folder takes
// no temporary file, or when the new file could not keep its owner or attributes: then one write
// covers the whole file (a shorter text padded with blanks, which are cut off afterwards), after
// room for it was reserved, so a failure or a kill before or after that write leaves the old text
// or the new; a kill during the write itself can stop it between two pages. Where room cannot be
// reserved, the save is refused and the old file stays. A kill before the rename can leave the
// temporary file beside the old one. A failure throws std::system_error with the file's name and
// the system's text.
void SaveTextFile(const std::filesystem::path& FileName, std::string_view Text);

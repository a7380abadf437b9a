#include "XmlWriter.h"

TXmlElement& TXmlElement::AddChild(std::string Name)
{
    FChildren.push_back(std::make_unique<TXmlElement>(std::move(Name)));
    return *FChildren.back();
}

void TXmlElement::Attach(std::unique_ptr<TXmlElement> Child)
{
    if (Child)
        FChildren.push_back(std::move(Child));
}

void TXmlElement::SetAttrText(std::string Name, std::string_view Value)
{
    FAttrs.emplace_back(std::move(Name), std::string(Value));
}

void TXmlElement::SetAttrInt(std::string Name, int64_t Value)
{
    FAttrs.emplace_back(std::move(Name), std::to_string(Value));
}

namespace {

// Length of the well-formed UTF-8 sequence of an XML character at S[i], or 0.
size_t XmlCharLength(std::string_view S, size_t i)
{
    const auto b0 = static_cast<unsigned char>(S[i]);
    if (b0 < 0x80)
        return b0 >= 0x20 || b0 == 0x09 || b0 == 0x0A || b0 == 0x0D ? 1 : 0;
    size_t more;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) { more = 1; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { more = 2; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { more = 3; cp = b0 & 0x07; }
    else return 0;
    if (i + more >= S.size())
        return 0;
    for (size_t k = 1; k <= more; ++k) {
        const auto b = static_cast<unsigned char>(S[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < Least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        return 0;
    return more + 1;
}

void WriteElement(std::string& Out, const TXmlElement& E, int Depth, bool Compact)
{
    Compact = Compact || E.Compact();
    if (!Compact)
        Out.append(static_cast<size_t>(Depth), '\t');
    Out += '<';
    Out += E.Name();
    for (const auto& [name, value] : E.Attrs()) {
        Out += ' ';
        Out += name;
        Out += "=\"";
        Out += XmlEscape(value);
        Out += '"';
    }
    if (E.Children().empty()) {
        Out += "/>";
    } else {
        Out += '>';
        if (!Compact)
            Out += "\r\n";
        for (const auto& child : E.Children())
            WriteElement(Out, *child, Depth + 1, Compact);
        if (!Compact)
            Out.append(static_cast<size_t>(Depth), '\t');
        Out += "</";
        Out += E.Name();
        Out += '>';
    }
    if (!Compact)
        Out += "\r\n";
}

} // namespace

std::string XmlEscape(std::string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size();) {
        const size_t n = XmlCharLength(Text, i);
        if (n == 0) {
            out += '?';
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(Text.substr(i, n));
            i += n;
            continue;
        }
        switch (const char c = Text[i++]) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string XmlDocumentText(const TXmlElement& Root)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    WriteElement(out, Root, 0, false);
    return out;
}

#include "XmlReader.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace {
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

char Lower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }
} // namespace

bool XmlParse(pugi::xml_document& Doc, std::string_view Text)
{
    return static_cast<bool>(Doc.load_buffer(Text.data(), Text.size(), ParseOptions, pugi::encoding_auto));
}

bool XmlLoadFile(pugi::xml_document& Doc, const std::filesystem::path& FileName)
{
    std::ifstream f(FileName, std::ios::binary);
    if (!f)
        return false;
    const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    if (f.bad())
        return false;
    return XmlParse(Doc, text);
}

bool XmlSameName(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (Lower(A[i]) != Lower(B[i]))
            return false;
    return true;
}

pugi::xml_node XmlFindByName(pugi::xml_node Node, std::string_view Name)
{
    // Walks the subtree without recursion: a deep document cannot exhaust the stack.
    pugi::xml_node cur = Node.first_child();
    while (cur) {
        if (cur.type() == pugi::node_element && XmlSameName(cur.name(), Name))
            return cur;
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        while (cur && cur != Node && !cur.next_sibling())
            cur = cur.parent();
        if (!cur || cur == Node)
            break;
        cur = cur.next_sibling();
    }
    return {};
}

bool ParseInt32(std::string_view S, int32_t& Value)
{
    size_t i = 0;
    bool negative = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-'))
        negative = S[i++] == '-';
    if (i == S.size())
        return false;
    int64_t v = 0;
    const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()} : std::numeric_limits<int32_t>::max();
    for (; i < S.size(); ++i) {
        if (S[i] < '0' || S[i] > '9')
            return false;
        v = v * 10 + (S[i] - '0');
        if (v > limit)
            return false;
    }
    Value = static_cast<int32_t>(negative ? -v : v);
    return true;
}

std::string_view XmlAttrText(pugi::xml_node Element, int Position)
{
    if (Position < 0)
        return {};
    int k = 0;
    for (pugi::xml_attribute a = Element.first_attribute(); a; a = a.next_attribute(), ++k)
        if (k == Position)
            return a.value();
    return {};
}

int32_t XmlAttrInt(pugi::xml_node Element, int Position)
{
    int32_t v = 0;
    return ParseInt32(XmlAttrText(Element, Position), v) ? v : 0;
}

int32_t XmlAttrIntByName(pugi::xml_node Element, std::string_view Name)
{
    for (pugi::xml_attribute a = Element.first_attribute(); a; a = a.next_attribute()) {
        if (XmlSameName(a.name(), Name)) {
            int32_t v = 0;
            return ParseInt32(a.value(), v) ? v : 0;
        }
    }
    return 0;
}

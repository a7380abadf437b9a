#include "XmlReader.h"

#include <algorithm>
#include <limits>
#include <string>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#if defined(_WIN32)
#include <fstream>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Folds only ASCII letters, independent of the locale; bytes of multi-byte UTF-8 characters pass
// unchanged and so must match exactly.
char Lower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

std::string Utf8(QStringView S) { return S.toString().toStdString(); }

// A DOCTYPE may name the root and nothing else: declarations could add attributes or
// entities the file does not show, and an external subset is never fetched. That it names
// the root itself is checked when the root starts.
bool PlainDoctype(const QXmlStreamReader& R)
{
    // A "[" opens an internal subset, so <!DOCTYPE a> passes while <!DOCTYPE a []> is refused,
    // even with nothing declared.
    return R.dtdPublicId().isEmpty() && R.dtdSystemId().isEmpty() && !R.text().contains(u'[');
}

#if defined(_WIN32)
bool ReadWhole(const std::filesystem::path& FileName, std::string& Text)
{
    std::error_code ec;
    const auto st = std::filesystem::status(FileName, ec);
    if (ec || !std::filesystem::is_regular_file(st))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(FileName, ec);
    if (ec || size > MaxXmlFileSize)
        return false;
    std::ifstream f(FileName, std::ios::binary);
    if (!f)
        return false;
    // Asks for one byte above the bound, whatever size was reported: a count of 2097153 shows that
    // the file has grown too large since the check.
    Text.resize(MaxXmlFileSize + 1);
    f.read(Text.data(), static_cast<std::streamsize>(Text.size()));
    // A file shorter than the request sets the end and fail bits, which is the normal case here;
    // only bad() means a read error.
    if (f.bad())
        return false;
    Text.resize(static_cast<size_t>(f.gcount()));
    return Text.size() <= MaxXmlFileSize;
}
#else
bool ReadWhole(const std::filesystem::path& FileName, std::string& Text)
{
    // Not blocking: opening a FIFO for reading would wait for a writer.
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Closes the descriptor on every return below, and also when a resize throws.
    struct FdCloser {
        int Fd;
        ~FdCloser() { ::close(Fd); }
    } closer{fd};
    struct stat st {};
    // Checks the opened descriptor, not the name, so the file examined is the one read even if the
    // name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uintmax_t>(st.st_size) > MaxXmlFileSize)
        return false;
    // One byte more than the bound tells a file that grew since fstat.
    Text.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    // A read may deliver less than asked, so the loop runs until end of file. For a steady
    // 100-byte file the buffer holds 101 bytes: one read may give 100, the next gives 0 and ends
    // the loop.
    while (got < Text.size()) {
        const ssize_t n = ::read(fd, Text.data() + got, Text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
        if (got > MaxXmlFileSize)
            return false;
        // A full buffer means the file grew. The check above leaves got at or below the bound, so
        // this resize adds at least one byte and the next read never asks for zero bytes, which
        // would look like end of file.
        if (got == Text.size())
            Text.resize(std::min<size_t>(Text.size() * 2, MaxXmlFileSize + 1));
    }
    Text.resize(got);
    return true;
}
#endif

} // namespace

void TXmlDocument::Clear()
{
    FNodes.clear();
    FRoot = nullptr;
}

// Appending to a deque leaves references to its existing elements valid, which the parent and
// child pointers rely on; a vector would move the nodes. Children are linked in the order of the
// calls, which is document order.
TXmlNode& TXmlDocument::Add(TXmlNodeType Type, TXmlNode* Parent)
{
    TXmlNode& n = FNodes.emplace_back();
    n.FType = Type;
    n.FParent = Parent;
    if (Parent)
        Parent->FChildren.push_back(&n);
    return n;
}

bool TXmlDocument::Parse(std::string_view Text)
{
    Clear();
    QXmlStreamReader r(QByteArray(Text.data(), static_cast<qsizetype>(Text.size())));
    // Names and attributes as written: an xmlns attribute keeps its position.
    r.setNamespaceProcessing(false);
    TXmlNode* parent = nullptr; // nullptr: the top level
    TXmlNode* text = nullptr;   // the text node that adjacent character data joins
    bool ok = true;
    bool doctype = false;
    QString doctypeName;
    while (ok && !r.atEnd()) {
        const QXmlStreamReader::TokenType token = r.readNext();
        if (token != QXmlStreamReader::Characters || r.isCDATA())
            text = nullptr;
        switch (token) {
        case QXmlStreamReader::DTD:
            // One DOCTYPE, before the root: the stream reader lets a second or a late one pass.
            ok = !doctype && !FRoot && PlainDoctype(r);
            doctype = true;
            doctypeName = r.dtdName().toString();
            break;
        case QXmlStreamReader::EntityReference: // an entity that was not expanded
            ok = false;
            break;
        case QXmlStreamReader::StartElement: {
            if (!parent && doctype && r.qualifiedName() != doctypeName) {
                ok = false;
                break;
            }
            TXmlNode& e = Add(TXmlNodeType::Element, parent);
            e.FName = Utf8(r.qualifiedName());
            for (const QXmlStreamAttribute& a : r.attributes())
                e.FAttrs.emplace_back(Utf8(a.qualifiedName()), Utf8(a.value()));
            if (!parent)
                FRoot = &e;
            parent = &e;
            break;
        }
        case QXmlStreamReader::EndElement:
            parent = parent ? const_cast<TXmlNode*>(parent->FParent) : nullptr;
            break;
        case QXmlStreamReader::Characters:
            // Character data outside the root is an error the reader reports itself.
            if (!parent)
                break;
            if (r.isCDATA()) {
                Add(TXmlNodeType::Text, parent).FValue = Utf8(r.text());
            } else if (text) {
                text->FValue += Utf8(r.text());
            } else if (!r.isWhitespace()) {
                text = &Add(TXmlNodeType::Text, parent);
                text->FValue = Utf8(r.text());
            }
            break;
        case QXmlStreamReader::Comment:
            if (parent)
                Add(TXmlNodeType::Comment, parent).FValue = Utf8(r.text());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (parent) {
                TXmlNode& pi = Add(TXmlNodeType::Instruction, parent);
                pi.FName = Utf8(r.processingInstructionTarget());
                pi.FValue = Utf8(r.processingInstructionData());
            }
            break;
        default:
            break;
        }
    }
    if (!ok || r.hasError() || !FRoot) {
        Clear();
        return false;
    }
    return true;
}

bool XmlParse(TXmlDocument& Doc, std::string_view Text) { return Doc.Parse(Text); }

bool XmlLoadFile(TXmlDocument& Doc, const std::filesystem::path& FileName)
{
    // Parse does not run when reading fails, so the old content has to go here for a failed load
    // to leave the document empty.
    Doc.Clear();
    std::string text;
    return ReadWhole(FileName, text) && Doc.Parse(text);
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

const TXmlNode* XmlFindByName(const TXmlNode* Node, std::string_view Name)
{
    if (!Node)
        return nullptr;
    // Walks the subtree without recursion: a deep document cannot exhaust the stack.
    // Stack of (node, index of the next child to visit).
    std::vector<std::pair<const TXmlNode*, size_t>> path{{Node, 0}};
    while (!path.empty()) {
        // These are references into the vector. The index is advanced before emplace_back, which
        // may move the entries, and neither reference is used after it.
        auto& [cur, next] = path.back();
        if (next == cur->Children().size()) {
            path.pop_back();
            continue;
        }
        const TXmlNode* child = cur->Children()[next++];
        // Tested before its own children are pushed, which gives document order: in
        // <a><b><c/></b><c/></a> a search from a for "c" finds the one inside b.
        if (child->IsElement() && XmlSameName(child->Name(), Name))
            return child;
        if (!child->Children().empty())
            path.emplace_back(child, 0);
    }
    return nullptr;
}

bool ParseInt32(std::string_view S, int32_t& Value)
{
    size_t i = 0;
    bool negative = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-'))
        negative = S[i++] == '-';
    // Refuses an empty text and a lone sign. Value is written only on success.
    if (i == S.size())
        return false;
    int64_t v = 0;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()} : std::numeric_limits<int32_t>::max();
    for (; i < S.size(); ++i) {
        if (S[i] < '0' || S[i] > '9')
            return false;
        v = v * 10 + (S[i] - '0');
        // Checking after each digit keeps v below 21474836490, so the 64-bit product cannot
        // overflow however long the text is.
        if (v > limit)
            return false;
    }
    Value = static_cast<int32_t>(negative ? -v : v);
    return true;
}

std::string_view XmlAttrText(const TXmlNode* Element, int Position)
{
    if (!Element || Position < 0 || static_cast<size_t>(Position) >= Element->Attrs().size())
        return {};
    // A view into the node's own string, not a copy.
    return Element->Attrs()[static_cast<size_t>(Position)].second;
}

int32_t XmlAttrInt(const TXmlNode* Element, int Position)
{
    int32_t v = 0;
    return ParseInt32(XmlAttrText(Element, Position), v) ? v : 0;
}

int32_t XmlAttrIntByName(const TXmlNode* Element, std::string_view Name)
{
    if (!Element)
        return 0;
    for (const auto& [name, value] : Element->Attrs()) {
        // The first match decides: if its value is no integer the result is 0, and later
        // attributes differing only in case are not tried.
        if (XmlSameName(name, Name)) {
            int32_t v = 0;
            return ParseInt32(value, v) ? v : 0;
        }
    }
    return 0;
}

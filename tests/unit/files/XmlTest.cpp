#include <gtest/gtest.h>

#include "FilesFixture.h"
#include "XmlReader.h"
#include "XmlWriter.h"

namespace {

TEST(XmlEscapeTest, SpecialAndControlCharacters)
{
    struct Case {
        std::string In, Out;
    };
    // Broken UTF-8 yields one question mark per byte, so the three-byte surrogate gives three. The
    // explicit length 5 keeps the NUL inside the string. Tab, LF and CR become references rather
    // than question marks, and 0x7F passes unchanged.
    const Case cases[] = {
        {"a\"b&c'd<e>f", "a&quot;b&amp;c&apos;d&lt;e&gt;f"},
        {"tab\tlf\ncr\r", "tab&#9;lf&#10;cr&#13;"},
        {std::string("nul\0x", 5), "nul?x"},
        {"\x01\x1F\x7F", "??\x7F"},
        {"Кирн-ЗТ-Ц", "Кирн-ЗТ-Ц"},
        {"\xC2\x98", "\xC2\x98"},           // U+0098, a character XML holds
        {"\xD0", "?"},                       // a sequence cut short
        {"\xC0\xAF", "??"},                  // an overlong form
        {"\xED\xA0\x80", "???"},             // a surrogate
        {"\xEF\xBF\xBE", "???"},             // U+FFFE is no XML character
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlEscape(c.In), c.Out) << c.Out;
}

TEST(XmlWriterTest, LayoutOfNestedAndCompactElements)
{
    TXmlElement root("r");
    root.SetAttrInt("n", -5);
    root.SetAttrText("t", "");
    TXmlElement& a = root.AddChild("a");
    a.AddChild("b").SetAttrInt("x", 1);
    root.AddChild("empty");
    TXmlElement& holder = root.AddChild("holder");
    // A compact element is written without indentation or line breaks, and its children follow
    // suit. That is why the closing tag of its holder, with its own tab, stands on the same line
    // as </C> in the expected text.
    auto c = std::make_unique<TXmlElement>("C");
    c->SetCompact(true);
    c->AddChild("D").AddChild("E");
    // Attach takes over ownership, so c is empty after this line.
    holder.Attach(std::move(c));

    EXPECT_EQ(XmlDocumentText(root), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                     "<r n=\"-5\" t=\"\">\r\n"
                                     "\t<a>\r\n"
                                     "\t\t<b x=\"1\"/>\r\n"
                                     "\t</a>\r\n"
                                     "\t<empty/>\r\n"
                                     "\t<holder>\r\n"
                                     "<C><D><E/></D></C>\t</holder>\r\n"
                                     "</r>\r\n");
}

TEST(XmlReaderTest, ParseInt32IsStrict)
{
    struct Case {
        std::string Text;
        bool Ok;
        int32_t Value;
    };
    // The pairs around INT32_MAX and INT32_MIN mark the range: 2147483647 is accepted and
    // 2147483648 refused. A leading plus is allowed, but blanks, hexadecimal forms and fractions
    // are not.
    const Case cases[] = {
        {"0", true, 0},          {"258", true, 258},         {"+7", true, 7},
        {"-1", true, -1},        {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"99999999999999999999", false, 0},
        {"", false, 0},          {"-", false, 0},            {" 1", false, 0},
        {"1 ", false, 0},        {"0x10", false, 0},         {"$10", false, 0},
        {"1.5", false, 0},       {"1e3", false, 0},          {"abc", false, 0},
    };
    for (const auto& c : cases) {
        // The marker 12345 shows that a refused text leaves the caller's variable untouched.
        int32_t v = 12345;
        EXPECT_EQ(ParseInt32(c.Text, v), c.Ok) << "\"" << c.Text << "\"";
        if (c.Ok)
            EXPECT_EQ(v, c.Value) << c.Text;
        else
            EXPECT_EQ(v, 12345) << c.Text;
    }
}

TEST(XmlReaderTest, SearchIsDepthFirstCaseInsensitiveAndExcludesTheNode)
{
    TXmlDocument doc;
    ASSERT_TRUE(XmlParse(doc, "<x><a><deep id='1'/></a><DEEP id='2'/><x id='3'/><!--deep--></x>"));
    const TXmlNode* root = doc.DocumentElement();
    // The element with id 1 lies one level deeper but comes first in document order, so a
    // breadth-first search would return 2 here.
    EXPECT_EQ(XmlAttrText(XmlFindByName(root, "Deep"), 0), "1");
    EXPECT_EQ(XmlAttrText(XmlFindByName(root, "x"), 0), "3"); // the root itself is not found
    EXPECT_FALSE(XmlFindByName(root, "missing"));
    EXPECT_FALSE(XmlFindByName(XmlFindByName(root, "a"), "x")); // nothing outside the node
}

TEST(XmlReaderTest, AttributesByPositionAndByName)
{
    TXmlDocument doc;
    // Positions count from 0 in the order written, so position 4 is one past the last attribute
    // and gives an empty text or 0. The lookup by name ignores case.
    ASSERT_TRUE(XmlParse(doc, "<e b='12' a='x' FILEID='8' c='-1'/>"));
    const TXmlNode* e = doc.DocumentElement();
    EXPECT_EQ(XmlAttrInt(e, 0), 12);
    EXPECT_EQ(XmlAttrText(e, 1), "x");
    EXPECT_EQ(XmlAttrInt(e, 1), 0); // not an integer
    EXPECT_EQ(XmlAttrInt(e, 3), -1);
    EXPECT_EQ(XmlAttrText(e, 4), "");
    EXPECT_EQ(XmlAttrInt(e, 4), 0);
    EXPECT_EQ(XmlAttrIntByName(e, "FileID"), 8);
    EXPECT_EQ(XmlAttrIntByName(e, "d"), 0);
}

TEST(XmlReaderTest, WhitespaceBetweenElementsIsNoNodeButCommentsAre)
{
    TXmlDocument doc;
    // Runs of blanks between tags vanish, but a text with other characters keeps its outer blanks,
    // and a CDATA section survives even when it is a single blank. That leaves six nodes, the last
    // two both of type Text.
    ASSERT_TRUE(XmlParse(doc, "<l>\r\n\t <a/>\r\n\t<!-- c -->\r\n\t<b/>\r\n\t<?pi d?> x &amp; y <![CDATA[ ]]>\r\n</l>"));
    const auto& nodes = doc.DocumentElement()->Children();
    ASSERT_EQ(nodes.size(), 6u);
    const TXmlNodeType types[] = {TXmlNodeType::Element, TXmlNodeType::Comment, TXmlNodeType::Element,
                                  TXmlNodeType::Instruction, TXmlNodeType::Text, TXmlNodeType::Text};
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i]->Type(), types[i]) << i;
    EXPECT_EQ(nodes[1]->Value(), " c ");
    EXPECT_EQ(nodes[3]->Name(), "pi");
    EXPECT_EQ(nodes[4]->Value(), " x & y ");
    EXPECT_EQ(nodes[5]->Value(), " ");
}

TEST(XmlReaderTest, ADeepDocumentIsBuiltSearchedAndFreedWithoutRecursion)
{
    // One call level per element would need 200000 stack frames here, enough to exhaust a usual
    // stack.
    constexpr int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    text += "<last/>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    {
        // The inner scope makes the document's destructor run inside the test, so freeing the tree
        // is exercised too.
        TXmlDocument doc;
        ASSERT_TRUE(XmlParse(doc, text));
        const TXmlNode* last = XmlFindByName(doc.DocumentElement(), "LAST");
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Parent()->Name(), "a");
    }
}

TEST(XmlReaderTest, WrittenTextsReadBackUnchanged)
{
    // A parser turns a literal tab or line break in an attribute into a blank, so this text
    // returns unchanged only if the writer emits references for them.
    const std::string text = std::string("a\"&'<>\t\n\r z") + "Кирн \xC2\x98";
    TXmlElement root("r");
    root.SetAttrText("v", text);
    TXmlDocument doc;
    ASSERT_TRUE(XmlParse(doc, XmlDocumentText(root)));
    EXPECT_EQ(XmlAttrText(doc.DocumentElement(), 0), text);
}

} // namespace

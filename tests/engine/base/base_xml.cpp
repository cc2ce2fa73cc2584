/*
 * Tests for the XML wrapper: CXMLFile parses bytes from memory or a file, and CXMLNode and
 * CXMLNodeList handles read and edit the parsed tree. Handles keep their document alive, so they
 * stay usable after the CXMLFile that made them is gone or has loaded something else. Text is
 * UTF-8 in the document and on disk, while attribute getters and setters work in Windows-1252,
 * with "?" for anything that has no Windows-1252 form. Failures either throw std::exception with a
 * fixed message and write a log line giving the details, or return false, depending on the call.
 */
#include "engine/base/engine_xml.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using zftest::LogWatch;
using zftest::ReadTextFile;
using zftest::Bytes;
using zftest::TempDir;
using zftest::WriteText;

namespace {


// LoadXml throws on text it cannot parse, so a bad string fails the calling test at this point
// instead of yielding an empty document.
CXMLFile Parse(const std::string& text)
{
    CXMLFile xml;
    xml.LoadXml(Bytes(text));
    return xml;
}

// Turns a call into the message it threw, so a test can compare failure texts. A normal return
// gives "no exception", and only std::exception is caught here.
std::string ExceptionText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

// Member order matters: dir is built before cd reads its path, and cd is destroyed first. Relative
// paths such as "bad.xml" therefore land in the temporary folder.
class XmlFileTest : public ::testing::Test {
protected:
    TempDir dir;
    zftest::ScopedChdir cd{dir.path()};
};

} // namespace

TEST(XmlText, Windows1252AndUtf8)
{
    // every byte survives the way out and back
    std::string all;
    // Every non-zero byte is covered, including the 0x80 to 0x9F block, where Windows-1252 differs
    // from Latin-1.
    for (int i = 1; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(zf::Utf8ToCp1252(zf::Cp1252ToUtf8(all)), all);
    EXPECT_EQ(zf::Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(zf::Cp1252ToUtf8("caf\xE9"), "caf\xC3\xA9");

    struct Case { const char* utf8; const char* text; };
    // A character outside Windows-1252 becomes one "?" however many bytes it takes, as with the
    // four-byte case. Each broken sequence also gives a "?": a cut-off lead byte, a stray
    // continuation byte, an overlong form, or 0xFF. In "\xC3(" the "(" is not swallowed by the
    // failed lead byte, so the result is "?(".
    for (const Case& c : {Case{"caf\xC3\xA9", "caf\xE9"}, Case{"\xE2\x82\xAC 5", "\x80 5"}, Case{"\xE6\x97\xA5", "?"},
                          Case{"\xF0\x9F\x98\x80!", "?!"}, Case{"\xC3", "?"}, Case{"a\x80z", "a?z"}, Case{"\xC0\xAF", "?"},
                          Case{"\xE2\x82", "?"}, Case{"\xFF", "?"}, Case{"\xC3(", "?("}})
        EXPECT_EQ(zf::Utf8ToCp1252(c.utf8), c.text) << c.utf8;
}

TEST(XmlNode, TypedGettersWithDefaults)
{
    const CXMLFile xml = Parse(
        "<n hex=\"0x10\" dec=\"12\" empty=\"\" one=\"1\" zero=\"0\" two=\"2\" hexone=\"0x1\" word=\"abc\" "
        "f=\"2.25\" name=\"caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5\"/>");
    // The leading slash selects from the document root, so "/n" is the top element.
    const CXMLNode n = xml.SelectSingleNode("/n");
    ASSERT_TRUE(n.IsValid());
    EXPECT_EQ(n.GetIntAttribute("missing", 5), 5);
    EXPECT_EQ(n.GetIntAttribute("hex", 5), 16);
    EXPECT_EQ(n.GetIntAttribute("dec", 5), 12);
    EXPECT_EQ(n.GetIntAttribute("empty", 5), 0);  // present but empty is not the default

    struct BoolCase { const char* name; bool def; bool expected; };
    // Any non-zero number is true, including hex "0x1". The word "abc" reads as false even when
    // the default is true, so the default only applies when the attribute is missing.
    for (const BoolCase& c : {BoolCase{"one", false, true}, BoolCase{"zero", true, false}, BoolCase{"two", false, true},
                              BoolCase{"hexone", false, true}, BoolCase{"word", true, false}, BoolCase{"missing", true, true},
                              BoolCase{"missing", false, false}})
        EXPECT_EQ(n.GetBoolAttribute(c.name, c.def), c.expected) << c.name;

    EXPECT_FLOAT_EQ(n.GetFloatAttribute("missing", 1.5f), 1.5f);
    // A very small default comes back unchanged, not rounded to zero.
    EXPECT_FLOAT_EQ(n.GetFloatAttribute("missing", 1e-7f), 1e-7f);
    EXPECT_FLOAT_EQ(n.GetFloatAttribute("f", 1.5f), 2.25f);
    EXPECT_EQ(n.GetAttribute("missing", "def"), "def");
    EXPECT_EQ(n.GetAttribute("name", "def"), "caf\xE9 \x80 ?");  // text arrives in Windows-1252
    EXPECT_EQ(n.GetName(), "n");
}

TEST(XmlNode, AnInvalidNodeGivesDefaults)
{
    // A default-constructed handle refers to no node, so every getter returns its default and the
    // setters return false.
    CXMLNode n;
    EXPECT_FALSE(n.IsValid());
    EXPECT_EQ(n.GetAttribute("a", "d"), "d");
    EXPECT_EQ(n.GetIntAttribute("a", 7), 7);
    EXPECT_TRUE(n.GetBoolAttribute("a", true));
    EXPECT_FLOAT_EQ(n.GetFloatAttribute("a", 2.5f), 2.5f);
    EXPECT_FALSE(n.SetAttribute("a", "x"));
    EXPECT_FALSE(n.SetIntAttribute("a", 1));
    EXPECT_EQ(n.SelectNodes("x").GetLength(), 0);
    EXPECT_FALSE(n.SelectSingleNode("x").IsValid());
    EXPECT_EQ(n.GetValue(), "");
    EXPECT_TRUE(n.AppendChild(CXMLNode()));
    EXPECT_EQ(CXMLNodeList().GetLength(), 0);
    EXPECT_FALSE(CXMLNodeList().GetItem(0).IsValid());

    // a text node has no attributes either
    const CXMLFile xml = Parse("<a>text</a>");
    // text() selects the text child itself, which is a valid node with no attributes.
    CXMLNode text = xml.SelectSingleNode("/a/text()");
    ASSERT_TRUE(text.IsValid());
    EXPECT_EQ(text.GetAttribute("x", "d"), "d");
    EXPECT_FALSE(text.SetAttribute("x", "1"));
}

TEST(XmlNode, QueriesListsAndValues)
{
    const CXMLFile xml = Parse(
        "<Samples><Sample alias=\"a\"/><Group><Sample alias=\"b\"/></Group><Sample alias=\"c\"/>"
        "<label alias=\"l\">  Hello|World  </label><multi>one<b>two</b> three</multi></Samples>");
    const CXMLNodeList list = xml.SelectNodes("//Samples/Sample");
    ASSERT_EQ(list.GetLength(), 2);
    EXPECT_EQ(list.GetItem(0).GetAttribute("alias"), "a");
    EXPECT_EQ(list.GetItem(1).GetAttribute("alias"), "c");
    EXPECT_FALSE(list.GetItem(2).IsValid());
    // Indexes past either end give an invalid node rather than failing.
    EXPECT_FALSE(list.GetItem(-1).IsValid());
    EXPECT_EQ(xml.SelectNodes("//Sample").GetLength(), 3);
    EXPECT_EQ(xml.SelectNodes("//Sample[").GetLength(), 0);  // a broken query is an empty list
    EXPECT_FALSE(xml.SelectSingleNode("//Sample[").IsValid());
    EXPECT_FALSE(xml.SelectSingleNode("//Nothing").IsValid());
    EXPECT_EQ(xml.SelectSingleNode("//Sample").GetAttribute("alias"), "a");

    const CXMLNode group = xml.SelectSingleNode("//Group");
    EXPECT_EQ(group.SelectNodes("Sample").GetLength(), 1);
    EXPECT_EQ(group.SelectSingleNode("Sample").GetAttribute("alias"), "b");

    // GetValue trims blanks only at the ends. For multi it joins the text of all descendants in
    // order: "one" + "two" + " three" gives "onetwo three", and the inner blank before "three" is
    // kept.
    EXPECT_EQ(xml.SelectSingleNode("//label").GetValue(), "Hello|World");
    EXPECT_EQ(xml.SelectSingleNode("//multi").GetValue(), "onetwo three");
}

TEST(XmlNode, NodesOutliveTheirDocumentFacade)
{
    CXMLNode node;
    CXMLNodeList list;
    {
        const CXMLFile xml = Parse("<a><b v=\"1\"/><b v=\"2\"/></a>");
        node = xml.SelectSingleNode("/a");
        list = xml.SelectNodes("//b");
    }
    EXPECT_EQ(node.SelectNodes("b").GetLength(), 2);
    EXPECT_EQ(list.GetItem(1).GetIntAttribute("v"), 2);
}

TEST(XmlFile, LoadingAgainKeepsOldNodesUsable)
{
    CXMLFile xml = Parse("<a v=\"1\"><b/></a>");
    const CXMLFile shared = xml;  // copies share the document
    const CXMLNode old = xml.SelectSingleNode("/a");
    const CXMLNodeList oldList = xml.SelectNodes("//b");
    // Reloading swaps the document for xml and for its copy shared, while old and oldList still
    // refer to the previous tree.
    xml.LoadXml(Bytes("<c v=\"2\"/>"));
    EXPECT_EQ(old.GetIntAttribute("v"), 1);
    EXPECT_EQ(oldList.GetItem(0).GetName(), "b");
    EXPECT_EQ(shared.SelectSingleNode("/c").GetIntAttribute("v"), 2);
    EXPECT_THROW(xml.LoadXml(Bytes("<broken")), std::runtime_error);
    EXPECT_EQ(old.GetIntAttribute("v"), 1);
    EXPECT_FALSE(shared.SelectSingleNode("/c").IsValid());
}

TEST(XmlFile, BuildWriteAndReadBack)
{
    CXMLFile xml;
    ASSERT_TRUE(xml.CreateRoot("Profiles"));
    EXPECT_FALSE(xml.CreateRoot("Second"));  // one root only
    CXMLNode root = xml.SelectSingleNode("/Profiles");
    ASSERT_TRUE(root.IsValid());

    CXMLNode profile = xml.CreateNode("Profile");
    CXMLNode stats = xml.CreateNode("Stats");
    // Children can be added to a node that is not yet in the tree, and the whole subtree comes
    // along when the node is attached.
    EXPECT_TRUE(profile.AppendChild(stats));  // built below a node that is not attached yet
    EXPECT_TRUE(profile.SetAttribute("name", "Ren\xE9\xFF\x80\x81"));
    EXPECT_TRUE(root.AppendChild(profile));
    // handles keep working after the nodes were attached
    EXPECT_TRUE(profile.SetIntAttribute("score", -42));
    EXPECT_TRUE(stats.SetBoolAttribute("done", true));
    EXPECT_EQ(xml.SelectNodes("//Profile").GetLength(), 1);

    // The preset bytes show that GetXml replaces the buffer's contents instead of appending.
    std::vector<uint8_t> bytes = {9, 9, 9};
    xml.GetXml(bytes);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), 0);
    const std::string text(bytes.begin(), bytes.end() - 1);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("Ren\xC3\xA9\xC3\xBF\xE2\x82\xAC\xC2\x81"), std::string::npos) << "written as UTF-8";
    // The only zero in the buffer is the terminator at the end.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 1);

    CXMLFile back;
    ASSERT_TRUE(back.LoadXml(bytes));  // the trailing zero is accepted
    const CXMLNode p = back.SelectSingleNode("//Profiles/Profile");
    EXPECT_EQ(p.GetAttribute("name"), "Ren\xE9\xFF\x80\x81");
    EXPECT_EQ(p.GetIntAttribute("score"), -42);
    EXPECT_TRUE(p.SelectSingleNode("Stats").GetBoolAttribute("done"));

    // a node made by one document can be appended in another one
    CXMLFile other;
    other.CreateRoot("Other");
    // Made by xml but attached under other: the handle follows the node, and xml never contains
    // it.
    CXMLNode moved = xml.CreateNode("Moved");
    other.SelectSingleNode("/Other").AppendChild(moved);
    EXPECT_TRUE(moved.SetAttribute("k", "v"));
    EXPECT_EQ(other.SelectSingleNode("//Moved").GetAttribute("k"), "v");
    EXPECT_FALSE(xml.SelectSingleNode("//Moved").IsValid());

    // a tree built from another document's nodes, then attached, keeps its handles too
    CXMLNode outer = other.CreateNode("Outer");
    // Inner, made by xml, is first placed under Outer, made by other, and only then does Outer
    // join other's tree.
    CXMLNode inner = xml.CreateNode("Inner");
    outer.AppendChild(inner);
    other.SelectSingleNode("/Other").AppendChild(outer);
    EXPECT_TRUE(inner.SetAttribute("deep", "1"));
    EXPECT_EQ(other.SelectSingleNode("/Other/Outer/Inner").GetAttribute("deep"), "1");
}

TEST(XmlFile, CreateNodeRejectsBadNames)
{
    const LogWatch log;
    CXMLFile xml;
    EXPECT_EQ(ExceptionText([&] { xml.CreateNode("1abc"); }), "creating node error!");
    EXPECT_TRUE(log.Has("Error: creating node 1abc"));
    EXPECT_EQ(ExceptionText([&] { xml.CreateNode(""); }), "creating node error!");
    EXPECT_FALSE(xml.CreateRoot("a b"));
    EXPECT_TRUE(log.Has("Error: creating root node a b"));
}

TEST_F(XmlFileTest, LoadAndSave)
{
    WriteText(dir / "Settings/Config.xml", "<Config volume=\"50\"/>");
    // The file is on disk as Settings/Config.xml, yet it is found through backslashes and
    // different letter case.
    CXMLFile xml("settings\\config.XML");
    CXMLNode config = xml.SelectSingleNode("/Config");
    EXPECT_EQ(config.GetIntAttribute("volume", 0), 50);
    config.SetIntAttribute("volume", 75);
    config.SetAttribute("name", "\xE9");
    // An empty name saves to the path the file was loaded from, so the check reads
    // Settings/Config.xml.
    ASSERT_TRUE(xml.Save(""));  // back to the file it came from
    const std::string saved = ReadTextFile(dir / "Settings/Config.xml");
    EXPECT_NE(saved.find("volume=\"75\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("name=\"\xC3\xA9\""), std::string::npos) << saved;

    ASSERT_TRUE(xml.Save("Copy.xml"));
    EXPECT_EQ(CXMLFile("Copy.xml").SelectSingleNode("/Config").GetAttribute("name"), "\xE9");

    CXMLFile memory;
    memory.CreateRoot("x");
    EXPECT_FALSE(memory.Save(""));  // a document made in memory has no file of its own
}

TEST_F(XmlFileTest, FailureTexts)
{
    const LogWatch log;
    // The log quotes the path exactly as it was given, backslash included.
    EXPECT_EQ(ExceptionText([] { CXMLFile xml("Settings\\Nope.xml"); }), "error opening xml!");
    EXPECT_TRUE(log.Has("Error: failed to open XML file 'Settings\\Nope.xml'!"));

    WriteText(dir / "bad.xml", "<root>\n  <ok/>\n  <b>oops</c>\n</root>\n");
    EXPECT_EQ(ExceptionText([] { CXMLFile xml("bad.xml"); }), "XML parse error!");
    // The log names the file, the line number and that line's text, with < and > written as HTML
    // entities.
    EXPECT_TRUE(log.Has("Error: parse error - File: bad.xml, Line: 3, Source:   &lt;b&gt;oops&lt;/c&gt;")) << log.Text();

    WriteText(dir / "empty.xml", "");
    EXPECT_EQ(ExceptionText([] { CXMLFile xml("empty.xml"); }), "XML parse error!");
    CXMLFile memory;
    EXPECT_EQ(ExceptionText([&] { memory.LoadXml({}); }), "XML parse error!");
    EXPECT_EQ(ExceptionText([&] { memory.LoadXml(Bytes("<a>")); }), "XML parse error!");
    // A parse from memory has an empty file name in its log line.
    EXPECT_TRUE(log.Has("Error: parse error - File: , Line: 1"));
    EXPECT_FALSE(memory.SelectSingleNode("/a").IsValid());  // a failed parse leaves an empty document
}

TEST_F(XmlFileTest, OtherEncodingsOnDisk)
{
    // a byte-order mark, and UTF-16
    WriteText(dir / "bom.xml", "\xEF\xBB\xBF<a v=\"\xC3\xA9\"/>");
    EXPECT_EQ(CXMLFile("bom.xml").SelectSingleNode("/a").GetAttribute("v"), "\xE9");
    // A UTF-16 little-endian file with an FF FE mark. The length of 22 is passed because the text
    // contains zero bytes.
    WriteText(dir / "utf16.xml", std::string("\xFF\xFE<\0a\0 \0v\0=\0\"\0\xE9\0\"\0/\0>\0", 22));
    EXPECT_EQ(CXMLFile("utf16.xml").SelectSingleNode("/a").GetAttribute("v"), "\xE9");

    // a file that declares Latin-1 is saved as UTF-8 and reads back the same
    WriteText(dir / "latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xE9\"/>");
    // Declared Latin-1, 0xE9 still arrives as the same Windows-1252 byte.
    CXMLFile latin1("latin1.xml");
    EXPECT_EQ(latin1.SelectSingleNode("/a").GetAttribute("v"), "\xE9");
    ASSERT_TRUE(latin1.Save(""));
    EXPECT_EQ(CXMLFile("latin1.xml").SelectSingleNode("/a").GetAttribute("v"), "\xE9") << ReadTextFile(dir / "latin1.xml");
}

// One attribute name twice in an element is not XML: every reader refuses it alike, from a file or
// from memory, wherever the element lies, and the log names the place and the attribute.
TEST_F(XmlFileTest, AnAttributeGivenTwiceIsAParseError)
{
    const LogWatch log;
    // Besides the place, the log line names the repeated attribute.
    WriteText(dir / "level.xml", "<Level>\n  <Config field_width=\"4\"/>\n  <State moves=\"-1\" delay=\"1000\" moves=\"12\"/>\n</Level>\n");
    EXPECT_EQ(ExceptionText([] { CXMLFile xml("level.xml"); }), "XML parse error!");
    EXPECT_TRUE(log.Has("Error: parse error - File: level.xml, Line: 3, Source:   &lt;State moves=\"-1\" delay=\"1000\" "
                        "moves=\"12\"/&gt; (the attribute moves is given twice)"))
        << log.Text();

    // A repeat is refused whether the value is the same, the element lies deep, or the repeat
    // comes after ten other attributes.
    const char* const refused[] = {
        "<a x=\"1\" x=\"1\"/>",                                  // the same value
        "<a><b><c/><c y=\"\" z=\"2\" y=\"3\"/></b></a>",         // deep, not the first child
        "<a p=\"1\" q=\"2\" r=\"3\" s=\"4\" t=\"5\" u=\"6\" v=\"7\" w=\"8\" y=\"9\" z=\"0\" p=\"2\"/>",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        CXMLFile memory;
        EXPECT_EQ(ExceptionText([&] { memory.LoadXml(Bytes(text)); }), "XML parse error!");
        // Each refused parse leaves the document empty.
        EXPECT_FALSE(memory.SelectSingleNode("/a").IsValid());
    }
    // Names that only look alike are different attributes.
    const CXMLFile fine = Parse("<a x=\"1\" X=\"2\" x1=\"3\"><b x=\"4\"/></a>");
    // Attribute names are case-sensitive, and the same name on a child element is a separate
    // attribute.
    EXPECT_EQ(fine.SelectSingleNode("/a").GetIntAttribute("X", 0), 2);
    EXPECT_EQ(fine.SelectSingleNode("/a/b").GetIntAttribute("x", 0), 4);
}

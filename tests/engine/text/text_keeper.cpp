// Languages, label files and bitmap font tables.
#include "engine/text/engine_langtext.h"
#include "engine/base/engine_xml.h"
#include "engine/render/engine_texture.h"
#include "text_test_util.h"

#include <gtest/gtest.h>

using namespace texttest;

namespace {

// Every test in this fixture runs with the working directory changed to kFixtureDir, so relative
// paths such as "Settings\\Languages.xml" are read from the fixture data; the member is built
// before each test body runs.
class TextKeeperTest : public ::testing::Test {
protected:
    ScopedChdir _dir{kFixtureDir};
};

// Constructing the keeper reads only the language list: no fonts are loaded and the label map
// stays empty until SelectLanguage is called.
TEST_F(TextKeeperTest, ReadsTheLanguageListAndSelectsNothing)
{
    CTextKeeper keeper("Settings\\Languages.xml");
    ASSERT_EQ(keeper.GetLanguages().size(), 3u);
    EXPECT_EQ(keeper.GetLanguages()[0].name, "Testish");
    EXPECT_EQ(keeper.GetLanguages()[1].labels_file, "Labels_second.xml");
    EXPECT_EQ(keeper.GetLanguages()[0].primary_id, 7);
    EXPECT_EQ(keeper.GetLanguages()[2].primary_id, 0);
    EXPECT_EQ(keeper.GetFontCount(), 0u);
    EXPECT_TRUE(keeper.GetLabels().empty());
}

TEST_F(TextKeeperTest, SelectingALanguageLoadsItsFontsAndLabels)
{
    CTextKeeper keeper("Settings\\Languages.xml");
    // Index 1 is the second entry, whose labels file is "Labels_second.xml"; it yields four fonts,
    // the text "Hallo", and no "Defaults" label, which language 0 has.
    keeper.SelectLanguage(1);
    EXPECT_EQ(keeper.GetCurrentLanguage(), 1);
    EXPECT_EQ(keeper.GetFontCount(), 4u);
    EXPECT_EQ(keeper.GetLabel("Plain").text, "Hallo");
    EXPECT_FALSE(keeper.HasLabel("Defaults"));
    // Every screen writes with the fonts: the sweeps of the scene changes leave them uploaded (the
    // fixture's font without a texture has nothing to keep).
    size_t resident = 0;
    // Counts the fonts whose texture the shared texture cacher holds as resident; all but the
    // texture-less font are expected.
    for (size_t i = 0; i < keeper.GetFontCount(); ++i)
        resident += CTextureCacher::Instance().IsResident(keeper.GetFont(int(i)).texture) ? 1 : 0;
    EXPECT_EQ(resident, keeper.GetFontCount() - 1);
    // Choosing again replaces the labels.
    keeper.SelectLanguage(0);
    EXPECT_EQ(keeper.GetLabel("Plain").text, "Hello|world");
    // The cacher is reached through Instance(), so its resident set would otherwise carry into
    // later tests; it is emptied here.
    CTextureCacher::Instance().SetResidentPictures({});
}

TEST_F(TextKeeperTest, ALanguageOutOfRangeFallsBackToTheFirst)
{
    CTextKeeper keeper("Settings\\Languages.xml");
    // With three languages, 5 and 3 lie past the end and -1 before the start; each is logged with
    // its own number and language 0 is chosen instead, which gives its labels as well.
    for (int index : {5, 3, -1}) {
        // A fresh LogWatch on each pass makes each check see only that pass's messages.
        LogWatch log;
        keeper.SelectLanguage(index);
        EXPECT_TRUE(log.Has("Error: incorrect language #" + std::to_string(index) + " selected!"));
        EXPECT_EQ(keeper.GetCurrentLanguage(), 0);
        EXPECT_EQ(keeper.GetLabel("Plain").text, "Hello|world");
    }
}

TEST_F(TextKeeperTest, NoLanguagesAtAllIsFatal)
{
    CTextKeeper keeper("Settings\\NoLanguages.xml");
    LogWatch log;
    try {
        // With an empty language list, selecting even index 0 throws; the message keeps its quotes
        // and is also logged as an error.
        keeper.SelectLanguage(0);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "\"no languages found!\"");
    }
    EXPECT_TRUE(log.Has("Error: \"no languages found!\""));
}

TEST_F(TextKeeperTest, AMissingLanguageFileThrowsFromTheXmlLayer)
{
    // The file is read in the constructor, so a missing file throws before any SelectLanguage
    // call.
    EXPECT_THROW(CTextKeeper("Settings\\Absent.xml"), std::exception);
}

TEST_F(TextKeeperTest, LabelAttributesAndDefaults)
{
    CTextKeeper keeper("Settings\\Languages.xml");
    keeper.SelectLanguage(0);

    const TextLabel& plain = keeper.GetLabel("Plain");
    EXPECT_EQ(plain.alias, "Plain");
    EXPECT_EQ(plain.font_id, 1);
    EXPECT_EQ(plain.align, TextLabel::alRight);
    EXPECT_EQ(plain.param_count, 0);
    EXPECT_FLOAT_EQ(plain.style.height, 24.5f);
    EXPECT_EQ(plain.style.color, 0x80FF0000u);
    EXPECT_EQ(plain.style.spacing, 2);
    EXPECT_TRUE(plain.style.shadow);
    EXPECT_EQ(plain.style.shadow_color, 0x40102030u);
    EXPECT_FLOAT_EQ(plain.style.shadow_offset_x, 3.0f);
    EXPECT_FLOAT_EQ(plain.style.shadow_offset_y, 4.0f);

    // The file's defaults differ from those of the empty label.
    const TextLabel& def = keeper.GetLabel("Defaults");
    // Attributes left out of the file take these values, which differ from the empty label's
    // height 12, spacing 3 and white shadow.
    EXPECT_EQ(def.font_id, 0);
    EXPECT_EQ(def.align, TextLabel::alLeft);
    EXPECT_FLOAT_EQ(def.style.height, 0.0f);
    EXPECT_EQ(def.style.spacing, 0);
    EXPECT_EQ(def.style.color, 0xFFFFFFFFu);
    EXPECT_FALSE(def.style.shadow);
    EXPECT_EQ(def.style.shadow_color, 0x645B5B5Bu);
    EXPECT_FLOAT_EQ(def.style.shadow_offset_x, 1.0f);
    EXPECT_FLOAT_EQ(def.style.shadow_offset_y, 1.0f);

    EXPECT_EQ(keeper.GetLabel("Centred").align, TextLabel::alCenter);
    EXPECT_EQ(keeper.GetLabel("LowerCase").align, TextLabel::alLeft);
    // A label defined twice keeps the text of its first definition.
    EXPECT_EQ(keeper.GetLabel("Twice").text, "first");
    // A shadow offset with one number keeps the default for the other.
    EXPECT_FLOAT_EQ(keeper.GetLabel("HalfOffset").style.shadow_offset_x, 5.0f);
    EXPECT_FLOAT_EQ(keeper.GetLabel("HalfOffset").style.shadow_offset_y, 1.0f);
    // UTF-8 in the file arrives as Windows-1252 bytes; what the code page lacks becomes '?'.
    EXPECT_EQ(keeper.GetLabel("Accents").text, "Caf\xE9 \x80" "5 ?");
}

TEST_F(TextKeeperTest, ParameterCounts)
{
    CTextKeeper keeper("Settings\\Languages.xml");
    LogWatch log;
    keeper.SelectLanguage(0);
    const struct { const char* alias; int count; } cases[] = {
        {"Plain", 0}, {"TwoInts", 2}, {"Percent", 0}, {"Three", 2}, {"Triple", 1}, {"Stray", 1},
    };
    // "Three" has three parameters but is capped at 2, and only that label logs the warning,
    // exactly once.
    for (const auto& c : cases) EXPECT_EQ(keeper.GetLabel(c.alias).param_count, c.count) << c.alias;
    EXPECT_TRUE(log.Has("Warning: Label 'Three' has 3 params! Can be 0, 1 or 2 only. Extra params ignored."));
    EXPECT_EQ(log.Count("params! Can be"), 1u);

    // Each "%%" pair is an escaped percent and counts nothing; a lone '%' counts one. For example
    // "%%%" is one pair plus one lone sign, giving 1, and "%d%%" gives 1 from "%d".
    const struct { const char* text; int count; } texts[] = {
        {"", 0}, {"%", 1}, {"%%", 0}, {"%%%", 1}, {"%%%%", 0}, {"%d%%", 1}, {"%s|%d", 2}, {"a%%b%%c", 0},
    };
    for (const auto& t : texts) EXPECT_EQ(CTextKeeper::CountParams(t.text), t.count) << t.text;
}

TEST_F(TextKeeperTest, LongTextsAreCutTo512)
{
    CTextKeeper keeper("Settings\\Languages.xml");
    LogWatch log;
    keeper.SelectLanguage(0);
    // The limit is 512: 511 characters pass with no warning, a text of exactly 512 is kept whole
    // but still logs the warning, and 600 is cut to 512.
    EXPECT_EQ(keeper.GetLabel("Len511").text.size(), 511u);
    EXPECT_EQ(keeper.GetLabel("Len512").text, std::string(512, 'M'));
    EXPECT_EQ(keeper.GetLabel("Len600").text, std::string(512, 'N'));
    EXPECT_FALSE(log.Has("Label 'Len511' is too long"));
    EXPECT_TRUE(log.Has("Warning: Label 'Len512' is too long! Truncating to 512 symbols..."));
    EXPECT_TRUE(log.Has("Warning: Label 'Len600' is too long! Truncating to 512 symbols..."));
}

TEST_F(TextKeeperTest, AnUnknownAliasIsLoggedEachTimeAndGivesTheEmptyLabel)
{
    CTextKeeper keeper("Settings\\Languages.xml");
    keeper.SelectLanguage(0);
    LogWatch log;
    // Each lookup of an unknown alias logs again and returns a reference to the one shared empty
    // label, so its address equals GetEmptyLabel()'s.
    const TextLabel& a = keeper.GetLabel("NoSuchAlias");
    keeper.GetLabel("NoSuchAlias");
    EXPECT_EQ(log.Count("Error: text label 'NoSuchAlias' not found."), 2u);
    EXPECT_EQ(&a, &GetEmptyLabel());
    EXPECT_TRUE(a.alias.empty());
    EXPECT_TRUE(a.text.empty());
    EXPECT_EQ(a.font_id, 0);
    EXPECT_EQ(a.align, TextLabel::alLeft);
    EXPECT_EQ(a.param_count, 0);
    EXPECT_FLOAT_EQ(a.style.height, 12.0f);
    EXPECT_EQ(a.style.spacing, 3);
    EXPECT_EQ(a.style.color, 0xFFFFFFFFu);
    EXPECT_FALSE(a.style.shadow);
    EXPECT_EQ(a.style.shadow_color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(a.style.shadow_offset_x, 1.0f);
    EXPECT_FLOAT_EQ(a.style.shadow_offset_y, 1.0f);
}

TEST_F(TextKeeperTest, FontIdsOutOfRangeGiveFontZeroAndNoFontsThrows)
{
    CTextKeeper keeper("Settings\\Languages.xml");
    try {
        // Before any language is selected there are no fonts, and GetFont throws even for id 0.
        keeper.GetFont(0);
        FAIL() << "no exception without fonts";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "\"No fonts found!\"");
    }
    keeper.SelectLanguage(0);
    // With four fonts, ids 4, 99 and -1 all return a reference to font 0 and log the bad id.
    for (int id : {4, 99, -1}) {
        LogWatch log;
        EXPECT_EQ(&keeper.GetFont(id), &keeper.GetFont(0));
        EXPECT_TRUE(log.Has("Error: font id " + std::to_string(id) + " not found!"));
    }
}

// Compares the four edges of a glyph rectangle, tagging any failure with `what`.
void ExpectGlyph(const GlyphRect& g, float l, float t, float r, float b, const char* what)
{
    EXPECT_FLOAT_EQ(g.left, l) << what;
    EXPECT_FLOAT_EQ(g.top, t) << what;
    EXPECT_FLOAT_EQ(g.right, r) << what;
    EXPECT_FLOAT_EQ(g.bottom, b) << what;
}

TEST_F(TextKeeperTest, GlyphRectanglesFromTheFontTable)
{
    CTextKeeper keeper("Settings\\Languages.xml");
    LogWatch log;
    keeper.SelectLanguage(0);
    const FontDesc& f = keeper.GetFont(0);
    EXPECT_EQ(f.texture, "TEXTURES\\FONTS\\TEST.PNG");
    // Within a row each letter starts one past the previous right edge (9 then 10, 24 then 25),
    // and '?' begins a new row at top 20.
    ExpectGlyph(f.Glyph('A'), 0, 0, 9, 20, "A");
    ExpectGlyph(f.Glyph('B'), 10, 0, 24, 20, "B");
    ExpectGlyph(f.Glyph('C'), 25, 0, 37, 20, "C");
    ExpectGlyph(f.Glyph('?'), 0, 20, 9, 40, "?");
    ExpectGlyph(f.Glyph(' '), 10, 20, 17, 40, "space by its character");
    // Every undefined code draws the unknown letter.
    ExpectGlyph(f.Glyph('x'), 0, 20, 9, 40, "x");
    ExpectGlyph(f.Glyph(0xE9), 0, 20, 9, 40, "e acute");

    // Without an unknown letter undefined codes stay empty.
    const FontDesc& bare = keeper.GetFont(1);
    ExpectGlyph(bare.Glyph('C'), 25, 0, 37, 20, "C");
    // Without an unknown letter an undefined code gives the all-zero rectangle.
    ExpectGlyph(bare.Glyph('x'), 0, 0, 0, 0, "x");
    EXPECT_EQ(log.Count("Warning: load font: unknown symbol not defined."), 2u);   // fonts 1 and 3

    // A font without texture keeps no glyphs.
    EXPECT_TRUE(log.Has("Error: load font: font texture not defined."));
    // Font 2 has no texture, so even 'A' has an empty rectangle.
    ExpectGlyph(keeper.GetFont(2).Glyph('A'), 0, 0, 0, 0, "A of font 2");

    // Codes out of range are skipped and break the chain of right edges.
    const FontDesc& odd = keeper.GetFont(3);
    // Codes 0 and 256 fall outside 1 to 255 and are dropped with an error.
    EXPECT_TRUE(log.Has("Error: letter with code 0 out of code range. Ignored."));
    EXPECT_TRUE(log.Has("Error: letter with code 256 out of code range. Ignored."));
    // The letters next to the dropped codes end at 4 and 19 rather than where the next letter
    // begins.
    ExpectGlyph(odd.Glyph('A'), 0, 0, 4, 20, "A before a skipped letter");
    ExpectGlyph(odd.Glyph('Z'), 10, 0, 19, 20, "Z before an out-of-range letter");
}

TEST(TextKeeperGameData, EveryGameLabelUsesAFontThatExists)
{
    // Runs on the shipped game data rather than the fixture, checking every language it lists.
    ScopedChdir dir(ZF_GAME_DATA_DIR);
    CTextKeeper keeper("Settings\\Languages.xml");
    ASSERT_FALSE(keeper.GetLanguages().empty());
    for (int i = 0; i < static_cast<int>(keeper.GetLanguages().size()); ++i) {
        LogWatch log;
        keeper.SelectLanguage(i);
        EXPECT_GE(keeper.GetFontCount(), 3u);
        // Selecting a shipped language must log neither an error nor a warning.
        EXPECT_FALSE(log.Has("Error")) << log.Text();
        EXPECT_FALSE(log.Has("Warning")) << log.Text();
        for (const char* alias : {"VersionNumber", "Res_score_01", "Res_score_02", "Res_score_03", "Bonus_score",
                                  "Res_score_big_01", "Res_score_big_02", "Res_score_big_03", "No_moves_warn"})
            EXPECT_TRUE(keeper.HasLabel(alias)) << alias;
        for (const auto& [alias, label] : keeper.GetLabels()) {
            // Each label must name a font below the font count, so GetFont never falls back to
            // font 0, and must have a positive height.
            EXPECT_LT(label.font_id, static_cast<int>(keeper.GetFontCount())) << alias;
            EXPECT_GT(label.style.height, 0.0f) << alias;
            // Every byte of the text has a glyph in its font.
            const FontDesc& font = keeper.GetFont(label.font_id);
            for (unsigned char c : label.text) {
                // '|' is left out of the glyph check; every other byte of the text must have a
                // rectangle with positive height.
                if (c == '|') continue;
                EXPECT_GT(font.Glyph(c).bottom - font.Glyph(c).top, 0.0f) << alias << " " << c;
            }
        }
        // Every Windows-1252 character that the game may show has a glyph in every font.
        for (size_t id = 0; id < keeper.GetFontCount(); ++id)
            for (int c = 32; c < 256; ++c) {
                // Codes 32 to 255 must have positive height in every font; the width only has to
                // be non-negative, so a zero-width glyph passes.
                const GlyphRect& g = keeper.GetFont(static_cast<int>(id)).Glyph(static_cast<unsigned char>(c));
                EXPECT_GT(g.bottom - g.top, 0.0f) << "font " << id << " code " << c;
                EXPECT_GE(g.right - g.left, 0.0f) << "font " << id << " code " << c;
            }
    }
}

} // namespace

// Every text of every shipped dialog, laid out with the game's own fonts and filled with the longest
// value the game can put there (the longest title, the longest name a profiles file may hold,
// the longest number an int holds), stays inside its control and clear of the dialog's other texts.
#include "support/gui_test_util.h"

#include "engine/base/engine_xml.h"
#include "engine/core/engine_core_internal.h"
#include "engine/text/engine_langtext.h"
#include "gui/gui_dialog.h"
#include "gui/gui_indicators.h"
#include "gui/gui_kinds.h"
#include "menu/menu_main.h"
#include "player/player_gamevalues.h"
#include "player/player_prices.h"
#include "player/player_profiles.h"

#include <SDL.h>

#include <climits>
#include <optional>

namespace {

using guitest::LogWatch;

// A value of an indicator as the test sets it.
class TestValue : public AGameValue {
public:
    TestValue() : AGameValue("VAL_TEST") {}
    void Update() override {}
};

struct Box {
    float l = 0, t = 0, r = 0, b = 0;
    bool Inside(const Box& o) const { return l >= o.l - 0.5f && r <= o.r + 0.5f && t >= o.t - 0.5f && b <= o.b + 0.5f; }
    // Closer than the gap on both axes: two texts that touch read as one ("RealmScore").
    bool Overlaps(const Box& o, float gap) const { return l < o.r + gap && o.l < r + gap && t < o.b && o.t < b; }
    bool Holds(float x, float y) const { return x >= l && x <= r && y >= t && y <= b; }
    float Area() const { return (r - l) * (b - t); }
};

std::string Show(const Box& b)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.0f, %.0f)-(%.0f, %.0f)", b.l, b.t, b.r, b.b);
    return text;
}

Box BoxOf(const CBaseControl& c) { return {c.GetX(), c.GetY(), c.GetX() + c.GetWidth(), c.GetY() + c.GetHeight()}; }
Box BoxOf(CStaticLabel& label)
{
    label.Rebuild();
    const FRect& r = label.GetBoundingBox();
    return {r.left, r.top, r.right, r.bottom};
}

// The longest name a profile can have (a profiles file may hold it), of the widest letter.
const std::string kLongName(kMaxProfileNameLength, 'W');
// The widest number an int holds.
constexpr int kLongNumber = INT_MIN;

class TextFit : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software"); }

    TextFit() : _dir(ZF_GAME_DATA_DIR)
    {
        CEngineCore& core = CEngineCore::Instance();
        _ready = core.GetDevice() || core.Init("ZerafineTest", "Zerafine text fit", true);
        _previous = g_EngineCore;
        g_EngineCore = &core;
        CTextKeeper::Instance().SelectLanguage(0);
        CControlKinds::Instance().Reset();
        RegisterGameValues();
        _titles.Load("Settings\\Promotions.xml");
    }
    ~TextFit() override { g_EngineCore = _previous; }

    // The texts a string parameter of the label can be: every one the game can put there.
    std::vector<std::string> Strings(const std::string& alias) const
    {
        if (alias == "Menu_title") {
            std::vector<std::string> all;
            for (int t = 0; t < _titles.GetCount(); ++t)
                all.push_back(_titles.GetTitleText(t));
            return all;
        }
        if (alias == "Continue_epoch") {
            std::vector<std::string> all;
            for (int e = 1; e <= 7; ++e) all.push_back(CTextKeeper::Instance().GetLabel("City_Epoch_" + std::to_string(e)).text);
            return all;
        }
        if (alias == "Stats_time") return {"999:59"};
        if (alias == "Resources_amount") return {"Money", "Staff", "Food"};
        // Everything else a dialog prints as text is a player's name.
        return {kLongName};
    }

    // Every way the label's parameters can be filled with the longest values.
    std::vector<std::pair<CParamValue, CParamValue>> Fillings(const TextLabel& label) const
    {
        const std::string& format = label.text;
        const size_t first = format.find('%');
        if (label.param_count == 0 || first == std::string::npos) return {{CParamValue(), CParamValue()}};
        std::vector<std::pair<CParamValue, CParamValue>> out;
        const bool first_is_text = format.compare(first, 2, "%s") == 0;
        if (first_is_text)
            for (const std::string& s : Strings(label.alias)) out.emplace_back(CParamValue(s), CParamValue(kLongNumber));
        else
            out.emplace_back(CParamValue(kLongNumber), CParamValue(kLongNumber));
        return out;
    }

    zftest::ScopedChdir _dir;
    bool _ready = false;
    IEngineCore* _previous = nullptr;
    CPromotions _titles;
};

struct Text {
    std::string what;
    Box box;
    bool shown = true;
    int group = -1;   // the states of one indicator: only one shows at a time
    std::optional<Box> room;   // the control it must stay in (a button, an edit, a list)
    float x = 0, y = 0;        // its anchor, to find the panel it lies on
};

// Texts of one dialog that take turns at one place: the relax dialog fades its owner's line into its
// message and back.
bool Alternate(const std::string& a, const std::string& b)
{
    return (a == "Relax_owner" && b == "Relax_message") || (a == "Relax_message" && b == "Relax_owner");
}

// Side by side, texts keep this far apart.
constexpr float kGap = 4.0f;

// Checks the texts of one layout node against its panels and one another.
void CheckTexts(const std::string& where, const std::vector<Box>& panels, const std::vector<Text>& texts)
{
    const Box screen{0, 0, 800, 600};
    for (const Text& t : texts) {
        Box room = screen;
        if (t.room) {
            room = *t.room;
        } else {
            for (const Box& p : panels)
                if (p.Holds(t.x, t.y) && p.Area() < room.Area()) room = p;
        }
        EXPECT_TRUE(t.box.Inside(room)) << where << ": " << t.what << " " << Show(t.box) << " leaves " << Show(room);
        EXPECT_GT(t.box.r - t.box.l, 0.0f) << where << ": " << t.what << " is laid out";
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const Text& a = texts[i];
            const Text& b = texts[j];
            if (!a.shown || !b.shown || (a.group >= 0 && a.group == b.group)) continue;
            if (a.x == b.x && a.y == b.y) continue;   // alternatives at one place
            if (Alternate(a.what, b.what)) continue;
            EXPECT_FALSE(a.box.Overlaps(b.box, kGap)) << where << ": " << a.what << " " << Show(a.box) << " runs into "
                                                << b.what << " " << Show(b.box);
        }
}

TEST_F(TextFit, EveryTextOfEveryDialogFitsItsControlAtItsLongest)
{
    ASSERT_TRUE(_ready) << SDL_GetError();
    ASSERT_GE(_titles.GetCount(), 2);
    for (const char* file : {"Settings\\DialogsMenu.xml", "Settings\\DialogsGame.xml", "Settings\\DialogsCity.xml",
                             "Settings\\DialogsSelector.xml"}) {
        const CXMLFile doc{std::string(file)};
        // every node that lays out controls or indicators: dialogs, their parts and their pages
        const CXMLNodeList nodes = doc.SelectNodes("//*[Control or Indicators]");
        ASSERT_GT(nodes.GetLength(), 0) << file;
        for (int n = 0; n < nodes.GetLength(); ++n) {
            const CXMLNode node = nodes.GetItem(n);
            const std::string where = std::string(file) + " " + node.GetName() + " #" + std::to_string(n);
            LogWatch log;
            CBaseDialog dialog;
            ASSERT_TRUE(dialog.Load(node)) << where;
            std::vector<Box> panels;
            std::vector<Text> texts;
            // (each filling of a text is checked as its own layout against the others' longest)
            std::vector<std::vector<Text>> variants;
            for (const CBaseControlPtr& c : dialog.GetControls()) {
                if (dynamic_cast<CMenuPanel*>(c.get())) panels.push_back(BoxOf(*c));
                const bool shown = c->IsVisible();
                if (auto* label = dynamic_cast<CMenuLabel*>(c.get())) {
                    std::vector<Text> each;
                    for (const auto& [one, two] : Fillings(label->GetLabel().GetLabel())) {
                        if (label->GetLabel().GetLabel().param_count >= 2) label->SetParams(one, two);
                        else if (label->GetLabel().GetLabel().param_count == 1) label->SetParam(one);
                        each.push_back({label->GetLabel().GetLabel().alias, BoxOf(label->GetLabel()), shown, -1, {},
                                        c->GetX(), c->GetY()});
                    }
                    variants.push_back(each);
                } else if (auto* button = dynamic_cast<CMenuButton*>(c.get())) {
                    if (!button->HasCaption()) continue;
                    CStaticLabel& caption = button->GetCaption();
                    if (caption.GetLabel().param_count != 0) continue;   // the player's name: below
                    // A caption on its button stays on it; one placed beside it (a name plate under a
                    // picture) stays on the panel it lies on.
                    const Box box = BoxOf(caption);
                    const float cx = (box.l + box.r) / 2, cy = (box.t + box.b) / 2;
                    std::optional<Box> room;
                    if (BoxOf(*c).Holds(cx, cy)) room = BoxOf(*c);
                    texts.push_back({caption.GetLabel().alias, box, shown, -1, room, cx, cy});
                } else if (auto* edit = dynamic_cast<CMenuEdit*>(c.get())) {
                    // the longest name the edit takes, of its widest letter
                    edit->GetLabel().SetParam(std::string(edit->GetMaxLength(), 'W'));
                    texts.push_back({"the edit's text", BoxOf(edit->GetLabel()), shown, -1, BoxOf(*c), c->GetX(), c->GetY()});
                }
            }
            // Indicators: each state's text with the longest value the indicator can show (the states of
            // one indicator are alternatives: one shows at a time).
            const CXMLNodeList indicators = node.SelectNodes("Indicators/Indicator");
            for (int i = 0; i < indicators.GetLength(); ++i) {
                const CXMLNodeList states = indicators.GetItem(i).SelectNodes("State[Text]");
                std::vector<Text> each;
                for (int s = 0; s < states.GetLength(); ++s) {
                    const std::string alias = states.GetItem(s).SelectSingleNode("Text").GetAttribute("label");
                    for (const auto& filling : Fillings(CTextKeeper::Instance().GetLabel(alias))) {
                        CGameIndicatorState state;
                        state.Load(states.GetItem(s));
                        TestValue value;
                        if (filling.first.GetKind() == CParamValue::pvString) value.SetText(filling.first.GetText());
                        else value.SetValue(filling.first.GetInt());
                        state.Update(value, gvcValue | gvcRange | gvcState);
                        ASSERT_TRUE(state.GetLabel()) << where << " " << alias;
                        each.push_back({alias + " (indicator)", BoxOf(*state.GetLabel()), true, 1000 + i, {}, state.GetX(),
                                        state.GetY()});
                    }
                }
                if (!each.empty()) variants.push_back(each);
            }
            // Every filling of each text against the longest of the others.
            for (size_t v = 0; v < variants.size(); ++v)
                for (const Text& t : variants[v]) {
                    std::vector<Text> layout = texts;
                    for (size_t w = 0; w < variants.size(); ++w)
                        if (w != v && !variants[w].empty()) layout.push_back(variants[w].front());
                    layout.push_back(t);
                    CheckTexts(where, panels, layout);
                }
            if (variants.empty()) CheckTexts(where, panels, texts);
            EXPECT_FALSE(log.Has("Error")) << where << log.Text();
        }
    }
}

// The player's name of any length stays on the menu's name button; a list of players shows each name
// inside its rows.
TEST_F(TextFit, ANameOfAnyLengthStaysOnItsButtonAndInItsRow)
{
    ASSERT_TRUE(_ready) << SDL_GetError();
    const CXMLFile doc{std::string("Settings\\DialogsMenu.xml")};
    CMainDialog menu;
    ASSERT_TRUE(menu.Load(doc.SelectSingleNode("//Dialogs")));
    const auto button = menu.GetControl<CMenuButton>("ID_SELECT_PROFILE");
    for (const std::string& name : {std::string("Ann"), std::string(12, 'W'), kLongName}) {
        menu.ShowProfileName(name);
        const Box caption = BoxOf(button->GetCaption());
        EXPECT_TRUE(caption.Inside(BoxOf(*button))) << name.size() << " letters: " << Show(caption);
        const std::string shown = button->GetCaption().GetText();
        EXPECT_EQ(shown.substr(0, 3), name.substr(0, 3)) << "the name's beginning shows";
        if (name.size() <= 12) {
            EXPECT_EQ(shown, name);
        }
    }

    const CXMLNodeList lists = doc.SelectNodes("//Control[@type='LISTBOX']");
    ASSERT_GT(lists.GetLength(), 0);
    for (int n = 0; n < lists.GetLength(); ++n) {
        CBaseDialog dialog;
        CMenuListBox list(&dialog, nullptr);
        ASSERT_TRUE(list.Load(lists.GetItem(n)));
        list.SetItems({{"Ann", false}, {kLongName, false}, {std::string(12, 'W'), true}});
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            CStaticLabel printer = list.GetPrinter();
            printer.SetParam(list.GetShownText(row));
            printer.SetPosition(list.GetX(), list.GetY());
            const Box text = BoxOf(printer);
            const Box rows{list.GetX() + float(list.GetItemsLeft()), list.GetY(), list.GetX() + list.GetWidth(),
                           list.GetY() + list.GetHeight()};
            EXPECT_LE(text.r - text.l, rows.r - rows.l) << Show(text) << " in " << Show(rows);
            EXPECT_EQ(list.GetShownText(row).substr(0, 3), list.GetItems()[size_t(row)].text.substr(0, 3));
        }
        EXPECT_EQ(list.GetShownText(0), "Ann");
    }
}

} // namespace

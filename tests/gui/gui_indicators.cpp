// Game indicators: reading from a layout, binding to a game value by name, state choice and what
// the text, bar and icon show as the value changes.
#include "gui/gui_indicators.h"
#include "support/gui_test_util.h"

#include <functional>
#include <stdexcept>

using namespace guitest;

namespace {

// A game value whose next poll writes what the test scripted, by the value's own setting rules.
class ScriptedValue : public AGameValue {
public:
    explicit ScriptedValue(const std::string& name) : AGameValue(name) {}
    // Each poll is counted, then runs the scripted write if one is set. An unset write leaves the
    // value unchanged. The count lets a test see how often an indicator polls.
    void Update() override
    {
        ++polls;
        if (write) write(*this);
    }
    std::function<void(ScriptedValue&)> write;
    int polls = 0;
};

// A value holding any variant kind, floats and nothing included, which the setting rules do not
// offer; the variants belong to the (non-const) value, so writing them through the getters is sound.
class ForcedValue : public AGameValue {
public:
    explicit ForcedValue(const std::string& name) : AGameValue(name) {}
    void Update() override {}
    // The value and both bounds are written in place through the getters' references, bypassing
    // the setters.
    void Force(const CParamValue& v, const CParamValue& lo, const CParamValue& hi)
    {
        const_cast<CParamValue&>(GetValue()) = v;
        const_cast<CParamValue&>(GetMin()) = lo;
        const_cast<CParamValue&>(GetMax()) = hi;
    }
};

// Both states with id 1 are given, so loading logs the duplicate and keeps the first. Positions
// add up: dis_x 5 on pos_x 100 gives 105, dis_y 6 on pos_y 50 gives 56. Only state 0 sets
// render_when_zero to 0.
const char* const kScore = R"(
<Indicator src_id="VAL_SCORE">
  <State id="1" pos_x="100" pos_y="50">
    <Text dis_x="5" dis_y="6" label="Game.Score"/>
    <ProgressBar dis_x="10" dis_y="20" kind="0" width="100" height="10"/>
    <MainIcon dis_x="1" dis_y="2"><graphics texture="Textures\Menu\Button.png" width="8" height="8"/></MainIcon>
  </State>
  <State id="0" pos_x="0" pos_y="0" render_when_zero="0">
    <Text label="Game.Score"/>
    <MainIcon><graphics texture="Textures\Menu\Button.png" width="8" height="8"/></MainIcon>
  </State>
  <State id="1"><Text label="Other"/></State>
</Indicator>)";

struct Fixture {
    GuiEnvironment env{kCatalogue};
    CGameValuesStorage storage;
    ScriptedValue score{"VAL_SCORE"};
    // Registering makes src_id "VAL_SCORE" resolve to the fixture's own scripted value.
    Fixture() { storage.Register(&score); }
    std::unique_ptr<CGameIndicator> Load(const std::string& xml)
    {
        auto ind = std::make_unique<CGameIndicator>();
        ind->Load(Node(xml, "Indicator"), storage);
        return ind;
    }
};

} // namespace

TEST(GameIndicator, LoadsStatesByIdAndBuildsTheirPieces)
{
    Fixture f;
    LogWatch log;
    auto ind = f.Load(kScore);
    EXPECT_TRUE(log.Has("Error: creating indicator - state with id = 1 already present!"));
    EXPECT_EQ(ind->GetGameValue(), &f.score);
    ASSERT_EQ(ind->GetStates().size(), 2u);
    // State 0 is current after load, although state 1 is listed first.
    EXPECT_EQ(ind->GetCurrent(), ind->GetStates().at(0)) << "the lowest id shows first";

    const CGameIndicatorState& one = *ind->GetStates().at(1);
    ASSERT_TRUE(one.GetLabel());
    EXPECT_FLOAT_EQ(one.GetLabel()->GetX(), 105.0f);
    EXPECT_FLOAT_EQ(one.GetLabel()->GetY(), 56.0f);
    // The kept duplicate is the one with a bar, so its presence shows the first id 1 won.
    ASSERT_TRUE(one.GetBar()) << "the first of the duplicate ids stays";
    EXPECT_FLOAT_EQ(one.GetBar()->GetX(), 110.0f);
    // 110 is 100 + 10 and 70 is 50 + 20; the bar takes its width and height as given.
    EXPECT_FLOAT_EQ(one.GetBar()->GetY(), 70.0f);
    EXPECT_FLOAT_EQ(one.GetBar()->GetWidth(), 100.0f);
    EXPECT_FLOAT_EQ(one.GetBar()->GetHeight(), 10.0f);
    ASSERT_TRUE(one.GetIcon());
    // 101 is 100 + 1 and 52 is 50 + 2.
    EXPECT_FLOAT_EQ(one.GetIcon()->GetRect().left, 101.0f);
    EXPECT_FLOAT_EQ(one.GetIcon()->GetRect().top, 52.0f);
    // Without the attribute, a state renders when the value is zero.
    EXPECT_TRUE(one.RendersWhenZero());

    const CGameIndicatorState& zero = *ind->GetStates().at(0);
    EXPECT_FALSE(zero.GetBar()) << "an absent child builds no piece";
    EXPECT_FALSE(zero.RendersWhenZero());
}

TEST(GameIndicator, LoadFailures)
{
    Fixture f;
    {
        LogWatch log;
        // An indicator without states only fails a check and still returns; the bound value stays.
        auto ind = f.Load(R"(<Indicator src_id="VAL_SCORE"/>)");
        EXPECT_TRUE(log.Has("Verify {!_states.empty()} failed"));
        EXPECT_FALSE(ind->GetCurrent());
        f.env.engine.ClearRecords();
        ind->Draw();
        EXPECT_TRUE(f.env.engine.draws.empty()) << "no state draws nothing";
        // Draw polls the value once even when there is no state to draw.
        EXPECT_EQ(f.score.polls, 1);
    }
    {
        LogWatch log;
        CGameIndicator ind;
        // An unregistered value name throws, leaving the indicator with no value and no states.
        EXPECT_THROW(ind.Load(Node(R"(<Indicator src_id="VAL_LIVES"><State/></Indicator>)", "Indicator"), f.storage),
                     std::runtime_error);
        EXPECT_TRUE(log.Has("Error: try to obtain unregistered game value VAL_LIVES."));
        EXPECT_FALSE(ind.GetGameValue());
        EXPECT_TRUE(ind.GetStates().empty());
        ind.Draw();   // an indicator that never loaded does nothing
    }
    {
        LogWatch log;
        CGameIndicator ind;
        EXPECT_THROW(ind.Load(CXMLNode(), f.storage), std::runtime_error);
        EXPECT_TRUE(log.Has("Verify {node.IsValid()} failed"));
    }
    {
        // Loading again replaces the states and says so.
        auto ind = f.Load(kScore);
        LogWatch log;
        // Loading again fails a check but still goes on. The old states are dropped, and the
        // single new state 7 becomes current.
        ind->Load(Node(R"(<Indicator src_id="VAL_SCORE"><State id="7"/></Indicator>)", "Indicator"), f.storage);
        EXPECT_TRUE(log.Has("Verify {_states.empty()} failed"));
        ASSERT_EQ(ind->GetStates().size(), 1u);
        EXPECT_EQ(ind->GetCurrent(), ind->GetStates().at(7));
    }
}

TEST(GameIndicator, FirstUpdateAppliesEverythingEvenWithoutChangedBits)
{
    Fixture f;
    auto ind = f.Load(kScore);
    f.score.SetValue(40);
    f.score.SetRange(0, 80);
    f.score.SetState(1);
    // With every changed bit cleared, the first Update must still apply state, text, range and
    // position.
    f.score.ClearChanged();   // the value reports nothing new
    ind->Update();
    EXPECT_EQ(ind->GetCurrent(), ind->GetStates().at(1)) << "the state follows the value at once";
    const CGameIndicatorState& one = *ind->GetStates().at(1);
    EXPECT_EQ(one.GetLabel()->GetParam1(), CParamValue(40));
    EXPECT_EQ(one.GetBar()->GetMinPos(), 0);
    EXPECT_EQ(one.GetBar()->GetMaxPos(), 80);
    EXPECT_EQ(one.GetBar()->GetPos(), 40);
    // Every state takes the value, not only the current one.
    EXPECT_EQ(ind->GetStates().at(0)->GetLabel()->GetParam1(), CParamValue(40)) << "every state is updated";
    EXPECT_EQ(f.score.GetChanged(), 0);
}

TEST(GameIndicator, FollowsTheValueFrameByFrame)
{
    Fixture f;
    auto ind = f.Load(kScore);
    f.score.SetValue(0);
    f.score.SetRange(0, 100);
    // The first update applies range 0..100, which the steps below rely on.
    ind->Update();
    const CGameIndicatorState& one = *ind->GetStates().at(1);

    struct Step {
        int value, state;
        int shown_state, shown_value;
    };
    const Step steps[] = {
        {10, 1, 1, 10},
        {20, 2, 1, 20},   // no state 2: the current state stays
        {150, 0, 0, 100}, // the bar clamps to its range; the text shows the value
        {30, 0, 0, 30},
    };
    for (const Step& s : steps) {
        // The write runs inside the indicator's own poll during Update.
        f.score.write = [s](ScriptedValue& v) {
            v.SetValue(s.value);
            v.SetState(s.state);
        };
        ind->Update();
        EXPECT_EQ(ind->GetCurrent(), ind->GetStates().at(s.shown_state)) << s.value;
        // For value 150, the bar shows 100, the top of its range, while the text shows 150.
        EXPECT_EQ(one.GetBar()->GetPos(), s.shown_value) << s.value;
        EXPECT_EQ(one.GetLabel()->GetParam1(), CParamValue(s.value));
        EXPECT_EQ(f.score.GetChanged(), 0) << "the changed bits are cleared after every update";
    }
    // A change of range alone still reaches the bar's limits.
    f.score.write = [](ScriptedValue& v) { v.SetRange(10, 20); };
    ind->Update();
    EXPECT_EQ(one.GetBar()->GetMinPos(), 10);
    EXPECT_EQ(one.GetBar()->GetMaxPos(), 20);
}

TEST(GameIndicator, TwoIndicatorsOnOneValueBothSeeEveryChange)
{
    Fixture f;
    auto top = f.Load(kScore);
    auto dialog = f.Load(kScore);
    top->Update();
    dialog->Update();
    f.score.write = [](ScriptedValue& v) {
        v.SetValue(500);
        v.SetState(1);
    };
    top->Update();   // clears the value's changed bits
    // The second indicator updates after the first has cleared the value's changed bits, yet still
    // takes the new value and state.
    dialog->Update();
    for (auto* ind : {top.get(), dialog.get()}) {
        EXPECT_EQ(ind->GetCurrent(), ind->GetStates().at(1));
        EXPECT_EQ(ind->GetStates().at(1)->GetLabel()->GetParam1(), CParamValue(500));
        EXPECT_EQ(ind->GetStates().at(1)->GetBar()->GetPos(), 0) << "range 0..0 set by the first update";
    }
}

// The value kinds: bar range and position, text parameter and zero.
TEST(GameIndicator, ValueKindConversions)
{
    Fixture f;
    struct Case {
        CParamValue value, min, max;
        int bar_min, bar_max, bar_pos;
        bool zero;
    };
    // Float values truncate to the bar: 1.5..9.9 with 7.9 gives 1, 9 and 7. An int range on a
    // float value, a float beyond any int, and a text all leave the bar at 0..0 with position 0.
    // Zero covers 0, 0.0f, the empty text and the empty value.
    const Case cases[] = {
        {CParamValue(7), CParamValue(0), CParamValue(10), 0, 10, 7, false},
        {CParamValue(0), CParamValue(0), CParamValue(10), 0, 10, 0, true},
        {CParamValue(7.9f), CParamValue(1.5f), CParamValue(9.9f), 1, 9, 7, false},
        {CParamValue(7.9f), CParamValue(1), CParamValue(9), 0, 0, 0, false},   // int range on a float value
        {CParamValue(0.0f), CParamValue(0.0f), CParamValue(5.0f), 0, 5, 0, true},
        {CParamValue(3e30f), CParamValue(0.0f), CParamValue(3e30f), 0, 0, 0, false},   // beyond any int
        {CParamValue("Mayor"), CParamValue(1), CParamValue(5), 0, 0, 0, false},
        {CParamValue(""), CParamValue(1), CParamValue(5), 0, 0, 0, true},
        {CParamValue(), CParamValue(), CParamValue(), 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        // A fresh value, storage and indicator per case keep one case's state out of the next.
        ForcedValue value("VAL_X");
        CGameValuesStorage storage;
        storage.Register(&value);
        CGameIndicator ind;
        ind.Load(Node(R"(<Indicator src_id="VAL_X"><State><Text label="Game.Score"/>
                           <ProgressBar kind="0" width="100" height="10"/></State></Indicator>)",
                      "Indicator"),
                 storage);
        // The value is forced after loading, so the first Update is what applies it.
        value.Force(c.value, c.min, c.max);
        ind.Update();
        const CGameIndicatorState& s = *ind.GetCurrent();
        EXPECT_EQ(s.GetBar()->GetMinPos(), c.bar_min) << c.value.ToString();
        EXPECT_EQ(s.GetBar()->GetMaxPos(), c.bar_max) << c.value.ToString();
        EXPECT_EQ(s.GetBar()->GetPos(), c.bar_pos) << c.value.ToString();
        // The text parameter holds the value unchanged, whatever its kind.
        EXPECT_EQ(s.GetLabel()->GetParam1(), c.value) << c.value.ToString();
        EXPECT_EQ(s.IsValueZero(), c.zero) << c.value.ToString();
    }
}

TEST(GameIndicator, RenderWhenZero)
{
    Fixture f;
    auto ind = f.Load(kScore);
    struct Case {
        int state, value;
        bool drawn;
    };
    const Case cases[] = {
        {0, 0, false},   // hides zero: not even the icon
        {0, 5, true},
        {1, 0, true},    // attribute absent: zero shows
    };
    for (const Case& c : cases) {
        f.score.write = [c](ScriptedValue& v) {
            v.SetValue(c.value);
            v.SetState(c.state);
        };
        // Records are cleared so only this Draw's output counts.
        f.env.engine.ClearRecords();
        // Draw polls the value, so the scripted write takes effect within this call.
        ind->Draw();
        EXPECT_EQ(!f.env.engine.draws.empty(), c.drawn) << c.state << " " << c.value;
    }
}

// A text given a largest width is drawn smaller while its value would be wider, about the same
// middle line, and at its own size again once the value fits.
TEST(GameIndicator, ATextWiderThanItsRoomIsDrawnSmaller)
{
    Fixture f;
    auto ind = f.Load(R"(
<Indicator src_id="VAL_SCORE">
  <State id="0" pos_x="100" pos_y="50"><Text dis_x="5" dis_y="6" label="Menu_lives" max_width="40"/></State>
</Indicator>)");
    CStaticLabel& label = *ind->GetStates().at(0)->GetLabel();
    const float full = label.GetLabel().style.height;
    // 7 and 12 fit in 40 at full size. The largest and smallest int do not, so those are drawn
    // smaller.
    for (int value : {7, 2147483647, -2147483647 - 1, 12}) {
        SCOPED_TRACE(value);
        f.score.SetValue(value);
        ind->Update();
        label.Rebuild();   // as drawing lays it out
        const float width = label.GetBoundingBox().Width();
        EXPECT_LE(width, 40.0f);
        EXPECT_GT(width, 0.0f);
        const bool small = value == 7 || value == 12;
        EXPECT_EQ(label.GetLabel().style.height == full, small) << label.GetLabel().style.height;
        // At full size, the text sits at 56, which is 50 + 6. A smaller text moves off that line
        // to keep the same middle.
        EXPECT_EQ(label.GetY() == 56.0f, small) << label.GetY();
    }
}

// The lives of the game's top panels and of the menu's bottom panel, as shipped: a player's few
// lives show at the label's own size, and the most an int holds stays inside the room given.
TEST(GameIndicator, TheShippedLivesFitTheirPlaques)
{
    Fixture f;
    ScriptedValue lives{"VAL_LIVES"};
    // The lives value is registered beside the fixture's score, so the shipped indicators bound to
    // VAL_LIVES resolve.
    f.storage.Register(&lives);
    const std::pair<const char*, const char*> shipped[] = {
        {"Settings/DialogsGame.xml", "//GameTopDialog//Indicator[@src_id='VAL_LIVES']"},
        {"Settings/DialogsGame.xml", "//GameBonusTopDialog//Indicator[@src_id='VAL_LIVES']"},
        {"Settings/DialogsMenu.xml", "//MenuMainBottomDialog//Indicator[@src_id='VAL_LIVES']"}};
    for (const auto& [file, path] : shipped) {
        SCOPED_TRACE(path);
        const CXMLFile doc{std::string(file)};
        const CXMLNode node = doc.SelectSingleNode(path);
        // The room is the shipped max_width. A missing attribute reads 0 and fails the next
        // assertion.
        const float room = float(node.SelectSingleNode("State/Text").GetIntAttribute("max_width", 0));
        ASSERT_GT(room, 0.0f);
        CGameIndicator ind;
        ind.Load(node, f.storage);
        CStaticLabel& label = *ind.GetStates().at(0)->GetLabel();
        const float full = label.GetLabel().style.height;
        // Only values below 10 must keep the full height; 99 and the largest int need only fit the
        // room.
        for (int value : {3, 2147483647, 99, 9}) {
            SCOPED_TRACE(value);
            lives.SetValue(value);
            ind.Update();
            label.Rebuild();   // as drawing lays it out
            EXPECT_LE(label.GetBoundingBox().Width(), room);
            if (value < 10) {
                EXPECT_EQ(label.GetLabel().style.height, full);
            }
        }
    }
}

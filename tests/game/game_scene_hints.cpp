// The tutorial bubbles in the game scene, frame by frame on the shipped first level for a new player:
// the player's press is never taken by a bubble that closes or opens at that moment, a bubble the
// player has passed never comes again, and the clock's bubble at the real time bar stays on the screen.
#include "game_scene_fixture.h"

#include "game/game_hints.h"
#include "support/casual_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace gamescene;

class GameHints : public GameScene {
protected:
    // A new player in the first level, at its first bubble.
    bool AtFirstBubble()
    {
        g_User.Settings().not_show_hints = false;
        g_User.Settings().pass_smart_test = false;
        scene->FilterHints(g_User);
        EnterLevel(0);
        return Playing() && RunUntil([this] { return scene->GetState() == gssHintShown; }, 600);
    }
    // Closes the shown bubble with Return.
    void CloseWithReturn()
    {
        Key(kVkReturn);
        Frame();
    }
    // The centres of the cells of a chain the field can make now.
    std::vector<std::pair<int, int>> AChain()
    {
        const std::vector<std::vector<MoveCell>> chains = zftest::PossibleChains(scene->GetField());
        std::vector<std::pair<int, int>> points;
        if (chains.empty()) return points;
        for (const MoveCell& c : chains.front()) {
            float x = 0.0f, y = 0.0f;
            g_LevelCfg.CellToScreenCenter(c.cell, x, y);
            points.emplace_back(int(x), int(y));
        }
        return points;
    }
    // A drag through the chain as a hand makes it: onto the first ball, press, through the rest,
    // release, one frame each.
    void Drag(const std::vector<std::pair<int, int>>& chain)
    {
        mouse_x = chain[0].first;
        mouse_y = chain[0].second;
        Frame();
        mouse_down = true;
        for (const auto& [x, y] : chain) {
            mouse_x = x;
            mouse_y = y;
            Frame();
        }
        mouse_down = false;
        Frame();
    }
    int Chains() { return scene->GetField().GetLevelRecord().n_chains; }
    bool Settled()
    {
        return RunUntil([this] { return scene->GetField().IsIdle() && !scene->GetField().IsRefillPending(); }, 600);
    }
};

// The player drags a chain right after closing a bubble, and at each moment around the one at which
// the next bubble is due: the drag makes its chain, and the next bubble waits for the hand.
TEST_F(GameHints, ClosingABubbleNeverTakesThePlayersNextDrag)
{
    ASSERT_TRUE(initialized);
    // Untouched, the next bubble comes up this many frames after the first is closed.
    ASSERT_TRUE(AtFirstBubble());
    CloseWithReturn();
    int next_due = 0;
    while (scene->GetState() != gssHintShown && next_due < 3000) {
        Frame();
        ++next_due;
    }
    ASSERT_LT(next_due, 3000);
    scene->Leave();

    // The hand moves onto the first ball `after` frames after the close and presses in the next one.
    for (int after : {0, 1, next_due - 3, next_due - 2, next_due - 1}) {
        SCOPED_TRACE(after);
        ASSERT_TRUE(AtFirstBubble());
        CloseWithReturn();
        const std::vector<std::pair<int, int>> chain = AChain();
        ASSERT_FALSE(chain.empty());
        for (int i = 0; i < after; ++i) Frame();
        ASSERT_NE(scene->GetState(), gssHintShown);
        Drag(chain);
        ASSERT_TRUE(Settled());
        EXPECT_EQ(Chains(), 1) << "the drag made no chain";
        scene->Leave();
    }
}

// The hand rests on a ball, and the next bubble opens just as it presses (before the player could
// have seen it): the bubble gives way unread, the drag makes its chain, and the bubble comes again.
TEST_F(GameHints, ABubbleOpeningAsThePlayerPressesGivesWay)
{
    ASSERT_TRUE(initialized);
    ASSERT_TRUE(AtFirstBubble());
    CloseWithReturn();
    const std::vector<std::pair<int, int>> chain = AChain();
    ASSERT_FALSE(chain.empty());
    mouse_x = chain[0].first;
    mouse_y = chain[0].second;
    ASSERT_TRUE(RunUntil([this] { return scene->GetState() == gssHintShown; }, 3000));
    const int id = GetHintsManager().GetActiveId();
    Drag(chain);
    EXPECT_FALSE(GetHintsManager().IsActive());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Chains(), 1) << "the bubble took the drag";
    EXPECT_TRUE(GetHintsManager().IsToShow(id)) << "the bubble counts as read";
    EXPECT_TRUE(RunUntil([&] { return scene->GetState() == gssHintShown && GetHintsManager().GetActiveId() == id; }, 3000))
        << "the bubble given way to never came again";
    scene->Leave();
}

// A standing bubble keeps the presses on itself and off the field; a drag begun on the field beside
// it makes its chain and closes the bubble. Closed so before the player could have read it, the
// bubble is not seen: it comes again at the next calm moment. Closed after it was read, it is seen,
// as its button would have closed it, and never comes again.
TEST_F(GameHints, AStandingBubbleClosesForADragOnTheFieldBesideIt)
{
    ASSERT_TRUE(initialized);
    const struct { int frames; bool read; } stands[] = {{60, false}, {200, true}};
    for (const auto& stand : stands) {
        SCOPED_TRACE("the bubble stood " + std::to_string(stand.frames) + " frames");
        g_User.Settings().Shown_hints.clear();
        ASSERT_TRUE(AtFirstBubble());
        CHintsManager& hints = GetHintsManager();
        const int id = hints.GetActiveId();
        for (int i = 0; i < stand.frames; ++i) Frame();
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        for (const HintRecord& h : hints.GetHints())
            if (h.id == id) h.dialog->GetBounds(left, top, right, bottom);
        // On the bubble's text, above its button; beside the field, where nothing lies.
        const std::pair<int, int> beside_field{700, 300};
        ASSERT_LT(g_LevelCfg.PosToCell(float(beside_field.first), float(beside_field.second)), 0);
        for (const auto& [x, y] : {std::pair<int, int>{int(left + 20.0f), int(top + 20.0f)}, beside_field}) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            mouse_x = x;
            mouse_y = y;
            Frame();
            mouse_down = true;
            Frame();
            mouse_down = false;
            Frame();
            EXPECT_EQ(scene->GetState(), gssHintShown);
            EXPECT_EQ(hints.GetActiveId(), id);
        }
        // A chain whose first ball the bubble does not cover.
        std::vector<std::pair<int, int>> chain;
        for (const std::vector<MoveCell>& cells : zftest::PossibleChains(scene->GetField())) {
            chain.clear();
            for (const MoveCell& c : cells) {
                float x = 0.0f, y = 0.0f;
                g_LevelCfg.CellToScreenCenter(c.cell, x, y);
                chain.emplace_back(int(x), int(y));
            }
            const auto [x, y] = chain.front();
            if (x < left || x >= right || y < top || y >= bottom) break;
            chain.clear();
        }
        ASSERT_FALSE(chain.empty());
        Drag(chain);
        EXPECT_FALSE(hints.IsActive());
        ASSERT_TRUE(Settled());
        EXPECT_EQ(Chains(), 1) << "the bubble took the drag";
        EXPECT_EQ(g_User.IsHintShown(id), stand.read) << "seen in the player's profile";
        EXPECT_EQ(hints.IsToShow(id), !stand.read);
        // The next calm moments: the bubble comes again only when it was not read.
        bool again = false;
        for (int frame = 0; frame < 1500 && !again; ++frame) {
            if (scene->GetState() == gssHintShown) {
                again = hints.GetActiveId() == id;
                CloseWithReturn();
            }
            Frame();
        }
        EXPECT_EQ(again, !stand.read) << "the bubble closed by the drag";
        scene->Leave();
    }
}

// The move bubble teaches the first chain: once the player made it, the bubble does not come, not even
// when it was asked for before and waits in the queue; no bubble comes twice.
TEST_F(GameHints, APassedBubbleNeverComesAgain)
{
    ASSERT_TRUE(initialized);
    ASSERT_TRUE(AtFirstBubble());
    CHintsManager& hints = GetHintsManager();
    std::vector<int> shown{hints.GetActiveId()};
    CloseWithReturn();
    // The move bubble waits in the queue (the idle field asks for it too); then the player chains.
    hints.RequestHint(CHintsManager::kMoveHint);
    ASSERT_NE(std::find(hints.GetPending().begin(), hints.GetPending().end(), CHintsManager::kMoveHint),
              hints.GetPending().end());
    const std::vector<std::pair<int, int>> chain = AChain();
    ASSERT_FALSE(chain.empty());
    Drag(chain);
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Chains(), 1);
    // The rest of the level's bubbles, each closed as it comes, for half a minute of play.
    for (int frame = 0; frame < 1800; ++frame) {
        if (scene->GetState() == gssHintShown) {
            shown.push_back(hints.GetActiveId());
            CloseWithReturn();
        }
        Frame();
    }
    std::vector<int> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a bubble came twice";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), CHintsManager::kMoveHint), 0) << "the move bubble after the first chain";
}

// The clock's bubble points at the real time bar of the first level and lies wholly on the screen.
TEST_F(GameHints, TheClocksBubbleAtTheTimeBarIsOnTheScreen)
{
    ASSERT_TRUE(initialized);
    g_User.Settings().pass_smart_test = true;
    EnterLevel(0);
    ASSERT_TRUE(Playing());
    CHintsManager& hints = GetHintsManager();
    float b[4] = {}, a[2] = {};
    ASSERT_TRUE(hints.GetBounds(103, b, a));
    const HintRect margin{a[0] - b[0], a[1] - b[1], b[2] - b[0], b[3] - b[1]};
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(scene->GetField().GetHintTargetPosition(103, x, y, margin, true));
    ASSERT_TRUE(hints.ShowHint(103, x, y));
    float left = 0, top = 0, right = 0, bottom = 0;
    for (const HintRecord& h : hints.GetHints())
        if (h.id == 103) h.dialog->GetBounds(left, top, right, bottom);
    EXPECT_GE(left, 0.0f);
    EXPECT_GE(top, 0.0f);
    EXPECT_LE(right, 800.0f);
    EXPECT_LE(bottom, 600.0f);
    hints.HideActive();
}

} // namespace

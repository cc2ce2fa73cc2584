// A level in progress saved and restored, also through the saved game's form, and the saved
// levels the field and the player's files refuse.
#include "field_level_life.h"

using namespace fieldtest;

namespace {


class SavedLevel : public LevelLife {
protected:
    // A level played a little: a chain made, a tile broken, 12 345 ms after its start.
    FieldSaveRecord PlayAndSave(FieldSaveRecord& record)
    {
        path = Write(WithState(GridLevel({"1 1 1T 2t", "2 3lb 4 3", "3 4 2 4t"}),
                               "min=\"0\" max=\"100\" pos=\"50\" delta=\"-1\" delay=\"1000000\""));
        const uint32_t start = clock.Now();
        StartAndShow(path);
        FillTimeBar();
        Play({{0, 0}, {1, 0}, {2, 0}});
        field.AddTime(7);
        clock.Set(start + 12345);
        field.SaveGame(record);
        return record;
    }
    std::string path;
};

TEST_F(SavedLevel, ALevelSavedInProgressIsRestoredAsItWas)
{
    FieldSaveRecord saved;
    PlayAndSave(saved);
    EXPECT_TRUE(saved.exists);
    // The time played is the time the level's clock ran: from the end of its filling to the save.
    const int played = saved.elapsed_time;
    EXPECT_GT(played, 10000);
    EXPECT_LT(played, 12345);
    EXPECT_EQ(saved.remained_time, 57000);   // 50 seconds and 7 given back
    EXPECT_EQ(saved.stats.n_puzzles_broke, 1);
    const int score = field.GetStats().score;
    ASSERT_GT(score, 0);
    BallsFieldRecord balls;
    TilesFieldRecord tiles;
    field.GetBalls().Save(balls);
    field.GetTiles().Save(tiles);

    // The saved game's form keeps it whole.
    CStatistics statistics;
    statistics.FromFieldSave(saved);
    FieldSaveRecord through;
    statistics.ToFieldSave(through);
    EXPECT_EQ(Describe(through.balls), Describe(saved.balls));
    EXPECT_EQ(Describe(through.tiles), Describe(saved.tiles));
    EXPECT_EQ(through.stats, saved.stats);

    // A new field starts the same level with the game's saved record.
    user.has_saved[0] = true;
    user.saved = &through;
    CGameField restored;
    restored.StartLevel(path, false);
    BallsFieldRecord balls_again;
    TilesFieldRecord tiles_again;
    restored.GetBalls().Save(balls_again);
    restored.GetTiles().Save(tiles_again);
    EXPECT_EQ(Describe(balls_again), Describe(balls));
    EXPECT_EQ(Describe(tiles_again), Describe(tiles));
    EXPECT_EQ(restored.GetStats().score, score);
    EXPECT_EQ(restored.GetStats().n_puzzles_broke, 1);
    EXPECT_EQ(restored.GetTiles().GetTotalLeft(), field.GetTiles().GetTotalLeft());
    // The time goes on from the saved time once the bar, filled to its saved time, runs again.
    clock.Advance(100);
    restored.Update();
    EXPECT_EQ(restored.GetLevelRecord().time, played);
    for (int i = 0; i < 500 && g_GameTimer.GetMode() != CGameTimer::tmRunning; ++i) {
        clock.Advance(16);
        g_GameTimer.Update();
    }
    EXPECT_EQ(g_GameTimer.GetRemainingSeconds(), 57);
    restored.Update();
    clock.Advance(100);
    restored.Update();
    EXPECT_EQ(restored.GetLevelRecord().time, played + 100);
}

// Damages of a saved level of the SavedLevel fixture's level, with a word of the reason given. The
// level file alone tells each of them but the counts of the laid level.
struct SavedLevelDamage {
    const char* what;
    void (*damage)(FieldSaveRecord&);
    const char* reason;
    bool file_tells = true;
};
const SavedLevelDamage kSavedLevelDamages[] = {
    {"saved from a bonus level", [](FieldSaveRecord& r) { r.stats.is_bonus_level = true; }, "bonus level"},
    {"another level's tile count", [](FieldSaveRecord& r) { r.stats.n_puzzles += 3; }, "tile layers", false},
    {"more layers broken than there are", [](FieldSaveRecord& r) { r.stats.n_puzzles_broke = 99; }, "broken"},
    {"a negative time", [](FieldSaveRecord& r) { r.remained_time = -5; }, "negative"},
    {"a negative elapsed time", [](FieldSaveRecord& r) { r.elapsed_time = -1; }, "negative"},
    {"no ball type", [](FieldSaveRecord& r) { r.balls.types.clear(); }, "no ball type"},
    {"an unknown ball type", [](FieldSaveRecord& r) { r.balls.types.push_back(777); }, "777"},
    {"a cell outside the field", [](FieldSaveRecord& r) { r.balls.cells[0].x = 40; }, "not a cell of the field"},
    {"a cell named twice", [](FieldSaveRecord& r) { r.balls.cells[1] = r.balls.cells[0]; }, "named twice"},
    {"a cell missing", [](FieldSaveRecord& r) { r.balls.cells.pop_back(); }, "not the level's"},
    {"a wall of level 9", [](FieldSaveRecord& r) { r.balls.cells[0].wall = 9; }, "wall"},
    {"two balls in a cell", [](FieldSaveRecord& r) { r.balls.balls.push_back(r.balls.balls[0]); }, "two balls"},
    {"a ball of a type not named", [](FieldSaveRecord& r) { r.balls.balls[0].graph_type = 10; }, "does not name"},
    {"a lock of level 5", [](FieldSaveRecord& r) { r.balls.balls[0].lock = 5; }, "lock or box"},
    {"a shown layer past the stack", [](FieldSaveRecord& r) { r.tiles.cells[0].current = 8; }, "out of range"},
    {"a tile stack where there is none", [](FieldSaveRecord& r) { r.tiles.cells[0].x = 1, r.tiles.cells[0].y = 1; }, "not one of the level's"},
};

TEST_F(SavedLevel, ADamagedSavedLevelIsRefusedAndTheLevelStartsAfresh)
{
    FieldSaveRecord saved;
    PlayAndSave(saved);
    user.has_saved[0] = true;
    for (const auto& c : kSavedLevelDamages) {
        FieldSaveRecord damaged = saved;
        c.damage(damaged);
        user.saved = &damaged;
        zftest::LogWatch log;
        CGameField fresh;
        fresh.StartLevel(path, false);
        EXPECT_TRUE(log.Has("the saved level is damaged")) << c.what << "\n" << log.Text();
        EXPECT_TRUE(log.Has(c.reason)) << c.what << "\n" << log.Text();
        EXPECT_TRUE(log.Has("starts afresh")) << c.what;
        // The level as its file has it.
        EXPECT_EQ(fresh.GetStats().score, 0) << c.what;
        EXPECT_EQ(fresh.GetStats().n_puzzles_broke, 0) << c.what;
        EXPECT_EQ(fresh.GetTiles().GetTotalLeft(), fresh.GetStats().n_puzzles) << c.what;
    }
    // A record that does not exist is simply not there: the level starts afresh without a word.
    saved.exists = false;
    user.saved = &saved;
    zftest::LogWatch log;
    CGameField fresh;
    fresh.StartLevel(path, false);
    EXPECT_FALSE(log.Has("damaged"));
    EXPECT_EQ(fresh.GetStats().score, 0);
}

// The player's files judge a saved level from its level file alone, before the level is laid: the
// record the field saved fits, and what the field refuses is refused.
TEST_F(SavedLevel, TheLevelFileAloneJudgesASavedLevelAsTheFieldDoes)
{
    FieldSaveRecord saved;
    PlayAndSave(saved);
    const CXMLFile file(path);
    SavedLevelFrame frame;
    ASSERT_TRUE(ReadSavedLevelFrame(file.SelectSingleNode("Level"), frame));
    frame.type_known = [](int graph_type) {
        BallTypeEntry entry;
        return GetBallsDepot().GetEntry(graph_type, entry);
    };
    EXPECT_EQ(SavedLevelProblem(saved, false, frame), "");
    for (const auto& c : kSavedLevelDamages) {
        FieldSaveRecord damaged = saved;
        c.damage(damaged);
        const std::string problem = SavedLevelProblem(damaged, false, frame);
        if (c.file_tells) {
            EXPECT_NE(problem.find(c.reason), std::string::npos) << c.what << ": " << problem;
        } else {
            EXPECT_EQ(problem, "") << c.what;
        }
    }
    // A level that gives no field size takes the one of the level before: its file alone cannot tell.
    const CXMLFile unsized = ParseXml("<Level><Field><Cell x=\"0\" y=\"0\" active=\"1\"/></Field></Level>");
    EXPECT_FALSE(ReadSavedLevelFrame(unsized.SelectSingleNode("Level"), frame));
}

TEST_F(SavedLevel, TheSavedGamesFormTurnsBadCoordinatesIntoCellsNoFieldHolds)
{
    CStatistics statistics;
    statistics.field_saved = true;
    statistics.places.push_back({std::numeric_limits<float>::quiet_NaN(), 1.0f, false, 0});
    statistics.places.push_back({1e20f, -1e20f, true, 2});
    statistics.balls.push_back({std::numeric_limits<float>::infinity(), 2.9f, 1, 0, 0});
    statistics.cells.push_back({-1.0f, 3.5f, 2});
    FieldSaveRecord record;
    statistics.ToFieldSave(record);
    ASSERT_EQ(record.balls.cells.size(), 2u);
    EXPECT_EQ(record.balls.cells[0].x, -1);
    EXPECT_EQ(record.balls.cells[1].x, -1);
    EXPECT_EQ(record.balls.cells[1].y, -1);
    EXPECT_TRUE(record.balls.cells[1].closed);
    EXPECT_EQ(record.balls.balls[0].x, -1);
    EXPECT_EQ(record.balls.balls[0].y, 2);
    EXPECT_EQ(record.tiles.cells[0].y, 3);
    EXPECT_EQ(record.tiles.cells[0].current, 2);
}

} // namespace

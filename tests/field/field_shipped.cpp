// The shipped levels on the field: every kind starts, appears and ends with the game's own data, and
// each start of a level deals a field of its own.
#include "field_play_util.h"

#include "field/appear/field_appear.h"
#include "field/timebar/field_timer.h"
#include "player/player_slot.h"

#include "support/test_support.h"

#include <set>

using namespace fieldtest;

namespace {

// The game's own data: the field's marks, icons and appearing options, and every shipped level
// started, shown and ended.
class ShippedLevels : public ::testing::Test {
protected:
    ShippedLevels() : _dir(ZF_GAME_DATA_DIR), _previous_keeper(g_SoundKeeper)
    {
        g_SoundKeeper = &sounds;
        sounds.plays_start_playing = false;
        SetUpField(&user, &scene);
        g_GameTimer.BindControls(&bar, nullptr, nullptr);
        g_MovesCounter.SetPanel(&panel);
        user.available_resources = {1, 2, 3};
    }
    ~ShippedLevels() override
    {
        g_GameTimer.BindControls(nullptr, nullptr, nullptr);
        g_MovesCounter.SetPanel(nullptr);
        g_SoundQueue.Update();
        g_SoundKeeper = _previous_keeper;
        SetFieldUser(nullptr);
        SetFieldScene(nullptr);
        ResetAppearOptions();
        g_GameCfg = CGameCfg();
        g_LevelCfg = CLevelCfg();
        ReloadGraphBases();
    }
    void Tick()
    {
        clock.Advance(16);
        field.Render();
        field.Update();
        field.HandleInput(FieldMouse());
        g_GameTimer.Update();
    }

    zftest::ScopedChdir _dir;
    CRecordingSoundKeeper sounds;
    ISoundKeeper* _previous_keeper;
    zftest::FakeClock clock{5000};
    RecordingUser user;
    RecordingScene scene;
    RecordingBar bar;
    RecordingMoverPanel panel;
    CGameField field;
};

TEST_F(ShippedLevels, EveryLevelStartsAppearsAndEnds)
{
    zftest::LogWatch log;
    field.LoadResources();
    EXPECT_FALSE(log.Has("Game field:")) << log.Text();
    EXPECT_FALSE(log.Has("AppearCfg.xml")) << log.Text();
    EXPECT_EQ(field.GetCursorName(), "default");
    EXPECT_EQ(field.GetFirstHint().GetState(), CMoveHint::E_IDLE);
    EXPECT_EQ(field.GetSpecialHint().GetState(), CMoveHint::E_IDLE);

    const struct {
        const char* path;
        bool bonus;
    } levels[] = {
        {"Levels\\E01\\L01.xml", false}, {"Levels\\E01\\L02.xml", false}, {"Levels\\E01\\L03.xml", false},
        {"Levels\\E01\\B01.xml", true},  {"Levels\\E02\\L01.xml", false}, {"Levels\\E02\\B01.xml", true},
    };
    for (const auto& level : levels) {
        scene = RecordingScene();
        zftest::LogWatch level_log;
        field.StartLevel(level.path, level.bonus);
        EXPECT_FALSE(level_log.Has("RED")) << level.path << "\n" << level_log.Text();
        ASSERT_TRUE(field.StepShowField(true)) << level.path;
        int frames = 0;
        while (frames < 2000 && field.StepShowField(false)) {
            Tick();
            ++frames;
        }
        EXPECT_LT(frames, 2000) << level.path;
        EXPECT_TRUE(field.IsFieldShown()) << level.path;
        EXPECT_EQ(field.GetTiles().GetTotalLeft(), field.GetStats().n_puzzles) << level.path;

        // The end, as if the goal were reached now.
        scene.state = IFieldScene::kCrossState;
        scene.cross_state = level.bonus ? IFieldScene::kBonusLevelFinish : IFieldScene::kLevelFinish;
        ASSERT_TRUE(field.EndLevel(true)) << level.path;
        if (level.bonus) {
            // The big popup of the first move's resources, drawn with its resource's icon.
            Tick();
            ASSERT_FALSE(field.GetPopups().empty()) << level.path;
            EXPECT_TRUE(field.GetPopups().back().icon_sprite) << level.path;
            EXPECT_TRUE(field.GetPopups().back().text) << level.path;
        }
        int steps = 0;
        while (steps < 20000 && field.EndLevel(false)) {
            Tick();
            ++steps;
        }
        EXPECT_LT(steps, 20000) << level.path;
        EXPECT_FALSE(field.IsFieldShown()) << level.path;
        field.Clear();
    }
}


// The balls of the field as the saved game holds them, as text.
std::string Balls(const CGameField& field)
{
    FieldSaveRecord record;
    field.SaveGame(record);
    std::string out;
    for (const auto& b : record.balls.balls)
        out += std::to_string(b.x) + "," + std::to_string(b.y) + "=" + std::to_string(b.graph_type) + " ";
    return out;
}

// A program starts with the same random state every time; the level is dealt anew at each start
// and at each restart after a lost life, and the same moment deals the same field again.
TEST_F(ShippedLevels, EachStartOfALevelDealsAFieldOfItsOwn)
{
    field.LoadResources();
    for (const char* path : {"Levels\\E01\\L01.xml", "Levels\\E01\\L02.xml"}) {
        SCOPED_TRACE(path);
        std::set<std::string> fields;
        std::string first;
        for (uint32_t start = 0; start < 4; ++start) {
            RandomSeed(1);
            clock.Set(5000 + 7919 * start);
            field.StartLevel(path, false);
            const std::string balls = Balls(field);
            ASSERT_FALSE(balls.empty());
            fields.insert(balls);
            if (start == 0) first = balls;
        }
        EXPECT_EQ(fields.size(), 4u) << "four starts, four fields";

        clock.Advance(3001);
        field.RestartLevel();
        EXPECT_EQ(fields.count(Balls(field)), 0u) << "a restart after a lost life deals anew";

        RandomSeed(1);
        clock.Set(5000);
        field.StartLevel(path, false);
        EXPECT_EQ(Balls(field), first) << "the same moment deals the same field";
        field.Clear();
    }
}

} // namespace

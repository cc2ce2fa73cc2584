// A level's life on the field, run frame by frame on a settable clock: damaged level files, the
// start with its appearing, the play to the goal, the end that turns the time or the moves left into
// resources, two levels in a row, the time bar as the field drives it, and the bonus level's moves.
#include "field_level_life.h"

#include "field/field_levelcheck.h"
#include "field/graph/field_graphbase.h"

using namespace fieldtest;

namespace {

// What starting the level file throws; "" when the level starts.
std::string WhatTheStartThrows(CGameField& field, const std::string& path, bool bonus_level = false)
{
    try {
        field.StartLevel(path, bonus_level);
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

// What the start check says of the level file as the first level of a run.
std::string StartCheckOf(const std::string& path, bool bonus_level = false)
{
    const CXMLFile file(path);
    return LevelStartProblem(file.SelectSingleNode("Level"), bonus_level, CLevelCfg(), GetGraphBase(gbTiles),
                             GetBallsDepot());
}

// ---- the level file

TEST_F(LevelLife, DamagedLevelFilesFailWithTheirTextAndLeaveTheFieldUsable)
{
    // The level store keeps what a level does not say: the good level says what a bad one changes.
    const std::string good = WithState(GridLevel({"1 1 1t 2", "2 3 3 3t"},
                                                 "ordinary_boxed_probability=\"0\" double_boxed_probability=\"0\""),
                                       "min=\"0\" max=\"60\" pos=\"30\" delta=\"-1\"");
    const struct {
        const char* what;
        std::string text;     // empty: no file at all
        const char* thrown;   // empty: the level loads
        const char* logged;
    } cases[] = {
        {"no file", "", "error opening xml!", "failed to open XML file"},
        {"not XML", "<Level><Field>", "XML parse error!", "parse error"},
        {"no Level", "<Levels/>", "verify {root.IsValid()} failed", "Verify {root.IsValid()} failed"},
        {"no State", GridLevel({"1 1 1t 2"}), "verify {timer_node.IsValid()} failed", "Verify {timer_node.IsValid()} failed"},
        {"no field size",
         WithState("<Level><Config field_width=\"0\" field_height=\"3\"/><Field/></Level>", "pos=\"1\""),
         "Invalid field size.", "invalid field size"},
        {"a field size that is no number",
         WithState("<Level><Config field_width=\"wide\" field_height=\"3\"/><Field/></Level>", "pos=\"1\""),
         "Invalid field size.", "invalid field size"},
        {"a layer that repeats the ground",
         WithState("<Level><Config field_width=\"2\" field_height=\"1\" allow_ball_types=\"4\"/><Field>"
                   "<Cell x=\"0\" y=\"0\" active=\"1\"><Group tile=\"1\"/><Group tile=\"1\"/></Cell></Field></Level>",
                   "pos=\"1\""),
         "Found invalid puzzle layer in cell.", "Game field: invalid puzzle layer 1 in cell (0, 0)"},
        {"a layer without picture under a tile",
         WithState("<Level><Config field_width=\"2\" field_height=\"1\" allow_ball_types=\"4\"/><Field>"
                   "<Cell x=\"1\" y=\"0\" active=\"1\"><Group tile=\"1\"/><Group/><Group tile=\"2\"/></Cell></Field></Level>",
                   "pos=\"1\""),
         "Found invalid puzzle layer in cell.", "Game field: invalid puzzle layer 1 in cell (1, 0)"},
        // Odds the new balls' choice only logs: every new ball is boxed.
        {"odds of boxes of 100",
         WithState(GridLevel({"1 1 1t ."}, "ordinary_boxed_probability=\"50\" double_boxed_probability=\"50\""), "pos=\"1\""),
         "", "Verify {ordinary_boxed_probability + double_boxed_probability < 100} failed"},
        // Damage the readers skip with a log line.
        {"a field cell outside the field",
         WithState("<Level><Config field_width=\"2\" field_height=\"1\" allow_ball_types=\"4\"/><Field>"
                   "<Cell x=\"0\" y=\"0\" active=\"1\"><Group tile=\"1\"/><Group tile=\"2\"/></Cell>"
                   "<Cell x=\"1\" y=\"0\" active=\"1\"/><Cell x=\"7\" y=\"0\" active=\"1\"/></Field></Level>",
                   "pos=\"1\""),
         "", "CTilesField: Cell outside a file - 7 , 0"},
        {"a ball outside the field",
         WithState("<Level><Config field_width=\"2\" field_height=\"1\" allow_ball_types=\"4\"/><Field>"
                   "<Cell x=\"0\" y=\"0\" active=\"1\"><Group tile=\"1\"/><Group tile=\"2\"/></Cell><Cell x=\"1\" y=\"0\" active=\"1\"/>"
                   "</Field><Balls><Cell x=\"0\" y=\"-4\"><Ball graph_type=\"1\"/></Cell></Balls></Level>",
                   "pos=\"1\""),
         "", "CBallsField: Cell outside a field - (0 , -4)"},
        {"a ball of an unknown type",
         WithState("<Level><Config field_width=\"2\" field_height=\"1\" allow_ball_types=\"4\"/><Field>"
                   "<Cell x=\"0\" y=\"0\" active=\"1\"><Group tile=\"1\"/><Group tile=\"2\"/></Cell><Cell x=\"1\" y=\"0\" active=\"1\"/>"
                   "</Field><Balls><Cell x=\"1\" y=\"0\"><Ball graph_type=\"99\"/></Cell></Balls></Level>",
                   "pos=\"1\""),
         "", "CBallsField: not find ball with graph type 99  in base. Cell (1 , 0)"},
        {"a ball placed twice",
         WithState("<Level><Config field_width=\"2\" field_height=\"1\" allow_ball_types=\"4\"/><Field>"
                   "<Cell x=\"0\" y=\"0\" active=\"1\"/><Cell x=\"1\" y=\"0\" active=\"1\"/></Field><Balls>"
                   "<Cell x=\"1\" y=\"0\"><Ball graph_type=\"1\"/></Cell><Cell x=\"1\" y=\"0\"><Ball graph_type=\"2\"/></Cell>"
                   "</Balls></Level>",
                   "pos=\"1\""),
         "verify {HasFreePlace(cell_index) (the level's ball at (1, 0) has no free place",
         "Verify {HasFreePlace(cell_index) (the level's ball at (1, 0) has no free place"},
        {"a cell given twice",
         WithState("<Level><Config field_width=\"2\" field_height=\"1\" allow_ball_types=\"4\"/><Field>"
                   "<Cell x=\"0\" y=\"0\" active=\"1\"><Group tile=\"1\"/><Group tile=\"2\"/><Group tile=\"3\"/></Cell>"
                   "<Cell x=\"0\" y=\"0\" active=\"1\"><Group tile=\"1\"/><Group tile=\"2\"/></Cell>"
                   "<Cell x=\"1\" y=\"0\" active=\"1\"/></Field></Level>",
                   "pos=\"1\""),
         "", ""},
    };
    for (const auto& c : cases) {
        // A good level first, so that a failure shows it leaves nothing of it behind.
        field.StartLevel(Write(good), false);
        ASSERT_GT(field.GetStats().n_puzzles, 0) << c.what;
        const std::string path = c.text.empty() ? dir / "Missing.xml" : Write(c.text);
        zftest::LogWatch log;
        const std::string thrown = WhatTheStartThrows(field, path);
        if (*c.thrown) {
            EXPECT_NE(thrown.find(c.thrown), std::string::npos) << c.what << ": " << thrown;
        } else {
            EXPECT_EQ(thrown, "") << c.what;
            // What the layers hold agrees with what they counted.
            EXPECT_EQ(field.GetStats().n_puzzles, field.GetTiles().GetTotalLeft()) << c.what;
            EXPECT_TRUE(field.GetBalls().HasBall(g_LevelCfg.CellAt(0, 0))) << c.what;
        }
        if (*c.logged) {
            EXPECT_TRUE(log.Has(c.logged)) << c.what << "\n" << log.Text();
        }
        // The field goes on drawing and updating whatever was left, and takes the next level.
        for (int i = 0; i < 3; ++i) Tick(MouseAt(0, 0));
        field.StartLevel(Write(good), false);
        EXPECT_EQ(g_LevelCfg.GetCellCount(), 8) << c.what;
        EXPECT_EQ(field.GetStats().n_puzzles, 2) << c.what;
    }
}

// The start of the game asks every level file what the level's start asks of it: a level the check
// lets through starts as the first level of a run, and one it refuses does not start.
TEST_F(LevelLife, ALevelStartsExactlyWhenTheStartCheckLetsItThrough)
{
    const auto level = [](const std::string& config, const std::string& groups, const std::string& balls = "",
                          const std::string& state = "pos=\"1\"") {
        return "<Level><Config field_width=\"2\" field_height=\"1\" " + config + "/><Field>"
               "<Cell x=\"0\" y=\"0\" active=\"1\">" + groups + "</Cell><Cell x=\"1\" y=\"0\" active=\"1\"><Group tile=\"1\"/>"
               "</Cell></Field><Balls>" + balls + "</Balls><State " + state + "/></Level>";
    };
    const std::string tiles = "<Group tile=\"1\"/><Group tile=\"2\"/>";
    const struct {
        const char* what;
        std::string text;
        bool bonus_level = false;
    } cases[] = {
        {"a good level", level("", tiles)},
        {"ground only", level("", "<Group tile=\"3\"/>")},
        {"a bonus level of ground only", level("", "<Group tile=\"3\"/>", "", "moves=\"3\""), true},
        {"a field of 0 x 0", WithState("<Level><Config field_width=\"0\" field_height=\"0\"/><Field><Cell x=\"0\" y=\"0\" "
                                       "active=\"1\">" + tiles + "</Cell></Field></Level>", "pos=\"1\"")},
        {"no field size", WithState("<Level><Field><Cell x=\"0\" y=\"0\" active=\"1\">" + tiles + "</Cell></Field></Level>",
                                    "pos=\"1\"")},
        {"tile 999", level("", "<Group tile=\"1\"/><Group tile=\"999\"/>")},
        {"tile -5", level("", "<Group tile=\"-5\"/><Group tile=\"2\"/>")},
        {"a tile without its hit look", level("", "<Group tile=\"1\"/><Group tile=\"9\"/>")},
        {"a tile without its hit look as a ground", level("", "<Group tile=\"9\"/>")},
        {"a layer repeating the ground", level("", "<Group tile=\"1\"/><Group tile=\"2\"/><Group tile=\"1\"/>")},
        {"a layer without picture under a tile", level("", "<Group tile=\"1\"/><Group tile=\"0\"/><Group tile=\"2\"/>")},
        {"a layer without picture on top", level("", "<Group tile=\"1\"/><Group tile=\"0\"/>")},
        {"no ball types", level("allow_ball_types=\"0\"", tiles)},
        {"more bonus types than ball types", level("allow_ball_types=\"2\" allow_bonus_types=\"3\"", tiles)},
        {"box odds of 100", level("ordinary_boxed_probability=\"50\" double_boxed_probability=\"50\"", tiles)},
        {"two balls on a cell", level("", tiles, "<Cell x=\"1\" y=\"0\"><Ball graph_type=\"1\"/></Cell>"
                                                 "<Cell x=\"1\" y=\"0\"><Ball graph_type=\"2\"/></Cell>")},
        {"a ball off the cells", WithState("<Level><Config field_width=\"2\" field_height=\"1\" allow_ball_types=\"4\"/><Field>"
                                           "<Cell x=\"0\" y=\"0\" active=\"1\">" + tiles + "</Cell></Field><Balls>"
                                           "<Cell x=\"1\" y=\"0\"><Ball graph_type=\"1\"/></Cell></Balls></Level>",
                                           "pos=\"1\"")},
        {"a ball of an unknown type", level("", tiles, "<Cell x=\"1\" y=\"0\"><Ball graph_type=\"99\"/></Cell>")},
        {"a ball outside the field", level("", tiles, "<Cell x=\"5\" y=\"0\"><Ball graph_type=\"1\"/></Cell>")},
        {"no State", "<Level><Config field_width=\"1\" field_height=\"1\"/><Field><Cell x=\"0\" y=\"0\" active=\"1\"/></Field></Level>"},
        {"a time bar at its minimum", level("", tiles, "", "pos=\"0\"")},
    };
    int refused = 0;
    for (const auto& c : cases) {
        const std::string path = Write(c.text);
        const std::string problem = StartCheckOf(path, c.bonus_level);
        g_LevelCfg = CLevelCfg();   // the first level of a run
        const std::string thrown = WhatTheStartThrows(field, path, c.bonus_level);
        EXPECT_EQ(problem.empty(), thrown.empty()) << c.what << ": the check says \"" << problem << "\", the start \""
                                                   << thrown << "\"";
        refused += !problem.empty();
    }
    EXPECT_EQ(refused, 13);
}

// The start check refuses only what cannot be played: odds that add up to 100 or more are logged by
// the new balls' choice, which then covers every ball, and added without overflow; a layer without
// picture on top of a stack leaves its cell without a view, one under a tile is refused; a ball the
// level cannot hold is skipped and leaves its cell to another. Each verdict is the level start's.
TEST_F(LevelLife, TheStartCheckRefusesOnlyWhatCannotBePlayed)
{
    // Cell (0, 0) holds the groups given, cell (1, 0) a layer to break.
    const auto level = [](const std::string& config, const std::string& groups, const std::string& balls = "") {
        return "<Level><Config field_width=\"2\" field_height=\"1\" " + config + "/><Field>"
               "<Cell x=\"0\" y=\"0\" active=\"1\">" + groups + "</Cell><Cell x=\"1\" y=\"0\" active=\"1\">"
               "<Group tile=\"1\"/><Group tile=\"3\"/></Cell></Field><Balls>" + balls + "</Balls><State pos=\"1\"/></Level>";
    };
    const std::string tiles = "<Group tile=\"1\"/><Group tile=\"2\"/>";
    const auto then_a_ball = [](int first) {
        return "<Cell x=\"1\" y=\"0\"><Ball graph_type=\"" + std::to_string(first) +
               "\"/></Cell><Cell x=\"1\" y=\"0\"><Ball graph_type=\"2\"/></Cell>";
    };
    const char* const kLockCheck = "Verify {ordinary_locked_probability + double_locked_probability < 100} failed";
    const char* const kBoxCheck = "Verify {ordinary_boxed_probability + double_boxed_probability < 100} failed";
    const struct {
        const char* what;
        std::string text;
        const char* problem;    // "": the level starts
        const char* logged;     // at its start ("" for none)
        int puzzles = -1;       // layers to break (-1: not asked)
        int ball_at_1_0 = -1;   // the type of the ball on (1, 0) (-1: not asked)
    } cases[] = {
        {"lock odds of 110", level("ordinary_locked_probability=\"60\" double_locked_probability=\"50\"", tiles), "",
         kLockCheck},
        {"box odds of 100", level("ordinary_boxed_probability=\"50\" double_boxed_probability=\"50\"", tiles), "", kBoxCheck},
        {"lock odds of 2147483647 twice",
         level("ordinary_locked_probability=\"2147483647\" double_locked_probability=\"2147483647\"", tiles), "", kLockCheck},
        {"box odds of -2147483648 and -1",
         level("ordinary_boxed_probability=\"-2147483648\" double_boxed_probability=\"-1\"", tiles), "", ""},
        {"a layer without picture on top", level("", "<Group tile=\"1\"/><Group tile=\"2\"/><Group tile=\"0\"/>"), "", "", 1},
        {"two layers without picture on top",
         level("", "<Group tile=\"1\"/><Group tile=\"2\"/><Group tile=\"0\"/><Group tile=\"0\"/>"), "", "", 1},
        {"a layer without picture under a tile", level("", "<Group tile=\"1\"/><Group tile=\"0\"/><Group tile=\"2\"/>"),
         "its Field/Cell (0, 0) has a Group 2 without picture (tile 0) under a tile", ""},
        {"a ball of an unknown type, then another on its cell", level("", tiles, then_a_ball(99)), "",
         "CBallsField: not find ball with graph type 99  in base. Cell (1 , 0)", -1, 2},
        {"a bonus ball on a level without bonus types, then another on its cell",
         level("allow_bonus_types=\"0\"", tiles, then_a_ball(10)), "",
         "CBallsField: not find ball with graph type 10  in base. Cell (1 , 0)", -1, 2},
        {"a bonus ball on a level with a bonus type, then another on its cell", level("", tiles, then_a_ball(10)),
         "its Balls/Cell (1, 0) places a second ball on its cell", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write(c.text);
        const std::string problem = StartCheckOf(path);
        EXPECT_EQ(problem, c.problem);
        g_LevelCfg = CLevelCfg();   // the first level of a run
        zftest::LogWatch log;
        const std::string thrown = WhatTheStartThrows(field, path);
        EXPECT_EQ(thrown.empty(), problem.empty()) << thrown;
        if (*c.logged) {
            EXPECT_TRUE(log.Has(c.logged)) << log.Text();
        } else {
            EXPECT_FALSE(log.Has("< 100} failed")) << log.Text();
        }
        if (!thrown.empty()) continue;
        if (c.puzzles >= 0) {
            EXPECT_EQ(field.GetStats().n_puzzles, c.puzzles);
            EXPECT_EQ(field.GetTiles().GetTotalLeft(), c.puzzles);
        }
        if (c.ball_at_1_0 >= 0) {
            EXPECT_EQ(field.GetBalls().GetBallType(Cell(1, 0)), c.ball_at_1_0);
        }
    }
}

// A level whose cell has a layer without picture on top starts, plays and is won: the cell shows no
// tile, a chain through it hits nothing there, and breaking the other layers reaches the goal.
TEST_F(LevelLife, ALevelWithATopLayerWithoutPictureIsWon)
{
    std::string text = WithState(GridLevel({"1t 1 1t 2", "2 3 4 3"}), "min=\"0\" max=\"100\" pos=\"50\" delta=\"-1\" delay=\"1000000\"");
    // Cell (0, 0): its ground, a tile, and a top without picture.
    const std::string first = "<Cell x=\"0\" y=\"0\" active=\"1\"><Group tile=\"1\"/><Group tile=\"2\"/>";
    ASSERT_NE(text.find(first), std::string::npos);
    text.insert(text.find(first) + first.size(), "<Group tile=\"0\"/>");
    const std::string path = Write(text);
    StartAndShow(path);
    EXPECT_FALSE(field.GetTiles().HasView(Cell(0, 0)));
    EXPECT_EQ(field.GetStats().n_puzzles, 1);
    EXPECT_FALSE(field.IsGoalReached());
    FillTimeBar();
    Play({{0, 0}, {1, 0}, {2, 0}});
    EXPECT_EQ(field.GetTiles().GetTotalLeft(), 0);
    EXPECT_FALSE(field.GetTiles().HasView(Cell(0, 0)));
    EXPECT_TRUE(field.IsGoalReached());
    ASSERT_TRUE(field.IsLevelFinished());
    ASSERT_FALSE(scene.cross_states_asked.empty());
    EXPECT_EQ(scene.cross_states_asked.back(), IFieldScene::kLevelFinish);
    EXPECT_GT(RunEnd(IFieldScene::kLevelFinish), 0);
    EXPECT_FALSE(field.IsFieldShown());
}

// A normal level whose cells hold only their ground has no tile to break: its goal is reached as it
// starts, and once it has appeared it is finished and ends as a won level does.
TEST_F(LevelLife, ANormalLevelOfGroundOnlyIsWonAsItStarts)
{
    const std::string path = Write(WithState(GridLevel({"1 1 1 2", "2 3 4 3"}), "min=\"0\" max=\"60\" pos=\"30\" delta=\"-1\""));
    field.StartLevel(path, false);
    EXPECT_EQ(field.GetStats().n_puzzles, 0);
    EXPECT_TRUE(field.IsGoalReached());
    StartAndShow(path);
    FillTimeBar();
    EXPECT_TRUE(field.IsLevelFinished());
    ASSERT_FALSE(scene.cross_states_asked.empty());
    EXPECT_EQ(scene.cross_states_asked.back(), IFieldScene::kLevelFinish);
    EXPECT_GT(RunEnd(IFieldScene::kLevelFinish), 0);
    EXPECT_FALSE(field.IsFieldShown());
}

TEST_F(LevelLife, ALevelWithItsSizeOnConfigOnlyTakesItsSizeFromThere)
{
    field.StartLevel(Write(WithState("<Level><Config field_width=\"3\" field_height=\"2\" allow_ball_types=\"4\"/><Field>"
                                     "<Cell x=\"2\" y=\"1\" active=\"1\"/></Field></Level>",
                                     "pos=\"1\"")),
                     false);
    EXPECT_EQ(g_LevelCfg.GetFieldWidth(), 3);
    EXPECT_EQ(g_LevelCfg.GetFieldHeight(), 2);
    EXPECT_TRUE(field.GetBalls().IsFieldCell(g_LevelCfg.CellAt(2, 1)));
    EXPECT_EQ(field.GetLevelRecord().i_level, 5);
}

// ---- start, appearing, play and end

TEST_F(LevelLife, ANormalLevelAppearsRowByRowIsPlayedAndEndsWithItsTimeTurnedIntoResources)
{
    user.resources = {{1, 50}, {2, 10}, {3, 30}};
    const std::string path = Write(WithState(GridLevel({"1 1 1t 2", "2 3 4 3", "3 4 2 4"}),
                                             "min=\"0\" max=\"100\" pos=\"50\" delta=\"-1\" delay=\"1000000\""));
    field.StartLevel(path, false);
    ASSERT_TRUE(field.StepShowField(true));
    // Row by row, two updates apart; every object starts unseen.
    EXPECT_EQ(field.GetAppearer().GetDelay(Cell(3, 0)), 0);
    EXPECT_EQ(field.GetAppearer().GetDelay(Cell(0, 1)), 2);
    EXPECT_EQ(field.GetAppearer().GetDelay(Cell(2, 2)), 4);
    EXPECT_TRUE(field.IsFieldShown());
    field.ShowField();   // a second show starts no second run
    int frames = 0;
    while (field.StepShowField(false) && frames < 500) {
        Tick(MouseAt(0, 0));
        if (field.GetAppearer().IsRunning()) {
            EXPECT_EQ(field.GetHoveredCell(), -1);   // nothing but the run advances
        }
        ++frames;
    }
    EXPECT_LT(frames, 500);
    EXPECT_GE(frames, 4 + 4);   // the last row's delay and the effect
    FillTimeBar();
    EXPECT_EQ(g_GameTimer.GetRemainingSeconds(), 50);

    // Breaking the only tile layer reaches the goal; the finished level asks for the finish.
    Play({{0, 0}, {1, 0}, {2, 0}});
    EXPECT_TRUE(field.IsLevelFinished());
    ASSERT_FALSE(scene.cross_states_asked.empty());
    EXPECT_EQ(scene.cross_states_asked.back(), IFieldScene::kLevelFinish);
    EXPECT_FALSE(field.GetLevelRecord().was_time_alert);

    Samples();
    sounds.plays_start_playing = true;
    sample_frames = 60;   // longer than the end's 500 ms pause: the end waits for the sample
    const int steps = RunEnd(IFieldScene::kLevelFinish);
    ASSERT_GT(steps, 0);
    EXPECT_GE(frames_at_sample, 60);
    EXPECT_FALSE(field.EndLevel(false));   // over
    EXPECT_EQ(scene.music_volumes, (std::vector<int>{33, 100}));
    const auto samples = Samples();
    EXPECT_EQ(std::count(samples.begin(), samples.end(), "PlaySample end_level"), 1);
    // The resource held least; 50 seconds left x 10 x (1 + 2 x 5 / 100).
    EXPECT_EQ(field.GetLevelRecord().bonus_res_type, 2);
    EXPECT_EQ(scene.bonus_resources_shown, std::vector<int>{2});
    EXPECT_EQ(field.GetLevelRecord().bonus_res_amount, 550);
    EXPECT_EQ(g_GameTimer.GetMode(), CGameTimer::tmStopped);
    EXPECT_FALSE(field.IsFieldShown());
    EXPECT_FALSE(field.GetAppearer().IsRunning());
    EXPECT_EQ(field.GetEndStep(), 0);
}

// The bonus resource counts every bit of the time drained, whatever the bar's scale: a bar of one
// unit drained a hundredth per update still gives its whole worth.
TEST_F(LevelLife, TheEndOfLevelBonusCountsTheWholeTimeDrained)
{
    const struct {
        const char* state;
        int level;
        int amount;
    } cases[] = {
        {"min=\"0\" max=\"100\" pos=\"50\" delta=\"-1\" delay=\"1000000\"", 5, 550},
        {"min=\"0\" max=\"1\" pos=\"1\" delta=\"-0.0002\" delay=\"1000000\"", 0, 10},
        {"min=\"0\" max=\"1\" pos=\"1\" delta=\"-0.0002\" delay=\"1000000\"", 50, 20},
        {"min=\"10\" max=\"40\" pos=\"25\" delta=\"-1\" delay=\"1000000\"", 0, 150},
    };
    for (const auto& c : cases) {
        scene = RecordingScene();
        user.level_number = c.level;
        StartAndShow(Write(WithState(GridLevel({"1 1 1 2", "2 3 4 3"}), c.state)));
        FillTimeBar();
        ASSERT_TRUE(field.IsLevelFinished()) << c.state;   // no tile layer at all
        ASSERT_GT(RunEnd(IFieldScene::kLevelFinish), 0) << c.state;
        EXPECT_EQ(field.GetLevelRecord().bonus_res_amount, c.amount) << c.state << " level " << c.level;
    }
}

TEST_F(LevelLife, ABonusLevelEndTurnsEachMoveLeftIntoResources)
{
    const std::string path = Write(WithState(GridLevel({"1 1 1 2", "2 3 4 3"}, "allow_bonus_types=\"0\""), "moves=\"3\""));
    StartAndShow(path, true);
    EXPECT_EQ(panel.shown, 3);
    EXPECT_EQ(field.GetMovesLeft(), 3);
    panel.animating = true;   // the panel plays each spent move: the next waits for it
    scene.state = IFieldScene::kCrossState;
    scene.cross_state = IFieldScene::kBonusLevelFinish;
    ASSERT_TRUE(field.EndLevel(true));
    for (int i = 0; i < 5; ++i) {
        Tick();
        EXPECT_TRUE(field.EndLevel(false));
    }
    EXPECT_EQ(panel.spent, 1);
    ASSERT_EQ(field.GetPopups().size(), 1u);
    const FloatingPopup& first = field.GetPopups()[0];
    EXPECT_EQ(first.amount, 300);
    EXPECT_EQ(std::string(first.label).rfind("Res_score_big_0", 0), 0u);
    EXPECT_EQ(first.icon, std::string(first.label).back() - '0');
    EXPECT_FLOAT_EQ(first.speed, 0.8f);
    EXPECT_EQ(first.delay, 192 - 5);
    EXPECT_FLOAT_EQ(first.x, 300.0f + 58.0f);
    EXPECT_NEAR(first.y, 200.0f - 30.0f - 0.8f * 5, 0.001);
    panel.animating = false;
    int steps = 0;
    while (steps < 5000 && field.EndLevel(false)) {
        Tick();
        ++steps;
    }
    EXPECT_LT(steps, 5000);
    EXPECT_EQ(panel.spent, 3);
    EXPECT_EQ(field.GetMovesLeft(), 0);
    int credited = 0;
    for (const auto& [type, amount] : user.resources) credited += amount;
    EXPECT_EQ(credited, 300 + 200 + 100);
    int collected = 0;
    for (const auto& [type, amount] : field.GetLevelRecord().collect) collected += amount;
    EXPECT_EQ(collected, 600);
    EXPECT_EQ(scene.bonus_level_ends, 1);
    EXPECT_EQ(scene.music_volumes, (std::vector<int>{33, 100}));
    EXPECT_FALSE(field.IsFieldShown());

    // A player without any resource gets nothing for the moves, which are spent all the same.
    user = RecordingUser();
    scene = RecordingScene();
    panel.spent = 0;
    StartAndShow(path, true);
    zftest::LogWatch log;
    ASSERT_GT(RunEnd(IFieldScene::kBonusLevelFinish), 0);
    EXPECT_TRUE(user.resources.empty());
    EXPECT_EQ(panel.spent, 3);
    EXPECT_TRUE(log.Has("no resource")) << log.Text();
}

TEST_F(LevelLife, ALevelAfterAFinisherWinStartsClean)
{
    const std::string first = Write(WithState(GridLevel({"F F M 1t", "2T 3t 4 1lt", "3 2b 2t 2"}),
                                              "min=\"0\" max=\"100\" pos=\"50\" delta=\"-1\" delay=\"1000000\""),
                                    "First.xml");
    const std::string second = Write(WithState(GridLevel({"1 1 1 2t", "2 3t 3 3", "4 4 2 4"}),
                                               "min=\"0\" max=\"100\" pos=\"40\" delta=\"-1\" delay=\"1000000\""),
                                     "Second.xml");
    StartAndShow(first);
    FillTimeBar();
    Play({{0, 0}, {1, 0}, {2, 0}});
    ASSERT_TRUE(field.IsGoalReached());
    ASSERT_TRUE(field.IsLevelFinished());
    ASSERT_GT(field.GetStats().score, 0);
    ASSERT_GT(RunEnd(IFieldScene::kLevelFinish), 0);
    EXPECT_TRUE(field.GetLevelRecord().was_finish_move);
    field.Clear();

    scene = RecordingScene();
    StartAndShow(second);
    EXPECT_FALSE(field.IsGoalReached());
    EXPECT_FALSE(field.IsLevelFinished());
    EXPECT_FALSE(field.IsFinisherRunning());
    EXPECT_FALSE(field.IsRefillPending());
    EXPECT_EQ(field.GetMultiballSeries(), 0);
    EXPECT_TRUE(field.GetPopups().empty());
    EXPECT_EQ(field.GetEndStep(), 0);
    EXPECT_FALSE(field.GetFirstHintTimer().armed);
    EXPECT_EQ(field.GetStats().score, 0);
    EXPECT_EQ(field.GetStats().bonus_res_amount, 0);
    EXPECT_EQ(field.GetStats().bonus_res_type, 0);
    EXPECT_FALSE(field.GetStats().was_finish_move);
    EXPECT_EQ(field.GetStats().n_puzzles, 2);
    FillTimeBar();
    EXPECT_EQ(g_GameTimer.GetRemainingSeconds(), 40);
    // It plays as a level of its own: a chain breaks a layer and the level goes on.
    Play({{0, 0}, {1, 0}, {2, 0}});
    EXPECT_GT(field.GetStats().score, 0);
    EXPECT_FALSE(field.IsGoalReached());
    EXPECT_TRUE(scene.cross_states_asked.empty());
}

// A finisher chain clears the field only once the chain's own refill has brought it to rest, so
// that no cell is cleared under a sliding ball.
TEST_F(LevelLife, TheFinisherClearsTheFieldAfterTheChainsRefill)
{
    Load({"F F M 1t", "2T 3t 4 1lt", "3 2b 2t 2"});
    for (const auto& [c, r] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}}) Tick(MouseAt(c, r));
    Tick(MouseAt(2, 0, false));
    ASSERT_TRUE(field.IsGoalReached());
    ASSERT_TRUE(field.IsFinisherRunning());
    int frames = 0;
    while (frames < 2000 && (field.GetBalls().HasMovingChain() || field.IsFieldBusy())) {
        EXPECT_TRUE(field.GetTiles().HasLayersLeft(Cell(2, 2)));   // untouched while the chain refills
        EXPECT_EQ(field.GetStats().n_puzzles_broke, 0);
        Tick();
        ++frames;
    }
    for (int i = 0; i < 3000 && (field.IsRefillPending() || field.IsFinisherRunning() || field.IsFieldBusy()); ++i) Tick();
    EXPECT_FALSE(field.IsFinisherRunning());
    EXPECT_EQ(field.GetStats().n_puzzles_broke, field.GetStats().n_puzzles);
    EXPECT_EQ(field.GetTiles().GetTotalLeft(), 0);
    EXPECT_TRUE(field.IsLevelFinished());
}

TEST_F(LevelLife, ShowAndHideRunOnceAndLeavingALevelHidesIt)
{
    const std::string path = Write(WithState(GridLevel({"1 1 1t 2", "2 3 4 3"}), "min=\"0\" max=\"100\" pos=\"50\" delta=\"-1\""));
    field.StartLevel(path, false);
    ScopedSounds sounds_of_show;
    field.ShowField();
    field.ShowField();
    auto played = sounds_of_show.Played();
    EXPECT_EQ(std::count(played.begin(), played.end(), "PlaySample field_start"), 1);
    for (int i = 0; i < 200 && field.GetAppearer().IsRunning(); ++i) Tick();
    ASSERT_FALSE(field.GetAppearer().IsRunning());

    // Left unfinished: the field is hidden and the input dropped.
    Tick(MouseAt(0, 0));
    ASSERT_TRUE(field.GetChain().IsStarted());
    ASSERT_TRUE(field.StepHideField(true));
    EXPECT_FALSE(field.GetChain().IsStarted());
    int steps = 0;
    while (steps < 500 && field.StepHideField(false)) {
        Tick();
        ++steps;
    }
    EXPECT_LT(steps, 500);
    EXPECT_FALSE(field.IsFieldShown());
    EXPECT_FALSE(field.GetAppearer().IsRunning());
    played = sounds_of_show.Played();
    EXPECT_EQ(std::count(played.begin(), played.end(), "PlaySample field_over"), 1);
    field.HideField();   // hidden already: nothing
    played = sounds_of_show.Played();
    EXPECT_EQ(std::count(played.begin(), played.end(), "PlaySample field_over"), 0);
}

// A bonus raised a grade by play shows the new grade's look once the field has settled.
TEST_F(LevelLife, ABonusThatRoseAGradeTakesItsNewLookWhenTheFieldSettles)
{
    Load({"1 1 1 2t", "2 3 4 3", "4 2 3 4"}, "allow_bonus_types=\"1\"");
    std::vector<BallTypeEntryPtr> types;
    field.GetBalls().ListLevelTypes(types);
    ASSERT_TRUE(std::any_of(types.begin(), types.end(), [](const BallTypeEntryPtr& t) { return t->graph_type == 10; }));
    field.GetBalls().ChangeBallType(Cell(0, 1), 10);
    user.grades[11] = 1;   // as if the chain had credited the bonus up to grade 1
    Samples();
    Play({{0, 0}, {1, 0}, {2, 0}});
    EXPECT_FALSE(field.IsRefillPending());
    field.GetBalls().ListLevelTypes(types);
    EXPECT_TRUE(std::any_of(types.begin(), types.end(), [](const BallTypeEntryPtr& t) { return t->graph_type == 11; }));
    EXPECT_FALSE(std::any_of(types.begin(), types.end(), [](const BallTypeEntryPtr& t) { return t->graph_type == 10; }));
    EXPECT_FALSE(field.GetBalls().NeedsImageChange());
    const auto samples = Samples();
    EXPECT_EQ(std::count(samples.begin(), samples.end(), "PlaySample bonus_image_change"), 1);
}

// ---- what bonuses ask of the field

TEST_F(LevelLife, HitCellHitsUpToItsPowerAndGivesTheLastHitsResult)
{
    const struct {
        const char* what;
        const char* token;
        int power;
        bool result;
        int box, lock, state, tiles_left, broke;
    } cases[] = {
        {"all six on a boxed, double locked, tiled ball: the fifth does nothing", "1Lbt", 6, false, 0, 0, gosDead, 0, 1},
        {"two: the box and one lock", "1Lbt", 2, true, 0, 1, gosDefault, 1, 0},
        {"none", "1Lbt", 0, false, 1, 2, gosDefault, 1, 0},
        {"a negative power does nothing", "1Lbt", -1, false, 1, 2, gosDefault, 1, 0},
    };
    for (const auto& c : cases) {
        Load({std::string(c.token) + " 2 3 4"});
        zftest::LogWatch log;
        EXPECT_EQ(field.HitCell(Cell(0, 0), c.power, false), c.result) << c.what;
        EXPECT_EQ(field.GetBalls().GetBoxLevel(Cell(0, 0)), c.box) << c.what;
        EXPECT_EQ(field.GetBalls().GetLockLevel(Cell(0, 0)), c.lock) << c.what;
        EXPECT_EQ(field.GetBalls().GetBallGraphState(Cell(0, 0)), c.state) << c.what;
        field.GetTiles().Update();   // a broken layer peels on the next update
        EXPECT_EQ(field.GetTiles().GetLeft(Cell(0, 0)), c.tiles_left) << c.what;
        EXPECT_EQ(field.GetStats().n_puzzles_broke, c.broke) << c.what;
        EXPECT_EQ(log.Has("Verify {power >= 0} failed"), c.power < 0) << c.what;
    }
    // A cell without a ball has its tile layers broken.
    Load({"WT 2 3 4"});
    ASSERT_FALSE(field.GetBalls().HasBall(Cell(0, 0)));
    EXPECT_TRUE(field.HitCell(Cell(0, 0), 1, false));
    EXPECT_EQ(field.GetStats().n_puzzles_broke, 1);
}

// ---- the clocks as the field drives them

TEST_F(LevelLife, TheTimeBarRunsWhileTheScenePlaysWarnsAndTakesAddedTime)
{
    StartAndShow(Write(WithState(GridLevel({"1 1 1t 2", "2 3 4 3"}), "min=\"0\" max=\"10\" pos=\"4\" delta=\"-1\" delay=\"100\"")));
    FillTimeBar();
    EXPECT_FALSE(field.GetLevelRecord().was_time_alert);
    // Paused while the scene is elsewhere, as the level's stopwatch.
    scene.state = IFieldScene::kHintShown;
    Tick();
    const float pos = g_GameTimer.GetPos();
    const int time = field.GetLevelRecord().time;
    for (int i = 0; i < 30; ++i) Tick();
    EXPECT_EQ(g_GameTimer.GetPos(), pos);
    EXPECT_EQ(field.GetLevelRecord().time, time);
    scene.state = IFieldScene::kPlaying;
    // Running down from 4 of 10 the warning comes on at once, and the record keeps the alert.
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_LT(g_GameTimer.GetPos(), pos);
    EXPECT_TRUE(g_GameTimer.IsWarningOn());
    EXPECT_TRUE(field.GetLevelRecord().was_time_alert);
    EXPECT_GT(field.GetLevelRecord().time, time);
    // Time given back by a bonus is paid out while the bar runs, half a unit per update here; at
    // most one step of the bar falls into these six frames.
    const float before = g_GameTimer.GetPos();
    field.AddTime(3);
    EXPECT_FLOAT_EQ(g_GameTimer.GetAddedTime(), 3.0f);
    for (int i = 0; i < 6; ++i) Tick();
    EXPECT_FLOAT_EQ(g_GameTimer.GetAddedTime(), 0.0f);
    EXPECT_GE(g_GameTimer.GetPos(), before + 2.0f);
    // In the level's finish the bar runs on although the scene does not play; in any other
    // cross-state it stands.
    scene.state = IFieldScene::kCrossState;
    scene.cross_state = IFieldScene::kLevelFinish;
    const float finishing = g_GameTimer.GetPos();
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_LT(g_GameTimer.GetPos(), finishing);
    scene.cross_state = 2;
    Tick();
    const float standing = g_GameTimer.GetPos();
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(g_GameTimer.GetPos(), standing);
    EXPECT_TRUE(field.GetLevelRecord().was_time_alert);
}

// A bar longer than the saved game's milliseconds can hold saves the longest time instead of an
// overflowed one.
TEST_F(LevelLife, ATimeBarTooLongForTheSavedGameSavesTheLongestTime)
{
    field.StartLevel(Write(WithState(GridLevel({"1 1 1t 2"}), "min=\"0\" max=\"1e12\" pos=\"1e12\" delta=\"-1\"")), false);
    FieldSaveRecord record;
    field.SaveGame(record);
    EXPECT_EQ(record.remained_time, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(bar.max, std::numeric_limits<int>::max());
}

TEST_F(LevelLife, ABonusLevelCountsItsMovesAndNeverAlerts)
{
    const std::string path = Write(WithState(GridLevel({"1 1 1 2", "2 3 4 3", "4 2 3 4"}, "allow_bonus_types=\"1\""), "moves=\"2\""));
    user.grades[11] = 0;
    StartAndShow(path, true);
    EXPECT_EQ(field.GetMovesLeft(), 2);
    EXPECT_EQ(panel.shown, 2);
    EXPECT_FALSE(field.IsGoalReached());
    g_GameTimer.SetWarningLevel(3);   // a warning left on by another level changes nothing here
    // Each resolved chain spends a move on the counter and its panel.
    std::vector<BallTypeEntryPtr> types;
    field.GetBalls().ListLevelTypes(types);
    int plain = 0;
    for (const auto& t : types)
        if (!t->is_bonus && !t->is_multiball && !t->is_finisher && plain == 0) plain = t->graph_type;
    for (int x = 0; x < 3; ++x) field.GetBalls().ChangeBallType(Cell(x, 0), plain);
    Play({{0, 0}, {1, 0}, {2, 0}});
    EXPECT_EQ(field.GetMovesLeft(), 1);
    EXPECT_EQ(panel.spent, 1);
    EXPECT_FALSE(field.GetLevelRecord().was_time_alert);
    FieldSaveRecord record;
    field.SaveGame(record);
    EXPECT_EQ(record.moves_left, 1);
    // The last move reaches the goal; while the panel still plays it the level is not finished.
    field.SetMovesLeft(0);
    EXPECT_TRUE(field.IsGoalReached());
    panel.animating = true;
    EXPECT_FALSE(field.IsLevelFinished());
    panel.animating = false;
    EXPECT_TRUE(field.IsLevelFinished());
    g_GameTimer.SetWarningLevel(0);

    // Without "moves" a bonus level has ten.
    field.StartLevel(Write(WithState(GridLevel({"1 1 1 2"}), ""), "Ten.xml"), true);
    EXPECT_EQ(field.GetMovesLeft(), 10);
}

TEST_F(LevelLife, LivesGainedAndLostAreCountedAndARestartKeepsAllButTheProgress)
{
    StartAndShow(Write(WithState(GridLevel({"1 1 1t 2", "2 3 4 3t"}), "min=\"0\" max=\"100\" pos=\"50\" delta=\"-1\"")));
    FillTimeBar();
    Play({{0, 0}, {1, 0}, {2, 0}});
    field.OnLivesChanged(2);
    field.OnLivesChanged(-1);
    field.OnLivesChanged(0);
    EXPECT_EQ(field.GetStats().n_lives_gain, 2);
    EXPECT_EQ(field.GetStats().n_lives_loss, 1);
    const int score = field.GetStats().score;
    ASSERT_EQ(field.GetStats().n_puzzles_broke, 1);
    // The chain is counted in the level's record.
    EXPECT_EQ(field.GetStats().n_chains, 1);
    EXPECT_EQ(field.GetStats().n_moves, 1);
    EXPECT_EQ(field.GetStats().max_chain_length, 3);
    EXPECT_EQ(field.GetStats().total_chain_score, score);
    field.RestartLevel();
    EXPECT_EQ(field.GetStats().n_puzzles_broke, 0);
    EXPECT_EQ(field.GetStats().n_moves, 0);
    EXPECT_EQ(field.GetStats().score, score);
    EXPECT_EQ(field.GetStats().n_lives_loss, 1);
    EXPECT_EQ(field.GetStats().n_puzzles, 2);
    EXPECT_EQ(field.GetTiles().GetTotalLeft(), 2);
    EXPECT_EQ(g_GameTimer.GetMode(), CGameTimer::tmFilling);
}

} // namespace

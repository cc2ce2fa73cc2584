// The move analysis and what it drives: the groups of balls that could be drawn as one chain and
// the moves among them (checked against a brute-force search over random fields), the hint's chain
// path, the special chain through the finishers, the two hint timers, the renewal of a stuck field,
// the match group a bonus asks for and the move a tutorial hint points at.
#include "field_play_util.h"

#include <algorithm>
#include <functional>
#include <random>
#include <set>

using namespace fieldtest;

namespace {

using Pos = std::pair<int, int>;

// Graphics for the hints. LoadHints passes the Arrow and Mark nodes to the first hint and only the
// Mark node to the special hint. Tests that expect a hint on screen call LoadHints first; one test
// leaves it out on purpose.
const char* const kHintDescriptions = R"(<Common>
  <Mark><graphics texture="Textures\Balls.png" tex_rect="0 0 8 8" width="12" height="12"/></Mark>
  <Arrow><graphics texture="Textures\Balls.png" tex_rect="0 0 16 8"/></Arrow>
</Common>)";

class Moves : public PlayFixture {
protected:
    // The parsed description file is kept as a member for the fixture's whole life, and LoadHints
    // selects its nodes from it.
    Moves() : _descriptions(ParseXml(kHintDescriptions)) {}
    // g_GameCfg is global, so any line size a test sets would carry into the next test; the
    // destructor puts it back to 3.
    ~Moves() override { SetLineSize(3); }

    // Builds a one-element config and loads it into the global game config, e.g. n = 4 gives
    // <GameCFG line_size="4"/>. The analysis reads the minimum chain length from there: the
    // plus-shaped case counts a move at size 3 but none at size 4.
    static void SetLineSize(int n)
    {
        g_GameCfg.LoadFrom(ParseXml("<GameCFG line_size=\"" + std::to_string(n) + "\"/>").SelectSingleNode("//GameCFG"));
    }
    void LoadHints()
    {
        field.GetFirstHint().Load(_descriptions.SelectSingleNode("//Arrow"), _descriptions.SelectSingleNode("//Mark"));
        field.GetSpecialHint().LoadMarks(_descriptions.SelectSingleNode("//Mark"));
    }
    // Turns a cell index into its column and row through the level config, so expectations can be
    // written as positions.
    Pos PosOf(int cell) const
    {
        int x = 0, y = 0;
        g_LevelCfg.CellToPos(cell, x, y);
        return {x, y};
    }
    // Reduces the MoveCell list to (x, y) pairs, so a check compares positions and ignores the
    // other MoveCell fields.
    std::vector<Pos> Cells(const std::vector<MoveCell>& cells) const
    {
        std::vector<Pos> out;
        for (const MoveCell& c : cells) out.emplace_back(c.x, c.y);
        return out;
    }
    // The same for bare cell indices, through PosOf.
    std::vector<Pos> Cells(const std::vector<int>& cells) const
    {
        std::vector<Pos> out;
        for (int c : cells) out.push_back(PosOf(c));
        return out;
    }
    // GetCellGroup gives a group id for the cell and type, and the id indexes GetMoveGroups
    // directly. Id 0 is the empty slot for "no group", so a cell with no group of that type
    // returns that empty entry.
    const MoveGroup& GroupAt(int column, int row, int type)
    {
        return field.GetMoveGroups()[size_t(field.GetCellGroup(Cell(column, row), type))];
    }
    // Draws the path through the field's own chain building; true when every cell was taken one
    // by one and the chain is complete.
    bool Playable(const std::vector<MoveCell>& path)
    {
        // Cleared before drawing so no earlier chain adds entries, and cleared again at 204 so the
        // field is left with no chain.
        field.ClearChain();
        for (const MoveCell& c : path)
            if (!field.TryAddChainCell(c.cell)) return false;
        // The entry count must equal the path length, so a chain that took fewer entries than the
        // cells offered does not pass.
        const bool ok = field.GetChain().IsComplete() && field.GetChain().GetEntries().size() == path.size();
        // A finisher chain must take every finisher on the level, counted by plain length so
        // multiballs do not count. With two finishers on the level, "F F M" passes with a plain
        // length of 2.
        const bool finisher = !path.empty() && field.GetChain().GetType() == field.GetBalls().GetFinisherType();
        const bool count_ok = !finisher || field.GetChain().PlainLength() == field.GetLevelRecord().n_finishers;
        field.ClearChain();
        return ok && count_ok;
    }
    // The layer brought to rest after balls died: dead balls leave, waiting cells get new balls.
    void SettleBalls()
    {
        // Runs the balls layer on its own, without the field's frame, for at most 1000 rounds
        // before the test fails.
        CBallsField& balls = field.GetBalls();
        for (int i = 0; i < 1000; ++i) {
            balls.Render();
            balls.Update();
            std::vector<int> waiting;
            balls.ListWaitingCells(waiting);
            // Every cell waiting for a ball gets a plain new one in each round, so dead cells
            // refill.
            if (!waiting.empty()) balls.ChooseNewBall(waiting, 1, 0, nbPlainCreate, 0);
            // At rest means no cell is waiting and no ball is still dead, and every cell holds a
            // ball, is inactive or cannot be used.
            bool rest = waiting.empty() && !balls.HasBallInGraphState(gosDead);
            for (int c = 0; c < g_LevelCfg.GetCellCount() && rest; ++c)
                rest = balls.GetCellState(c) == csBall || balls.GetCellState(c) == csInactive ||
                       !balls.IsUsable(c);
            if (rest) return;
        }
        FAIL() << "the balls did not come to rest";
    }
    // The cells whose ball is in the dead graphic state. The renewal tests count these as the
    // balls that were renewed.
    std::vector<int> DeadCells() const
    {
        std::vector<int> out;
        for (int c = 0; c < g_LevelCfg.GetCellCount(); ++c)
            if (field.GetBalls().HasBall(c) && field.GetBalls().GetBallGraphState(c) == gosDead) out.push_back(c);
        return out;
    }
    // One update's work of the moves: the step, the hints' display, the countdowns.
    bool Update()
    {
        // True on the update in which the stuck field is renewed. The timer tests count updates
        // until this turns true.
        const bool renewed = field.StepMoveHints();
        field.GetFirstHint().Update();
        field.GetSpecialHint().Update();
        field.CountDownHintTimers();
        return renewed;
    }

    CXMLFile _descriptions;
};

// ---- the groups and the moves

TEST_F(Moves, CountsOnlyGroupsThatMakeAChain)
{
    // Each case gives a layout, the line size to load first and the number of valid moves
    // expected.
    const struct {
        const char* what;
        std::vector<std::string> rows;
        int line_size;
        int moves;
    } cases[] = {
        {"pairs only", {"1 1 2 2", "3 3 4 4"}, 3, 0},
        {"a line of three", {"1 1 1 2", "3 4 3 4"}, 3, 1},
        {"multiballs alone are never a move", {"M M M M", "M M M M"}, 3, 0},
        {"a multiball between two types makes both", {"1 M 2", "1 # 2"}, 3, 2},
        {"a box breaks the line", {"1 1 1b 1 1"}, 3, 0},
        {"a lock does not", {"1 1l 1 2 3"}, 3, 1},
        {"a hole breaks the line", {"1 1 # 1 1"}, 3, 0},
        {"an empty wall breaks the line", {"1 1 W 1 1"}, 3, 0},
        {"no group across the row's end", {"2 2 1", "1 1 2", "3 4 3"}, 3, 0},
        {"a plus of five holds no chain of four", {"2 1 3", "1 1 1", "3 1 2"}, 4, 0},
        {"the same plus holds one of three", {"2 1 3", "1 1 1", "3 1 2"}, 3, 1},
        {"a line of two with line size two", {"1 1 2 3", "4 3 2 4"}, 2, 2},
        {"the finishers in a line", {"F F F 1", "2 3 2 3"}, 3, 1},
        {"four finishers in a T are never drawn in one chain", {"F F F", "3 F 3"}, 3, 0},
        {"a multiball completes a short finisher chain", {"F F M", "2 3 2"}, 3, 1},
    };
    // Each case reloads the field after setting its line size. A requested analysis must clear its
    // request flag once AnalyseMoves has run.
    for (const auto& c : cases) {
        SetLineSize(c.line_size);
        Load(c.rows);
        field.RequestMoveAnalysis();
        field.AnalyseMoves();
        EXPECT_EQ(field.GetValidMoveCount(), c.moves) << c.what;
        EXPECT_FALSE(field.IsAnalysisRequested()) << c.what;
    }
}

TEST_F(Moves, GroupsMergeIntoTheLaterCellsGroupKeepingTheirOrder)
{
    // Two columns of 1s joined along the bottom row, with a pair of 2s in the middle column above.
    Load({"1 2 1", "1 2 1", "1 1 1"});
    field.AnalyseMoves();
    const auto& groups = field.GetMoveGroups();
    // Four entries: the empty slot 0, the merged 1s, the 2s and a third group. That third group
    // ends dead and empty after its cells moved into group 1.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_TRUE(groups[0].cells.empty());
    EXPECT_FALSE(groups[0].valid_move);

    // Group 1 began at the left column, group 3 at the right one; they met at the corner.
    EXPECT_EQ(Cells(groups[1].cells), (std::vector<Pos>{{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 0}, {2, 1}}));
    EXPECT_TRUE(groups[1].alive && groups[1].valid_move);
    EXPECT_EQ(groups[1].graph_type, 1);
    EXPECT_EQ(Cells(groups[2].cells), (std::vector<Pos>{{1, 0}, {1, 1}}));
    EXPECT_FALSE(groups[2].valid_move);
    EXPECT_FALSE(groups[3].alive);
    EXPECT_TRUE(groups[3].cells.empty());
    // The lookup goes through the surviving group, so the right column's top cell now points at
    // group 1.
    EXPECT_EQ(field.GetCellGroup(Cell(2, 0), 1), 1);
    EXPECT_EQ(field.GetCellGroup(Cell(1, 0), 2), 2);
    // The middle column's top cell has no type-1 group, so it reads 0.
    EXPECT_EQ(field.GetCellGroup(Cell(1, 0), 1), 0);
    // Only the merged 1s make a move; the pair of 2s is too short at line size 3.
    EXPECT_EQ(field.GetValidMoveCount(), 1);
}

TEST_F(Moves, AMultiballBelongsToOneGroupPerType)
{
    Load({"1 M 2", "1 3 2"});
    field.AnalyseMoves();
    // The multiball at the top middle touches the 1s on the left and the 2s on the right.
    const int m = Cell(1, 0);
    EXPECT_NE(field.GetCellGroup(m, 1), 0);
    EXPECT_NE(field.GetCellGroup(m, 2), 0);
    EXPECT_NE(field.GetCellGroup(m, 1), field.GetCellGroup(m, 2));
    // Its type-3 group is the one it shares with the 3 below it.
    EXPECT_EQ(field.GetCellGroup(m, 3), field.GetCellGroup(Cell(1, 1), 3));
    EXPECT_TRUE(GroupAt(1, 0, 1).valid_move);
    EXPECT_TRUE(GroupAt(1, 0, 2).valid_move);
    EXPECT_FALSE(GroupAt(1, 1, 3).valid_move);   // a multiball and one plain ball
}

TEST_F(Moves, BallsUnderWallsAndInDisabledCellsTakeNoPart)
{
    // Balls hidden under a wall and in a disabled cell, between two pairs.
    std::string level = GridLevel({"1 1 W 1 1", "2 2 D 2 2"});
    // Replaces the eight characters of "</Balls>" to add a type-1 ball under the wall and a type-2
    // ball in the disabled cell of column 2.
    level.replace(level.find("</Balls>"), 8,
                  "<Cell x=\"2\" y=\"0\"><Ball graph_type=\"1\"/></Cell><Cell x=\"2\" y=\"1\"><Ball graph_type=\"2\"/>"
                  "</Cell></Balls>");
    field.LoadLevel(LevelFromText(level), "hidden", false);
    ASSERT_TRUE(field.GetBalls().HasBall(Cell(2, 0)));
    ASSERT_TRUE(field.GetBalls().HasBall(Cell(2, 1)));
    field.AnalyseMoves();
    // Both rows stay as two separate pairs, so there is no move. The hidden balls join no group at
    // all.
    EXPECT_EQ(field.GetValidMoveCount(), 0);
    EXPECT_EQ(field.GetCellGroup(Cell(2, 0), 1), 0);
}

// A field drawn at random, with what a player sees of each cell.
struct ModelCell {
    // True for every cell that holds a ball, whether or not it can be played.
    bool ball = false;
    // False for holes, walls, disabled cells and balls with a b or B cover.
    bool playable = false;
    int type = 0;   // 50 a multiball, 60 a finisher
};

struct RandomField {
    std::vector<std::string> rows;
    std::vector<Pos> hidden;   // balls under walls and in disabled cells
    std::vector<ModelCell> cells;
    int width = 0, height = 0;
    // The number of "F" tokens drawn, compared against the level record after loading.
    int finishers = 0;
};

RandomField MakeRandomField(std::mt19937& rng)
{
    RandomField f;
    // Fields from 2 to 7 columns and 2 to 6 rows, with 1 to 3 plain ball types.
    f.width = std::uniform_int_distribution<int>(2, 7)(rng);
    f.height = std::uniform_int_distribution<int>(2, 6)(rng);
    const int types = std::uniform_int_distribution<int>(1, 3)(rng);
    std::uniform_int_distribution<int> pct(1, 100);
    for (int y = 0; y < f.height; ++y) {
        std::string row;
        for (int x = 0; x < f.width; ++x) {
            ModelCell m;
            std::string token;
            const int kind = pct(rng);
            // Percentages: 1–6 give a hole, 7–9 a wall and 10–12 a disabled cell. A wall or
            // disabled cell hides a ball 70% of the time, and every other roll gives a ball.
            if (kind <= 6) {
                token = "#";
            } else if (kind <= 12) {
                token = kind <= 9 ? "W" : "D";
                if (pct(rng) <= 70) f.hidden.emplace_back(x, y);
            } else {
                m.ball = true;
                const int t = pct(rng);
                // Of the balls, rolls 1–12 give a multiball (50), 13–18 a finisher (60) and the
                // rest a plain type from 1 to the number of types.
                m.type = t <= 12 ? 50 : t <= 18 ? 60 : 1 + std::uniform_int_distribution<int>(0, types - 1)(rng);
                token = m.type == 50 ? "M" : m.type == 60 ? "F" : std::to_string(m.type);
                if (m.type == 60) ++f.finishers;
                // Cover rolls: 1–8 add "b", 9–11 "B", 12–20 "l" and 21–24 "L". Only b and B make a
                // ball unplayable, in line with the fixed cases where a box breaks a line and a
                // lock does not.
                const int cover = pct(rng);
                if (cover <= 8) token += "b";
                else if (cover <= 11) token += "B";
                else if (cover <= 20) token += "l";
                else if (cover <= 24) token += "L";
                m.playable = cover > 11;
            }
            f.cells.push_back(m);
            // Tokens are separated by single spaces, as in the hand-written rows GridLevel reads.
            row += (x ? " " : "") + token;
        }
        f.rows.push_back(row);
    }
    return f;
}

// The brute force: the connected sets of playable cells of one type (multiballs join any), and
// whether any simple path through one of them is a chain the game accepts.
struct BruteForce {
    const RandomField& f;
    int line_size;

    // -1 for any position off the field, which Matches then rejects.
    int At(int x, int y) const { return x < 0 || y < 0 || x >= f.width || y >= f.height ? -1 : y * f.width + x; }
    bool Matches(int c, int type) const
    {
        // A multiball matches every type, so it can join the components of several types.
        return c >= 0 && f.cells[size_t(c)].playable && (f.cells[size_t(c)].type == 50 || f.cells[size_t(c)].type == type);
    }
    std::vector<int> Around(int c) const
    {
        const int x = c % f.width, y = c / f.width;
        // Only the four orthogonal neighbours, in the order up, right, down, left; there are no
        // diagonals.
        return {At(x, y - 1), At(x + 1, y), At(x, y + 1), At(x - 1, y)};
    }
    // A chain needs at least line_size cells and at least one plain ball. A finisher chain needs
    // exactly all the finishers: with three finishers and line size 2, "F F" is refused and "F F
    // F" is accepted.
    bool Accepts(int type, int length, int plain) const
    {
        if (length < line_size || plain < 1) return false;
        return type != 60 || plain == f.finishers;
    }
    bool AnyChain(const std::set<int>& component, int type) const
    {
        std::vector<int> path;
        // A depth-first search over simple paths, checking each path as it grows. Fields of at
        // most 7 by 6 keep the search small.
        std::function<bool(int, int)> walk = [&](int c, int plain) {
            path.push_back(c);
            // A multiball adds length but no plain ball.
            plain += f.cells[size_t(c)].type == 50 ? 0 : 1;
            if (Accepts(type, int(path.size()), plain)) return true;
            // For finishers, a path that already holds more plain balls than the level's finishers
            // can never be accepted, so the search stops there.
            if (type != 60 || plain <= f.finishers) {
                for (int n : Around(c))
                    if (component.count(n) && std::find(path.begin(), path.end(), n) == path.end() && walk(n, plain))
                        return true;
            }
            // Takes the cell back off before trying the next branch, so the path always matches
            // the call stack.
            path.pop_back();
            return false;
        };
        // Every cell of the component is tried as a start, since a chain may only be drawable from
        // some ends.
        for (int start : component)
            if (walk(start, 0)) return true;
        return false;
    }
    // (type, cells) of every component with a chain.
    std::set<std::pair<int, std::set<int>>> Moves() const
    {
        // Only plain and finisher types are collected. A component made of multiballs alone is
        // never examined, matching the fixed case where multiballs alone make no move.
        std::set<int> types;
        for (const ModelCell& m : f.cells)
            if (m.playable && m.type != 50) types.insert(m.type);
        std::set<std::pair<int, std::set<int>>> out;
        for (int type : types) {
            std::set<int> seen;
            for (int c = 0; c < int(f.cells.size()); ++c) {
                // seen is reset for each type, so a multiball already used for one type can still
                // join a component of another.
                if (seen.count(c) || !Matches(c, type)) continue;
                std::set<int> component{c};
                std::vector<int> todo{c};
                while (!todo.empty()) {
                    const int v = todo.back();
                    todo.pop_back();
                    for (int n : Around(v))
                        if (Matches(n, type) && component.insert(n).second) todo.push_back(n);
                }
                seen.insert(component.begin(), component.end());
                if (AnyChain(component, type)) out.insert({type, component});
            }
        }
        return out;
    }
};

TEST_F(Moves, RandomFieldsReportEveryDrawableMoveAndNoOther)
{
    // A fixed seed makes the thousand fields the same on every run.
    std::mt19937 rng(7001);
    int fields_with_moves = 0, fields_without = 0;
    for (int round = 0; round < 1000; ++round) {
        const RandomField f = MakeRandomField(rng);
        // The line sizes cycle 2, 3, 4, 5 across the rounds.
        const int line_size = 2 + round % 4;
        SetLineSize(line_size);
        // Reseeds the game's own generator each round, so any random draws in the field do not
        // depend on earlier rounds.
        RandomSeed(uint32_t(round) + 1);
        std::string level = GridLevel(f.rows);
        std::string hidden;
        // Hidden balls get type 1 or 2 by the parity of x + y. They must stay out of every group
        // whatever their type.
        for (const auto& [x, y] : f.hidden)
            hidden += "<Cell x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"><Ball graph_type=\"" +
                      std::to_string(1 + (x + y) % 2) + "\"/></Cell>";
        level.replace(level.find("</Balls>"), 8, hidden + "</Balls>");
        field.LoadLevel(LevelFromText(level), "random", false);
        // Checks that the loader counted the same finishers as the model, since the brute force's
        // finisher rule depends on that number.
        ASSERT_EQ(field.GetLevelRecord().n_finishers, f.finishers);

        field.AnalyseMoves();
        const auto expected = BruteForce{f, line_size}.Moves();
        std::set<std::pair<int, std::set<int>>> found;
        // Valid groups are compared as (type, set of cells) pairs, so the order of the groups and
        // of their cells does not matter.
        for (const MoveGroup& g : field.GetMoveGroups()) {
            if (!g.valid_move) continue;
            std::set<int> cells;
            for (const MoveCell& c : g.cells) cells.insert(c.cell);
            found.insert({g.graph_type, cells});
        }
        const std::string where = "round " + std::to_string(round) + " line size " + std::to_string(line_size);
        ASSERT_EQ(found, expected) << where;
        ASSERT_EQ(field.GetValidMoveCount(), int(expected.size())) << where;
        (expected.empty() ? fields_without : fields_with_moves)++;

        // Every move's hint path is a chain the player can draw, cell after cell.
        for (size_t id = 1; id < field.GetMoveGroups().size(); ++id) {
            // A copy, because FindChainPath writes path and path_found into the group it is given.
            MoveGroup g = field.GetMoveGroups()[id];
            if (!g.valid_move) continue;
            field.FindChainPath(g);
            ASSERT_TRUE(g.path_found) << where;
            ASSERT_TRUE(Playable(g.path)) << where << " group " << id;
        }

        // The match group of every playable cell: the largest move through it, else the cell.
        for (int c = 0; c < int(f.cells.size()); ++c) {
            if (!f.cells[size_t(c)].playable) continue;
            size_t largest = 0;
            for (const auto& [type, cells] : expected)
                if (cells.count(c)) largest = std::max(largest, cells.size());
            std::vector<int> cells;
            int type = 0;
            field.GetMatchGroup(c, cells, type);
            ASSERT_EQ(cells.size(), std::max<size_t>(largest, 1)) << where << " cell " << c;
            ASSERT_NE(std::find(cells.begin(), cells.end(), c), cells.end()) << where;
            if (largest > 0) {
                // When a move exists, the returned type and cells must be exactly one of the
                // expected moves, not just one of the same size.
                ASSERT_TRUE(expected.count({type, std::set<int>(cells.begin(), cells.end())})) << where;
            }
        }
    }
    // The draw gives both kinds of field often.
    EXPECT_GT(fields_with_moves, 200);
    EXPECT_GT(fields_without, 50);
}

// ---- the hint's chain path

TEST_F(Moves, TheChainPathRunsThroughTheGroupFromACorner)
{
    // Each case gives the expected path length through the type-1 group that holds the top-left
    // cell.
    const struct {
        const char* what;
        std::vector<std::string> rows;
        size_t length;
    } cases[] = {
        {"a line", {"1 1 1 1 1", "2 3 2 3 2"}, 5},
        {"a ring", {"1 1 1", "1 2 1", "1 1 1"}, 8},
        {"a T", {"1 1 1 1 1", "2 3 1 3 2", "3 2 1 2 3"}, 5},
        {"a block", {"1 1 2", "1 1 3"}, 4},
        {"a hook", {"1 1 1 1", "2 3 2 1", "1 1 3 1", "1 2 1 1"}, 8},
        // The longest paths run through the multiballs only: a chain needs the plain ball.
        {"multiballs with one plain ball beside", {"M M M M", "2 1 2 3"}, 4},
    };
    for (const auto& c : cases) {
        Load(c.rows);
        field.AnalyseMoves();
        MoveGroup g = GroupAt(0, 0, 1);
        ASSERT_TRUE(g.valid_move) << c.what;
        field.FindChainPath(g);
        ASSERT_TRUE(g.path_found) << c.what;
        EXPECT_EQ(g.path.size(), c.length) << c.what;
        std::set<int> in_group, on_path;
        for (const MoveCell& m : g.cells) in_group.insert(m.cell);
        // Every path cell belongs to the group and appears only once, and each step is one
        // orthogonal cell (a Manhattan distance of 1).
        for (size_t i = 0; i < g.path.size(); ++i) {
            EXPECT_TRUE(in_group.count(g.path[i].cell)) << c.what;
            EXPECT_TRUE(on_path.insert(g.path[i].cell).second) << c.what << ": a cell twice";
            if (i > 0) {
                EXPECT_EQ(std::abs(g.path[i].x - g.path[i - 1].x) + std::abs(g.path[i].y - g.path[i - 1].y), 1)
                    << c.what;
            }
        }
        // The first cell lacks a group neighbour above or below, and one to the left or right.
        const auto has = [&](int dx, int dy) {
            return in_group.count(g_LevelCfg.CellAt(g.path[0].x + dx, g.path[0].y + dy)) > 0;
        };
        // The first cell never has group neighbours on both sides along the same axis. In the line
        // case, for example, this makes it one of the two ends.
        EXPECT_TRUE((!has(0, -1) || !has(0, 1)) && (!has(-1, 0) || !has(1, 0))) << c.what;
        EXPECT_TRUE(Playable(g.path)) << c.what;
    }
}

// ---- the special chain

TEST_F(Moves, TheSpecialChainIsShownAndHeldWhenTheFinishersCanBeDrawn)
{
    LoadHints();
    // Three finishers in a row at the top, the only finishers on the level.
    Load({"2 F F F", "3 4 3 4"});
    field.AnalyseMoves();
    const CMoveHint& hint = field.GetSpecialHint();
    ASSERT_TRUE(hint.IsShown());
    EXPECT_TRUE(hint.IsHeld());
    std::vector<Pos> shown = Cells(hint.GetCells());
    // The path may run in either direction, so it is reversed when needed to start at (1, 0)
    // before comparing.
    if (shown.front() != Pos{1, 0}) std::reverse(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<Pos>{{1, 0}, {2, 0}, {3, 0}}));
    // Showing the special chain also records 114 in the user's hint list.
    EXPECT_EQ(user.hints, std::vector<int>{114});

    // Once the finishers are apart the held hint fades out.
    field.GetBalls().ChangeBallType(Cell(2, 0), 2);
    field.AnalyseMoves();
    EXPECT_FALSE(hint.IsHeld());
    // Eight updates are enough for the fading hint to be gone.
    for (int i = 0; i < 8; ++i) field.GetSpecialHint().Update();
    EXPECT_FALSE(hint.IsShown());
    // Splitting the finishers adds no second entry to the hint list.
    EXPECT_EQ(user.hints.size(), 1u);
}

TEST_F(Moves, NoSpecialChainWithoutFinishersOrWhenTheyCannotBeDrawnTogether)
{
    LoadHints();
    // The three layouts: no finishers at all, four finishers in a T, and finishers split by a 2.
    for (const auto& rows : {std::vector<std::string>{"1 1 1 2", "3 4 3 4"},
                             std::vector<std::string>{"F F F", "3 F 3"},
                             std::vector<std::string>{"F F 2 F", "3 4 3 4"}}) {
        Load(rows);
        field.AnalyseMoves();
        EXPECT_FALSE(field.GetSpecialHint().IsShown()) << rows[0];
    }
    EXPECT_TRUE(user.hints.empty());
}

TEST_F(Moves, AnUnloadedSpecialHintIsNotShownButTheTutorialIsAsked)
{
    // LoadHints is not called, so the special hint has no marks.
    Load({"F F F 1", "2 3 2 3"});
    EXPECT_NO_THROW(field.AnalyseMoves());
    EXPECT_FALSE(field.GetSpecialHint().IsShown());
    EXPECT_EQ(user.hints, std::vector<int>{114});
}

// ---- the timers

TEST_F(Moves, TheFirstHintShowsAMoveEveryTwoHundredUpdatesAfterTheRest)
{
    LoadHints();
    Load({"1 1 1 2", "3 4 3 4"});
    // Only a request is made; the first Update then carries out the analysis through
    // StepMoveHints.
    field.RequestMoveAnalysis();
    std::vector<int> shown_at;
    int previous = field.GetFirstHint().GetState();
    for (int update = 1; update <= 450; ++update) {
        EXPECT_FALSE(Update());
        const int state = field.GetFirstHint().GetState();
        // Records each update in which the first hint enters its fade-in state.
        if (state == CMoveHint::E_FADE_IN && previous != CMoveHint::E_FADE_IN) shown_at.push_back(update);
        previous = state;
    }
    // Shown at updates 201 and 401, two hundred updates apart.
    EXPECT_EQ(shown_at, (std::vector<int>{201, 401}));
    EXPECT_EQ(Cells(field.GetFirstHint().GetCells()).size(), 3u);
    // A move exists, so the no-move timer stays unarmed and no popup appears.
    EXPECT_FALSE(field.GetNoMoveTimer().armed);
    EXPECT_TRUE(field.GetPopups().empty());

    // A new analysis starts the countdown again.
    for (int i = 0; i < 150; ++i) Update();
    // The request comes 150 updates into a countdown, and one update later the delay stands at
    // kRearmUpdates − 1: the countdown started over and has ticked once.
    field.RequestMoveAnalysis();
    Update();
    EXPECT_EQ(field.GetFirstHintTimer().delay.Left(), MoveHintTimer::kRearmUpdates - 1);
}

TEST_F(Moves, WithoutAMoveTheWarningComesAtOnceAndTheRenewalAHundredUpdatesLater)
{
    LoadHints();
    // Every row and column holds three different types, so there is no move at line size 3.
    Load({"1 2 3", "2 3 1", "3 1 2"});
    // The first hint is armed beforehand so the test can show that finding no move disarms it.
    field.ArmFirstHint(MoveHintTimer::kRearmUpdates);
    field.RequestMoveAnalysis();
    EXPECT_FALSE(Update());
    EXPECT_EQ(field.GetValidMoveCount(), 0);
    EXPECT_FALSE(field.GetFirstHintTimer().armed);
    ASSERT_EQ(field.GetPopups().size(), 1u);
    const FloatingPopup& warning = field.GetPopups().front();
    // The warning pops up at 400, 300 with speed 0.3 and a delay of 100.
    EXPECT_STREQ(warning.label, "No_moves_warn");
    EXPECT_FLOAT_EQ(warning.x, 400.0f);
    EXPECT_FLOAT_EQ(warning.y, 300.0f);
    EXPECT_FLOAT_EQ(warning.speed, 0.3f);
    EXPECT_EQ(warning.delay, 100);

    int renewed_at = 0;
    // The count starts at 2 because update 1 was the one that showed the warning.
    for (int update = 2; update <= 150 && !renewed_at; ++update)
        if (Update()) renewed_at = update;
    // The renewal comes at update 101, a hundred updates after the warning.
    EXPECT_EQ(renewed_at, 101);
    EXPECT_FALSE(field.GetNoMoveTimer().armed);
    EXPECT_EQ(DeadCells().size(), 9u);   // fewer than twenty: every ball
    EXPECT_FALSE(field.GetFirstHint().IsShown());
}

// ---- the renewal

TEST_F(Moves, TheRenewalTakesOnlyFreeBallsAtMostTwenty)
{
    const struct {
        const char* what;
        std::vector<std::string> rows;
        size_t renewed;
    } cases[] = {
        {"thirty plain balls", {"1 2 3 4 1 2", "3 4 1 2 3 4", "1 2 3 4 1 2", "3 4 1 2 3 4", "1 2 3 4 1 2"}, 20},
        {"three plain and three multiballs among covered balls and finishers",
         {"1 2b 3l 4B 1L 2b", "3b 4l 1b 2l 3b 4l", "M 2b 3 4l 1b F", "3l 4b 1l 2b 3l 4b", "M 2L 3B 4 M F"}, 6},
        {"nothing free", {"1l 2b", "3B 4L"}, 0},
    };
    for (const auto& c : cases) {
        Load(c.rows);
        field.RenewBallsWhenStuck();
        const std::vector<int> dead = DeadCells();
        EXPECT_EQ(dead.size(), c.renewed) << c.what;
        // No renewed cell is locked, boxed or a finisher.
        for (int cell : dead) {
            EXPECT_FALSE(field.IsLocked(cell) || field.IsBoxed(cell) || field.IsFinisher(cell)) << c.what;
        }
    }
}

TEST_F(Moves, TheRenewalStopsAfterAHundredAndNinetyNineDraws)
{
    // Every ball is locked or boxed, so the renewal finds nothing to take.
    Load({"1l 2b 3l", "4b 1L 2B"});
    const uint32_t seed = 99;
    RandomSeed(seed);
    field.RenewBallsWhenStuck();
    // The renewal's draws are measured through the generator's state: after it, the next draw must
    // match the draw that follows 199 calls of RandomInt(0, 5) from the same seed.
    const int after = RandomInt(0, 1 << 30);
    RandomSeed(seed);
    for (int i = 0; i < 199; ++i) RandomInt(0, 5);
    EXPECT_EQ(after, RandomInt(0, 1 << 30));
    EXPECT_TRUE(DeadCells().empty());
}

TEST_F(Moves, RenewingAStuckFieldEndsWithAMove)
{
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        RandomSeed(seed);
        // A 4 by 4 pattern in which no two neighbours share a type.
        Load({"1 2 3 4", "3 4 1 2", "1 2 3 4", "3 4 1 2"});
        field.AnalyseMoves();
        ASSERT_EQ(field.GetValidMoveCount(), 0);
        int cycles = 0;
        // Up to 30 rounds of renewing, settling and analysing for each seed before the test fails.
        while (field.GetValidMoveCount() == 0 && cycles < 30) {
            field.RenewBallsWhenStuck();
            SettleBalls();
            field.AnalyseMoves();
            ++cycles;
        }
        EXPECT_GT(field.GetValidMoveCount(), 0) << "seed " << seed;
    }
}

// The same, played forward through the field's own frames: the warning at the first rest, the
// renewal a hundred updates later, the new balls brought to rest, then a move and its hint.
TEST_F(Moves, AStuckFieldPlayedForwardWarnsRenewsAndComesBackWithAMove)
{
    LoadHints();
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        RandomSeed(seed);
        Load({"1T 2T 3T 4T", "3T 4T 1T 2T", "1T 2T 3T 4T", "3T 4T 1T 2T"});
        field.RequestMoveAnalysis();
        // One full frame of the field: the requested analysis finds no move and shows the warning.
        Frame(FieldMouse());
        ASSERT_EQ(field.GetValidMoveCount(), 0);
        ASSERT_EQ(field.GetPopups().size(), 1u);
        EXPECT_STREQ(field.GetPopups().front().label, "No_moves_warn");

        // The warning frame counts as frame 1.
        int frames = 1;
        while (DeadCells().empty() && frames < 200) {
            Frame(FieldMouse());
            ++frames;
        }
        EXPECT_EQ(frames, 101) << "the renewal a hundred updates after the warning";
        // Up to 5000 frames for the new balls to arrive, come to rest and give a move.
        while (field.GetValidMoveCount() == 0 && frames < 5000) {
            Frame(FieldMouse());
            ++frames;
        }
        ASSERT_GT(field.GetValidMoveCount(), 0);
        // Every cell holds a ball again after the renewal.
        for (int cell = 0; cell < g_LevelCfg.GetCellCount(); ++cell)
            EXPECT_TRUE(field.GetBalls().HasBall(cell)) << cell;
        // Once a move exists, the first hint's countdown runs again.
        EXPECT_TRUE(field.GetFirstHintTimer().armed);
    }
}

// ---- the match group and the tutorial move

TEST_F(Moves, TheMatchGroupIsTheLargestMoveThroughTheCellOfTheFieldAsItIs)
{
    // Top row: three 1s and a 2. Middle row: a multiball and three 2s. The 2 at the top right
    // joins the 2s below it, and the 1 at the bottom right is boxed.
    Load({"1 1 1 2", "M 2 2 2", "3 4 3 1b"});
    const struct {
        Pos cell;
        size_t size;
        int type;
    } cases[] = {
        {{0, 1}, 5, 2},   // the multiball: its type-2 group is larger than its type-1 group
        {{0, 0}, 4, 1},
        {{0, 2}, 1, 3},   // a pair is no move: the cell alone
        {{3, 2}, 0, 0},   // boxed
    };
    for (const auto& c : cases) {
        std::vector<int> cells;
        int type = -1;
        field.GetMatchGroup(Cell(c.cell.first, c.cell.second), cells, type);
        EXPECT_EQ(cells.size(), c.size) << c.cell.first << "," << c.cell.second;
        EXPECT_EQ(type, c.type) << c.cell.first << "," << c.cell.second;
    }
    std::vector<int> cells;
    int type = -1;
    // An index of -1 gives no cells.
    field.GetMatchGroup(-1, cells, type);
    EXPECT_TRUE(cells.empty());

    // A change of the field counts at once, before any analysis.
    field.GetBalls().ChangeBallType(Cell(2, 1), 4);
    field.GetMatchGroup(Cell(1, 1), cells, type);
    EXPECT_EQ(cells.size(), 1u);
}

TEST_F(Moves, TheTutorialMoveIsTheFirstThatFitsTheScreenOfTheType)
{
    LoadHints();
    // Type 1 reaches column 1 at most, type 2 column 5.
    Load({"1 1 3 4 2 2", "1 4 3 4 3 2"});
    field.AnalyseMoves();
    // A hint reaching 750 pixels to the right of its point fits only at the type-1 group.
    const HintRect wide{0.0f, 0.0f, 750.0f, 10.0f};
    // Six seeds give the same point, so the choice does not depend on the random draw.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        RandomSeed(seed);
        float x = 0.0f, y = 0.0f;
        ASSERT_TRUE(field.FindMoveHintPosition(0, x, y, wide));
        // The expected point is 4 plus 12 per column plus 6, which is 22 for column 1.
        EXPECT_FLOAT_EQ(x, 4.0f + 12.0f + 6.0f);   // the rightmost cell, column 1, row 0
        EXPECT_FLOAT_EQ(y, 4.0f + 6.0f);
    }
    // The tutorial target is shown on the first hint, with the three type-1 cells.
    EXPECT_TRUE(field.IsTutorialTargetShown());
    EXPECT_EQ(field.GetFirstHint().GetCells().size(), 3u);
    EXPECT_EQ(field.GetBalls().GetBallType(field.GetFirstHint().GetCells()[0]), 1);

    float x = 0.0f, y = 0.0f;
    // The wide rectangle does not fit at the type-2 group, but an empty rectangle does.
    EXPECT_FALSE(field.FindMoveHintPosition(2, x, y, wide));
    ASSERT_TRUE(field.FindMoveHintPosition(2, x, y, HintRect{}));
    EXPECT_FLOAT_EQ(x, 4.0f + 5 * 12.0f + 6.0f);   // column 5, the upper of its two cells
    EXPECT_FLOAT_EQ(y, 4.0f + 6.0f);
    // Type 3 has only the vertical pair in column 2 and a single ball in column 4, neither of them
    // a move.
    EXPECT_FALSE(field.FindMoveHintPosition(3, x, y, HintRect{}));   // a pair and a single: no move
}

} // namespace

// The citizens of the player's game: the game screen stores them in the game's People map and sets
// them from it whenever the player's game is replaced.
#include "game/game_user.h"

#include "field/balls/field_ballsdepot.h"
#include "field/people/field_people.h"
#include "player/player_test_util.h"

namespace {

using player_test::XmlOf;

class GamePeople : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetBallsDepot().Load(
            XmlOf(R"(<Balls><Ball graph_type="2" score="10" available="1"><ResCredit type="1" amount="20"/></Ball></Balls>)"));
        GetPeople().Load(XmlOf(R"(<People>
          <Man construct_id="101"><If type="IF_LIVES_GAIN" count="5"/>
            <Then type="THEN_ADD_RESOURCE_EVERY_LEVEL" res_type="3" amount="5"/></Man>
          <Man construct_id="202"><If type="IF_MAKE_CHAIN" length="9"/>
            <Then type="THEN_CHANGE_BALL_WEIGHT" graph_type="2" amount="30"/></Man>
        </People>)"));
    }
    static const Man& ManOf(int id) { return *GetPeople().GetMan(id); }
    static int BallCredit() { return GetBallsDepot().Find(2)->credit_amount; }
};

TEST_F(GamePeople, AGameSetsItsCitizensAndAnotherGameTakesThemAway)
{
    CGameSlot won;
    won.people[101] = ManState{true, 3, {}, {11, 13}, false};
    won.people[202] = ManState{true, 0, {4, 7}, {}, true};
    won.people[999] = ManState{true, 1, {}, {}, true};   // a man the people file does not know
    RestorePeople(won);
    EXPECT_EQ(ManOf(101).if_counter, 3u);
    EXPECT_TRUE(ManOf(202).acquired);
    EXPECT_EQ(BallCredit(), 30) << "the acquired man's ball credits his amount again";
    std::map<int32_t, ManState> stored;
    StorePeople(stored);
    won.people.erase(999);
    EXPECT_EQ(stored, won.people);

    RestorePeople(CGameSlot());
    EXPECT_FALSE(ManOf(101).can_exist);
    EXPECT_FALSE(ManOf(202).acquired);
    EXPECT_EQ(BallCredit(), 20);
}

// A game saved before its citizens were kept holds the city alone: the men of the constructions it
// has built can exist, and no one is acquired.
TEST_F(GamePeople, TheMenOfBuiltConstructionsCanExistWhenTheSaveHasNoCitizens)
{
    CGameSlot game;
    game.city[101] = CityEntry{true, 0};
    game.city[202] = CityEntry{false, 0};
    RestorePeople(game);
    EXPECT_TRUE(ManOf(101).can_exist);
    EXPECT_FALSE(ManOf(101).acquired);
    EXPECT_FALSE(ManOf(202).can_exist);
}

} // namespace

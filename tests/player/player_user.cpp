// The current user: score and extra lives, promotions, the city's worth, purchases, resource
// mirrors and pending gains, starting and loading games, and writing them back.
#include "player/player_test_util.h"

using namespace player_test;

namespace {

class User : public PlayerFixture {};

// The rows fit one extra life for each multiple of 20000 the score passes: 19999 + 1 reaches 20000
// for one life, 39000 + 42000 = 81000 passes 40000, 60000 and 80000 for three, and 2147480000
// passes no further multiple before the score is held at 2147483647, so it gains none.
TEST_F(User, ExtraLivesAndPendingScore)
{
    // Each row gives the score set before the call, the points added, the lives that addition must
    // give, what GetLastLivesGain must report afterwards and the score expected after it.
    struct Row { int start, points, lives_gained, last_gain, score; };
    const Row rows[] = {
        {19999, 1, 1, 1, 20000}, {0, 60000, 3, 3, 60000}, {39000, 42000, 3, 3, 81000}, {45000, -10000, 0, 0, 35000},
        {100, 0, 0, 0, 100},
        {2147480000, 100000, 0, 0, 2147483647},   // the score stops at the largest number; no wrap-around
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.start << " + " << r.points);
        // NewGame runs for every row, so lives and pending points left by the row before never
        // reach the next one.
        g_User.NewGame();
        g_User.Game().score = r.start;
        // Lives are read before AddScore so that the difference counts only what this one addition
        // gave.
        const int lives = g_User.GetLives();
        g_User.AddScore(r.points);
        EXPECT_EQ(g_User.GetLives() - lives, r.lives_gained);
        EXPECT_EQ(g_User.GetLastLivesGain(), r.last_gain);
        // The pending score holds the points exactly as they were added: the full 100000 in the
        // last row although the score rose by only 3647, and a negative amount as it stands.
        EXPECT_EQ(g_User.GetPendingScore(), r.points);
        EXPECT_EQ(g_User.GetScore(), r.score);
        // TakePendingScore hands back the pending points and empties them, which the check after
        // it confirms with 0.
        EXPECT_EQ(g_User.TakePendingScore(), r.points);
        EXPECT_EQ(g_User.GetPendingScore(), 0);
    }
}

TEST_F(User, PromotionMovesOneStepAtATime)
{
    g_User.NewGame();
    EXPECT_EQ(g_User.GetTitleIndex(), 0);
    EXPECT_EQ(g_User.GetTitleText(), "T0!");
    g_User.AddScore(6000);   // past two thresholds
    // Each call moves the title up by a single step, even with enough points for two, so a caller
    // has to keep calling until it returns false.
    EXPECT_TRUE(g_User.CheckPromotion());
    EXPECT_EQ(g_User.GetTitleIndex(), 1);
    EXPECT_EQ(g_User.GetTitleText(), "T1!");
    EXPECT_TRUE(g_User.CheckPromotion());
    EXPECT_EQ(g_User.GetTitleText(), "T2!");
    // At index 2, the top of this three-title ladder, a further check finds nothing to do and the
    // index stays at 2.
    EXPECT_FALSE(g_User.CheckPromotion());
    EXPECT_EQ(g_User.GetTitleIndex(), 2);
}

TEST_F(User, CityScoreAndPurchases)
{
    g_User.NewGame();
    // A first purchase marks the entry as bought with count 0, and each repeat purchase of the
    // same number raises the count, so four purchases of 102 end at 3.
    g_User.BuyConstruction(101);
    EXPECT_EQ(g_User.Game().city.at(101), (CityEntry{true, 0}));
    g_User.BuyConstruction(102);
    for (int i = 0; i < 3; ++i) g_User.BuyConstruction(102);
    EXPECT_EQ(g_User.Game().city.at(102), (CityEntry{true, 3}));
    g_User.Game().city[103] = CityEntry{false, 5};   // not bought: worth nothing
    g_User.AddScore(5000);
    g_User.CheckPromotion();
    g_User.CheckPromotion();
    // The expected total is written as three terms; entry 103 is left out of it because it is not
    // bought, whatever its count of 5.
    EXPECT_EQ(g_User.GetCityScore(), 50 + 500 + 503);
}

TEST_F(User, ResourceMirrorsAndPendingGains)
{
    g_User.NewGame();
    // Changes to the live resource table are mirrored into the game's collected amounts, so money
    // ends at 100 - 40 = 60.
    GetResources().Add(rtMoney, 100);
    GetResources().Add(rtFood, 30);
    GetResources().Spend(rtMoney, 40);
    GetResources().Add(7, 5);   // any type is kept, none of them touches a pending gain
    EXPECT_EQ(g_User.GetCollectAmount(rtMoney), 60);
    EXPECT_EQ(g_User.GetCollectAmount(rtFood), 30);
    EXPECT_EQ(g_User.GetCollectAmount(7), 5);
    EXPECT_EQ(g_User.GetCollectAmount(rtStaff), 0);
    // Only money and food build up a pending gain, and the spend lowers it too; type 7 is
    // collected but its pending amount stays at 0.
    EXPECT_EQ(g_User.GetPendingResource(rtMoney), 60);
    EXPECT_EQ(g_User.GetPendingResource(rtFood), 30);
    EXPECT_EQ(g_User.GetPendingResource(7), 0);
    // TakePendingResource returns the gain of that one type and clears it, leaving the food gain
    // in place.
    EXPECT_EQ(g_User.TakePendingResource(rtMoney), 60);
    EXPECT_EQ(g_User.GetPendingResource(rtMoney), 0);

    EXPECT_FALSE(g_User.IsHintShown(3));
    g_User.SetHintShown(3);
    EXPECT_TRUE(g_User.IsHintShown(3));
    // Setting the main track starts its play count at 0; setting the bonus track afterwards
    // changes only the bonus track and leaves a count of 3 as it is.
    g_User.SetMusic(MusicTrack("m", 2));
    EXPECT_EQ(g_User.Game().music_plays, 0);
    g_User.Game().music_plays = 3;
    g_User.SetBonusMusic(MusicTrack("b", 1));
    EXPECT_EQ(g_User.Game().music_plays, 3);
    EXPECT_EQ(g_User.Game().bonus_music, MusicTrack("b", 1));
}

// A whole game written into its profile and the file, read back into a fresh user.
TEST_F(User, SavedGameComesBackWhole)
{
    ASSERT_TRUE(g_Profiles.AddProfile("Ann"));
    // The user is bound to "Ann" before NewGame, which gives the later save a profile to update.
    g_User.LoadFromProfile(g_Profiles.GetProfile("Ann"), kCurrentGameSlot);
    g_User.NewGame();
    g_User.SetGameState(ugsPlaying);
    g_User.SetPlayState(upsToShop);
    g_User.SetLevel(4);   // the shop comes after a level
    g_User.AddScore(43000);
    g_User.CheckPromotion();
    // The promoted index is copied into the slot by hand so that the stored game carries the
    // title.
    g_User.Game().title = g_User.GetTitleIndex();
    GetResources().Add(rtMoney, 500);
    GetResources().Add(rtStaff, 120);
    GetResCredits().Add(11, 450);
    g_User.BuyConstruction(101);
    g_User.BuyConstruction(101);
    g_User.SetHintShown(4);
    // The saver is called during the save to fill in the slot's people; it is cleared right
    // afterwards so no later save runs this lambda.
    SetPeopleSaver([](std::map<int32_t, ManState>& people) { people[101] = ManState{true, 2, {5}, {6}, false}; });
    LogWatch mark;
    g_User.SaveToProfile(kCurrentGameSlot);
    SetPeopleSaver(nullptr);
    ASSERT_TRUE(g_Profiles.Save());
    // The profile is updated in memory first, and only then is the whole profile set written to
    // the file.
    EXPECT_TRUE(zftest::InOrder(mark.Text(), {"Update profile \"Ann\" (game slot \"current_game\").", "Saving profiles..."}));
    const CGameSlot saved = g_User.Game();

    // Both the user and the live resource table are emptied, so every value checked below has to
    // come from the file read back.
    g_User = CUser();
    GetResources().Assign({});
    CProfiles reread;
    ASSERT_TRUE(reread.Load(dir / "Profiles.xml"));
    g_User.LoadFromProfile(reread.GetProfile("Ann"), kCurrentGameSlot);
    EXPECT_EQ(g_User.GetName(), "Ann");
    EXPECT_EQ(g_User.Game(), saved);
    EXPECT_EQ(g_User.GetScore(), 43000);
    // The 5 lives include the two gained on passing 20000 and 40000 on the way to 43000.
    EXPECT_EQ(g_User.GetLives(), 5);
    EXPECT_EQ(g_User.GetTitleIndex(), 1);
    EXPECT_EQ(g_User.GetTitleText(), "T1!");
    // Keys 1 and 2 are the stored values of rtMoney and rtStaff, which hold the 500 and 120 added
    // before the save.
    EXPECT_EQ(g_User.Game().collect, (std::map<int32_t, int32_t>{{1, 500}, {2, 120}}));
    EXPECT_EQ(g_User.Game().bonus, (std::map<int32_t, int32_t>{{11, 450}}));
    // The two purchases of 101 give count 1, as in the purchases test.
    EXPECT_EQ(g_User.Game().city.at(101), (CityEntry{true, 1}));
    EXPECT_EQ(g_User.Game().people.at(101).time, (std::list<int32_t>{5}));
    EXPECT_TRUE(g_User.IsHintShown(4));
    // The live tables follow the loaded game.
    EXPECT_EQ(GetResources().GetAmount(rtMoney), 500);
    // After the load, the credit table is rebuilt from the slot's bonus map, and 450 credits of
    // type 11 give grade 2.
    EXPECT_EQ(GetResCredits().GetGrade(11), 2);
}

TEST_F(User, LoadingAndStartingGames)
{
    ASSERT_TRUE(g_Profiles.AddProfile("Ann"));
    CProfile& ann = g_Profiles.GetProfile("Ann");
    // A user with no profile still has epoch 0 on offer.
    EXPECT_TRUE(CUser().IsEpochAvailable(0));

    // A slot the profile does not hold: a fresh slot with an empty alias.
    g_User.LoadFromProfile(ann, GetEpochStartSlot(2));
    EXPECT_EQ(g_User.Game(), CGameSlot());
    EXPECT_TRUE(g_User.IsEpochAvailable(0));
    // Epoch 2 becomes available only once the profile holds its start slot, which is stored under
    // GetEpochStartSlot(2).
    EXPECT_FALSE(g_User.IsEpochAvailable(2));

    CGameSlot epoch;
    epoch.alias = GetEpochStartSlot(2);
    epoch.epoch = 2;
    epoch.score = 90000;
    epoch.lives = 1;
    epoch.collect[rtFood] = 44;
    epoch.city[101] = CityEntry{true, 0};
    epoch.play_state = upsToShop;
    ann.SetGame(GetEpochStartSlot(2), epoch);
    // The user sees the slot that was added to the profile after loading, so availability is read
    // from the profile each time it is asked.
    EXPECT_TRUE(g_User.IsEpochAvailable(2));
    EXPECT_FALSE(g_User.IsEpochAvailable(3));

    // StartGame takes its lives from this setting and not from the 1 stored in the epoch's slot.
    cfg.SetInt("start_lives", 4);
    g_User.StartGame(2);
    // The epoch's start slot is copied in under the current-game alias, so later saves go to the
    // current game and leave the start point untouched.
    EXPECT_EQ(g_User.Game().alias, kCurrentGameSlot);
    EXPECT_EQ(g_User.GetLives(), 4);
    EXPECT_EQ(g_User.GetScore(), 90000);
    EXPECT_EQ(g_User.GetCollectAmount(rtFood), 44);
    EXPECT_EQ(g_User.Game().city.size(), 1u);
    // The stored upsToShop is not carried over: a started game begins with no play state and as a
    // new game.
    EXPECT_EQ(g_User.GetPlayState(), upsNone);
    EXPECT_EQ(g_User.GetGameState(), ugsNew);

    // Epoch 0 starts from nothing: score 0, level -1, no city, and the live resource table is
    // emptied as well.
    g_User.StartGame(0);
    EXPECT_EQ(g_User.GetScore(), 0);
    EXPECT_EQ(g_User.GetLives(), 4);
    EXPECT_EQ(g_User.GetLevel(), -1);
    EXPECT_TRUE(g_User.Game().city.empty());
    EXPECT_EQ(g_User.GetGameState(), ugsNew);
    EXPECT_EQ(GetResources().GetAmount(rtFood), 0);   // the live tables start again too
}

TEST_F(User, ChecksOfWritingBack)
{
    ASSERT_TRUE(g_Profiles.AddProfile("Ann"));
    ASSERT_TRUE(g_Profiles.AddProfile("Bob"));
    // A user never loaded from a profile has no name, so writing it back fails the emptiness check
    // and throws.
    CUser nobody;
    try {
        nobody.UpdateProfile(g_Profiles.GetProfile("Ann"), kCurrentGameSlot);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "verify {!Empty()} failed");
    }
    g_User.LoadFromProfile(g_Profiles.GetProfile("Ann"), kCurrentGameSlot);
    try {
        // A user loaded from Ann may write only into Ann; Bob's profile is left without a current
        // game, as the check after the catch shows.
        g_User.UpdateProfile(g_Profiles.GetProfile("Bob"), kCurrentGameSlot);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "verify {_name == profile.GetName()} failed");
    }
    EXPECT_FALSE(g_Profiles.GetProfile("Bob").HasGame(kCurrentGameSlot));

    // A step of 0 points per extra life is refused as soon as a new game starts.
    cfg.SetInt("score_for_life", 0);
    try {
        g_User.NewGame();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "verify {_score_for_life != 0} failed");
    }
    // With no game configuration at all, start_lives cannot be read and NewGame throws.
    SetUserGameConfig(nullptr);
    try {
        g_User.NewGame();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Variable start_lives not registered!");
    }
}

// The slot is stored under the name it is saved as, whatever the current game's alias: an epoch's
// start point never comes back as the current game.
TEST_F(User, SlotsAreStoredUnderTheirOwnName)
{
    ASSERT_TRUE(g_Profiles.AddProfile("Ann"));
    g_User.LoadFromProfile(g_Profiles.GetProfile("Ann"), kCurrentGameSlot);
    g_User.NewGame();
    g_User.AddScore(1200);
    // The save stores the game under the name passed in, so this copy keeps the 1200 points it had
    // at that moment.
    g_User.SaveToProfile(GetEpochStartSlot(1));
    g_User.AddScore(300);
    g_User.SaveToProfile(kCurrentGameSlot);
    ASSERT_TRUE(g_Profiles.Save());
    CProfiles back;
    ASSERT_TRUE(back.Load(dir / "Profiles.xml"));
    // The epoch slot keeps 1200 although the current game went on to 1500.
    EXPECT_EQ(back.GetProfile("Ann").GetGame(GetEpochStartSlot(1)).score, 1200);
    EXPECT_EQ(back.GetProfile("Ann").GetGame(kCurrentGameSlot).score, 1500);
}

// The live tables belong to the user's game: a game loaded or started later never stores the amounts
// of the game before it.
TEST_F(User, AnotherGameNeverTakesTheLiveAmountsOfTheOneBefore)
{
    ASSERT_TRUE(g_Profiles.AddProfile("Ann"));
    ASSERT_TRUE(g_Profiles.AddProfile("Bob"));
    g_User.LoadFromProfile(g_Profiles.GetProfile("Ann"), kCurrentGameSlot);
    g_User.NewGame();
    GetResources().Add(rtMoney, 900);
    GetResCredits().Add(16, 500);
    ASSERT_TRUE(SaveUserProgress());

    // Loading Bob replaces the live tables with Bob's game, so Ann's 900 money and her credits
    // never reach Bob's save.
    g_User.LoadFromProfile(g_Profiles.GetProfile("Bob"), kCurrentGameSlot);
    ASSERT_TRUE(SaveUserProgress());
    EXPECT_EQ(g_Profiles.GetProfile("Bob").GetGame(kCurrentGameSlot).collect.count(rtMoney), 0u);
    EXPECT_EQ(GetResCredits().GetGrade(16), 0);

    // Reloading Ann brings back her 900; NewGame then clears the tables again, so the save after
    // it stores no money.
    g_User.LoadFromProfile(g_Profiles.GetProfile("Ann"), kCurrentGameSlot);
    EXPECT_EQ(GetResources().GetAmount(rtMoney), 900);
    g_User.NewGame();
    ASSERT_TRUE(SaveUserProgress());
    EXPECT_EQ(g_Profiles.GetProfile("Ann").GetGame(kCurrentGameSlot).collect.count(rtMoney), 0u);
}

TEST_F(User, ProgressIsNotStoredIntoAProfileThatIsGone)
{
    // No profile is loaded yet, so there is nowhere to save and the call returns false.
    EXPECT_FALSE(SaveUserProgress());   // no player
    ASSERT_TRUE(g_Profiles.AddProfile("Ann"));
    ASSERT_TRUE(g_Profiles.AddProfile("Bob"));
    ASSERT_TRUE(g_Profiles.Save());
    const std::string before = ReadTextFile(dir / "Profiles.xml");
    g_User.LoadFromProfile(g_Profiles.GetProfile("Ann"), kCurrentGameSlot);
    // The user still carries Ann's name after her profile has been deleted.
    ASSERT_TRUE(g_Profiles.DeleteProfile("Ann"));
    LogWatch mark;
    EXPECT_FALSE(SaveUserProgress());
    EXPECT_TRUE(mark.Has("the profile \"Ann\" no longer exists"));
    // The file stays byte for byte as it was, and epoch 1 is no longer on offer once no profile
    // holds it.
    EXPECT_EQ(ReadTextFile(dir / "Profiles.xml"), before);
    EXPECT_FALSE(g_User.IsEpochAvailable(1));
}

TEST_F(User, ATitleBeyondTheLadderIsHeldAtItsEnd)
{
    ASSERT_TRUE(g_Profiles.AddProfile("Ann"));
    CGameSlot slot;
    // Title 9 lies past the three titles, whose indexes run from 0 to 2.
    slot.title = 9;
    g_Profiles.GetProfile("Ann").SetGame(kCurrentGameSlot, slot);
    LogWatch mark;
    g_User.LoadFromProfile(g_Profiles.GetProfile("Ann"), kCurrentGameSlot);
    EXPECT_EQ(g_User.GetTitleIndex(), 2);
    EXPECT_EQ(g_User.GetTitleText(), "T2!");
    EXPECT_TRUE(mark.Has("title 9 is not on the ladder of 3 titles"));
    // The game keeps the stored title for a ladder that comes back whole (the table may be damaged).
    EXPECT_EQ(g_User.Game().title, 9);
    // With no promotion since the load, RecordTitle leaves the stored 9 alone.
    g_User.RecordTitle();
    EXPECT_EQ(g_User.Game().title, 9);
    // A negative title is held at 0 too, but unlike 9 the value stored in the game is rewritten to
    // 0.
    slot.title = -3;
    g_Profiles.GetProfile("Ann").SetGame(kCurrentGameSlot, slot);
    g_User.LoadFromProfile(g_Profiles.GetProfile("Ann"), kCurrentGameSlot);
    EXPECT_EQ(g_User.GetTitleIndex(), 0);
    EXPECT_EQ(g_User.Game().title, 0);
    slot.title = 1;
    g_Profiles.GetProfile("Ann").SetGame(kCurrentGameSlot, slot);
    g_User.LoadFromProfile(g_Profiles.GetProfile("Ann"), kCurrentGameSlot);
    // After a real promotion from 1 to 2, RecordTitle does store the new index.
    g_User.AddScore(1000000);
    ASSERT_TRUE(g_User.CheckPromotion());
    g_User.RecordTitle();
    EXPECT_EQ(g_User.Game().title, 2);
}

} // namespace

// Every kind of frame-counted wait of the field lasts as long on a screen at rest as on a moving
// one: the scene loop steps it on a screen whose picture never changes, and it takes its frames
// times the frame period of the clock's time, not its frames times the resting screen's slow tick.
#include "field_play_util.h"

#include "field/bonus/field_bonus.h"
#include "field/hints/field_movehint.h"
#include "field/tiles/field_tiles.h"
#include "support/still_screen.h"

#include <string>

using namespace fieldtest;

namespace {

class StillCountdowns : public PlayFixture {
protected:
    zftest::FakeClock clock {1000};
    RecordingEngine engine;
};

TEST_F(StillCountdowns, EachKindTakesItsFramesInRealTimeOnARestingScreen)
{
    CTilesField tiles;
    LevelFieldInfo info;
    bool wave_seen = false;
    const CXMLFile looks = ParseXml(kMoveHintLooks);
    CMoveHint hint;
    BonusDelay delay;
    bool finishing = false;

    const struct {
        const char* kind;
        zftest::StillScreenWork work;
    } cases[] = {
        {"the shine wave of the tiles: its wait, then its sweep",
         {[&] {
              RandomSeed(1234);
              tiles = CTilesField();
              tiles.LoadLevel(OpenLevel("Levels/Small.xml"), info);
              wave_seen = false;
          },
          [&] {
              tiles.Update();
              wave_seen = wave_seen || tiles.IsWaveRunning();
          },
          [&] { return wave_seen && !tiles.IsWaveRunning(); }}},
        {"the move hint: fading in, shown, fading out",
         {[&] {
              LevelFromText(kMoveHintLevel);
              hint = CMoveHint();
              hint.Load(looks.SelectSingleNode("//Arrow"), looks.SelectSingleNode("//Mark"));
              hint.Show({g_LevelCfg.CellAt(0, 0), g_LevelCfg.CellAt(1, 0), g_LevelCfg.CellAt(1, 1)});
          },
          [&] { hint.Update(); },
          [&] { return hint.GetState() == CMoveHint::E_IDLE; }}},
        {"the finisher's clearing, cell after cell",
         {[&] {
              Load({"1 1 2 3", "3 2 1 2", "2 3 3 1"});
              field.StartFinisher();
          },
          [&] { finishing = field.StepFinisher(); },
          [&] { return !finishing; }}},
        {"a bonus's delay",
         {[&] { delay.Start(90); }, [&] { delay.Step(); }, [&] { return delay.IsExpired(); }}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The frames it takes, stepped by hand.
        c.work.start();
        int frames = 1;
        for (c.work.step(); !c.work.done() && frames < 5000; c.work.step()) ++frames;
        ASSERT_GE(frames, 10) << "too short to tell a resting screen from a moving one";

        const uint32_t took = zftest::TimeOnAStillScreen(clock, engine, c.work);
        ASSERT_NE(took, 0u) << "never over";
        const double period = g_FramePeriod;
        EXPECT_NEAR(double(took), (frames - 1) * period, 2 * period) << frames << " frames";
    }
}

} // namespace

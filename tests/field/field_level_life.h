// The fixture of the field-level tests: a level's life run frame by frame on a settable clock.
#pragma once

#include "field_play_util.h"

#include "field/appear/field_appear.h"
#include "field/chain/field_savedlevel.h"
#include "field/people/field_people.h"
#include "field/timebar/field_timer.h"
#include "player/player_slot.h"

#include "support/test_support.h"

#include <limits>
#include <sstream>
#include <stdexcept>

namespace fieldtest {

// The level with a "State" element before its end.
inline std::string WithState(const std::string& level, const std::string& state)
{
    std::string text = level;
    text.insert(text.rfind("</Level>"), "<State " + state + "/>");
    return text;
}

// A layer record as text, for comparing.
inline std::string Describe(const BallsFieldRecord& r)
{
    std::ostringstream out;
    for (int t : r.types) out << "type " << t << ";";
    for (const auto& c : r.cells) out << "cell " << c.x << "," << c.y << " " << c.closed << " " << c.wall << ";";
    for (const auto& b : r.balls) out << "ball " << b.x << "," << b.y << " " << b.graph_type << " " << b.box << " " << b.lock << ";";
    return out.str();
}
inline std::string Describe(const TilesFieldRecord& r)
{
    std::ostringstream out;
    for (const auto& c : r.cells) out << c.x << "," << c.y << "=" << c.current << ";";
    return out.str();
}

class LevelLife : public PlayFixture {
protected:
    LevelLife()
    {
        g_GameTimer.BindControls(&bar, nullptr, nullptr);
        g_MovesCounter.SetPanel(&panel);
        LoadAppearOptions(ParseXml(R"(<Options DELAY_BETWEEN_ROWS="2" EFFECT_TIME="4" APPEAR_RANDOM="0" DISAPPEAR_RANDOM="0"/>)"));
        user.available_resources = {1, 2, 3};
        user.level_number = 5;
        // Samples end at once unless a test lets one play.
        sounds.plays_start_playing = false;
    }
    ~LevelLife() override
    {
        g_GameTimer.BindControls(nullptr, nullptr, nullptr);
        g_MovesCounter.SetPanel(nullptr);
        ResetAppearOptions();
    }

    // A level file in the temporary folder; the path to start it with.
    std::string Write(const std::string& text, const std::string& name = "Level.xml")
    {
        zftest::WriteText(dir / name, text);
        return dir / name;
    }
    // A frame as the game scene runs it: 16 ms pass, the field draws and updates, takes the input,
    // and the scene steps the time bar.
    void Tick(const FieldMouse& mouse = FieldMouse())
    {
        clock.Advance(16);
        field.Render();
        field.Update();
        field.HandleInput(mouse);
        g_GameTimer.Update();
    }
    // Starts the level and plays its appearing; the frames it took.
    int StartAndShow(const std::string& path, bool bonus_level = false)
    {
        field.StartLevel(path, bonus_level);
        EXPECT_TRUE(field.StepShowField(true));
        int frames = 0;
        while (frames < 1000 && field.StepShowField(false)) {
            Tick();
            ++frames;
        }
        return frames;
    }
    // Frames until the time bar runs (its filling is over).
    void FillTimeBar()
    {
        for (int i = 0; i < 500 && g_GameTimer.GetMode() != CGameTimer::tmRunning; ++i) Tick();
        ASSERT_EQ(g_GameTimer.GetMode(), CGameTimer::tmRunning);
    }
    // Drags through the cells a frame each and releases, then lets the field settle.
    void Play(const std::vector<std::pair<int, int>>& cells)
    {
        for (const auto& [c, r] : cells) Tick(MouseAt(c, r));
        Tick(MouseAt(cells.back().first, cells.back().second, false));
        for (int i = 0; i < 2000 && (field.IsRefillPending() || field.IsFinisherRunning() || field.IsFieldBusy()); ++i)
            Tick();
    }
    // The end of the level with the scene in its finish cross-state; the number of steps until
    // EndLevel gave false, -1 when it never did.
    int RunEnd(int cross_state)
    {
        scene.state = IFieldScene::kCrossState;
        scene.cross_state = cross_state;
        EXPECT_TRUE(field.EndLevel(true));
        frames_at_sample = 0;
        for (int n = 1; n < 5000; ++n) {
            Tick();
            // The end's sample plays for sample_frames frames.
            if (field.GetEndStep() == 4 && ++frames_at_sample >= sample_frames)
                for (auto& [handle, state] : sounds.channel_states) state = scsStopped;
            if (!field.EndLevel(false)) return n;
        }
        ADD_FAILURE() << "the end stays at step " << field.GetEndStep() << " (effects running: " << CEffectCounter::GetCount()
                      << ", appearing: " << field.GetAppearer().IsRunning() << ")";
        return -1;
    }

    int sample_frames = 0;
    int frames_at_sample = 0;
    zftest::FakeClock clock{1000};
    zftest::TempDir dir;
    RecordingBar bar;
    RecordingMoverPanel panel;
};

} // namespace fieldtest

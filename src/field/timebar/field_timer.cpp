/*
 * Runs the level's time bar as a small state machine and holds the bonus level's moves counter.
 * Load reads and mends the range, then SetMode(tmFilling) puts the bar at its empty end. Each
 * Update takes one step of the current mode. Filling climbs 1% of the range per step up to the
 * start and then switches to tmRunning. Running moves by _delta every _delay and pays out added
 * time, and draining empties the bar before stopping. Warnings follow the position while running
 * and blink through the danger image's animation; the views get whole units through WholeUnits.
 */
#include "field/timebar/field_timer.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>

CGameTimer g_GameTimer;
CMovesCounter g_MovesCounter;

namespace {

const char* const kTimeLeftSound = "time_left";

// Whole units of a bar's length; a bar longer than an int can count keeps the largest.
int WholeUnits(double units)
{
    // A NaN fails both tests and gives the int minimum; values are truncated toward zero: 2.9
    // gives 2, -0.5 gives 0.
    if (!(units > -2147483648.0)) return std::numeric_limits<int>::min();
    if (!(units < 2147483647.0)) return std::numeric_limits<int>::max();
    return int(units);
}

int Milliseconds(int seconds)
{
    // Multiplied in 64 bits and clamped: 3,000,000 seconds gives the int maximum.
    return int(std::clamp<int64_t>(int64_t(seconds) * 1000, std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max()));
}

CXMLNode StateNode(const CXMLNode& level_root)
{
    CXMLNode timer_node = level_root.SelectSingleNode("State");
    // A level without "State" fails here instead of reading defaults from an invalid node.
    VERIFY(timer_node.IsValid());
    return timer_node;
}

std::string Number(float value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", double(value));
    return buf;
}

std::string Values(const std::string& level_name, const TimeBarStart& bar)
{
    return "level '" + level_name + "': min " + Number(bar.min) + ", max " + Number(bar.read_max) + ", pos " +
           Number(bar.pos);
}

} // namespace

TimeBarStart ReadTimeBarStart(const CXMLNode& state)
{
    TimeBarStart bar;
    bar.min = state.GetFloatAttribute("min", 0.0f);
    bar.max = bar.read_max = state.GetFloatAttribute("max", 1.0f);
    // Only a minimum more than one above the maximum is mended: min 10, max 5 gives max 11. Min 5,
    // max 4.5 stays; its start clamps to 5, which Playable rejects.
    if (bar.min > bar.max + 1.0f) bar.max = bar.min + 1.0f;
    bar.pos = state.GetFloatAttribute("pos", 0.0f);
    // The upper bound is never below min, so the clamp always gets a valid range.
    bar.start = std::clamp(bar.pos, bar.min, std::max(bar.min, bar.max));
    return bar;
}

std::string TimeBarProblem(const CXMLNode& level_root)
{
    const TimeBarStart bar = ReadTimeBarStart(level_root.SelectSingleNode("State"));
    if (bar.Playable()) return std::string();
    return "its time bar starts at " + Number(bar.start) + ", at or below its minimum " + Number(bar.min) +
           " (min " + Number(bar.min) + ", max " + Number(bar.read_max) + ", pos " + Number(bar.pos) + ")";
}

// ---- time bar

void CGameTimer::BindControls(ITimeBarView* bar, IWarningView* danger_off, IWarningImage* danger)
{
    time_bar_ = bar;
    _danger_off = danger_off;
    _danger = danger;
    // Before any load the bar shows the defaults 0 to 1.
    if (time_bar_) {
        time_bar_->SetMinPos(WholeUnits(min_pos_));
        time_bar_->SetMaxPos(WholeUnits(max_pos_));
        time_bar_->SetPos(WholeUnits(_pos));
    }
    SetMode(tmStopped);
}

void CGameTimer::Load(const CXMLNode& level_root, const std::string& level_name)
{
    VERIFY(time_bar_ != NULL);
    const CXMLNode timer_node = StateNode(level_root);
    const TimeBarStart bar = ReadTimeBarStart(timer_node);
    const std::string values = Values(level_name, bar);
    // The soft checks only log; only an unplayable start stops the load.
    VERIFY_SOFT_WHAT(bar.min <= bar.read_max + 1.0f, values + "; the maximum is raised to " + Number(bar.max));
    VERIFY_SOFT_WHAT(bar.min <= bar.pos, values);
    VERIFY_SOFT_WHAT(bar.pos <= bar.max, values);
    VERIFY_WHAT(bar.Playable(), values + ": the time bar starts at or below its minimum");
    min_pos_ = bar.min;
    max_pos_ = bar.max;
    start_pos_ = bar.start;

    _delta = timer_node.GetFloatAttribute("delta", 1.0f);
    _delay = timer_node.GetIntAttribute("delay", 1000);
    if (_delta >= 0.0f)
        GetLog().Warning("Time bar: delta %g does not count down; the time of this level never runs out.",
                         double(_delta));

    time_bar_->SetMinPos(WholeUnits(min_pos_));
    time_bar_->SetMaxPos(WholeUnits(max_pos_));
    time_bar_->SetPos(WholeUnits(start_pos_));
    _pos = start_pos_;

    // Stopping first clears the previous sound and warning. tmFilling then moves _pos to the empty
    // end, so the bar fills up to start_pos_.
    SetMode(tmStopped);
    _added_time = 0.0f;
    _run_ms = 0;
    _frozen = false;
    _drain_from = _drained = 0.0f;
    SetWarningLevel(0);
    SetMode(tmFilling);
}

void CGameTimer::StartTimeLeftSound(const char* alias)
{
    // A null or empty alias stops the channel only if this object started it.
    if (!alias || !*alias) {
        if (_time_left_started) _time_left.Stop();
        _time_left_started = false;
        return;
    }
    _time_left.SetSample(alias);
    _time_left.Play();
    _time_left_started = true;
}

void CGameTimer::SetMode(int mode)
{
    _mode = mode;
    switch (mode) {
    case tmStopped:
        _step.Reset();
        StartTimeLeftSound(nullptr);
        SetWarningLevel(0);
        break;
    case tmRunning:
        // At least 1, so a zero or negative delay never gives a zero period.
        _step.StartFor(uint32_t(std::max(_delay, 1)));
        StartTimeLeftSound(nullptr);
        break;
    case tmFilling:
        _step.StartFor(1);
        _pos = CountsDown() ? min_pos_ : max_pos_;
        StartTimeLeftSound(nullptr);
        SetWarningLevel(0);
        break;
    case tmDraining:
        _step.StartFor(1);
        StartTimeLeftSound(kTimeLeftSound);
        SetWarningLevel(0);
        _drain_from = _pos;
        _drained = 0.0f;
        break;
    default:
        break;
    }
}

void CGameTimer::Update()
{
    VERIFY(time_bar_ != NULL);
    switch (_mode) {
    case tmRunning: StepRunning(); break;
    case tmFilling: StepFilling(); break;
    case tmDraining: StepDraining(); break;
    default: break;
    }
    _time_left.Update();
    UpdateBlink();
}

void CGameTimer::Clamp()
{
    _pos = std::clamp(_pos, min_pos_, std::max(min_pos_, max_pos_));
}

void CGameTimer::ShowPos()
{
    time_bar_->SetPos(WholeUnits(_pos));
}

void CGameTimer::StepRunning()
{
    bool changed = false;
    // A frozen bar skips the step without restarting the stopwatch, so the first step after
    // unfreezing comes at once.
    if (!_step.IsPaused() && _step.IsPassed() && !_frozen) {
        _step.StartFor(uint32_t(std::max(_delay, 1)));
        _pos += _delta;
        _run_ms += std::max(_delay, 1);
        changed = true;
    }
    if (_added_time != 0.0f) {
        // Room is how far the bar can move back from the end where time runs out; for a falling
        // bar, that is the distance up to the maximum.
        const float room = _delta >= 0.0f ? _pos - min_pos_ : max_pos_ - _pos;
        // With less than one unit of room nothing is paid and the time waits.
        if (room >= 1.0f) {
            // At most one chunk per step. With max 100 the chunk is 1, so 5 added units take five
            // steps. With max 1000, room 4 and 20 added, the step pays 4.
            const float chunk = std::max(max_pos_ * 0.01f, 0.5f);
            float amount;
            if (_added_time <= std::min(room, chunk)) amount = _added_time;
            else if (chunk < room) amount = chunk;
            else amount = room;
            if (_delta < 0.0f) _pos += amount;
            else if (_delta > 0.0f) _pos -= amount;
            _added_time -= amount;
            changed = true;
        }
    }
    if (!changed) return;

    Clamp();
    ShowPos();
    // A range of a single point reads as full.
    const float percent = max_pos_ == min_pos_ ? 100.0f : (_pos - min_pos_) * 100.0f / (max_pos_ - min_pos_);
    // Within one step of the minimum the warning is cleared: with min 0 and delta -1, any position
    // under 1 shows none.
    if (_delta < 0.0f && _pos < min_pos_ - _delta) SetWarningLevel(0);
    else if (percent <= 10.0f) SetWarningLevel(3);
    else if (percent <= 20.0f) SetWarningLevel(2);
    else if (percent <= 30.0f) SetWarningLevel(1);
    else SetWarningLevel(0);
}

void CGameTimer::StepFilling()
{
    // Filling ends on the Update after the step that reached the start.
    if (CountsDown() ? _pos >= start_pos_ : _pos <= start_pos_) {
        _step.Reset();
        SetMode(tmRunning);
        return;
    }
    // The filling shows the level's time arriving while the level comes up: it is no running of the
    // clock, so the field's pause during the level's start does not hold it (a stalled fill would go on
    // in play, and the bar would not stand full when the player begins).
    if (!_step.IsPaused() && !_step.IsPassed()) return;
    // Each step is 1% of the range: a range of 0 to 100 with start 57 fills in 57 steps.
    const float move = (max_pos_ - min_pos_) * 0.01f;
    _pos += CountsDown() ? move : -move;
    Clamp();
    // The last step stops at the start rather than past it.
    _pos = CountsDown() ? std::min(_pos, start_pos_) : std::max(_pos, start_pos_);
    ShowPos();
    _step.StartFor(1);
}

void CGameTimer::StepDraining()
{
    // Draining runs to the end where time is out, then stops the timer.
    if (CountsDown() ? _pos <= min_pos_ : _pos >= max_pos_) {
        _step.Reset();
        SetMode(tmStopped);
        return;
    }
    if (!_step.IsPassed()) return;
    const float move = (max_pos_ - min_pos_) * 0.01f;
    _pos += CountsDown() ? -move : move;
    Clamp();
    // Measured from the stored start rather than summed per step, so it equals the distance
    // actually moved.
    _drained = std::fabs(_pos - _drain_from);
    ShowPos();
    _step.StartFor(1);
}

uint32_t CGameTimer::BlinkPeriod() const
{
    // Level 3 and any other level wait 1, so their blink restarts as soon as the animation ends.
    switch (_warning_level) {
    case 1: return 10000;
    case 2: return 3000;
    default: return 1;
    }
}

void CGameTimer::SetWarningLevel(int level)
{
    _warning_level = level;
    // The two images are swapped on every call, whatever the level.
    if (_danger_off) _danger_off->SetVisible(level == 0);
    if (_danger) _danger->SetVisible(level != 0);
    if (level == 0) {
        if (_warning_on) {
            _warning_on = false;
            if (_danger) _danger->FinishAnimation();
        }
        return;
    }
    // The animation and sound start only when the warning turns on. A later change from level 1 to
    // 2 changes only the next blink period.
    if (level < 1 || level > 3 || _warning_on) return;
    _warning_on = true;
    if (_danger) _danger->StartAnimation();
    g_SoundQueue.QueueSound("time_warning");
    _blink.StartFor(BlinkPeriod());
}

void CGameTimer::UpdateBlink()
{
    // The blink is the danger image's animation: without the image there is nothing to pace it.
    if (!_danger) return;
    // A new blink waits for both its period and the end of the previous animation.
    if (_warning_on && !_blink.IsPaused() && _blink.IsPassed() && !_danger->IsAnimationPlaying()) {
        if (_danger_off) _danger_off->SetVisible(false);
        _danger->SetVisible(true);
        _danger->StartAnimation();
        g_SoundQueue.QueueSound("time_warning");
        _blink.StartFor(BlinkPeriod());
    }
    // The danger image shows only while its animation plays.
    if (!_danger->IsAnimationPlaying() && _danger->IsVisible()) {
        if (_danger_off) _danger_off->SetVisible(true);
        _danger->SetVisible(false);
    }
}

void CGameTimer::Pause(bool pause)
{
    // Only the step stopwatch pauses; the blink stopwatch keeps running.
    if (pause) _step.Pause();
    else _step.Resume();
}

float CGameTimer::GetPos() const
{
    VERIFY(time_bar_ != NULL);
    return _pos;
}

int CGameTimer::GetRunTime() const
{
    int64_t ms = _run_ms;
    // The step under way counts for at most one period.
    if (_mode == tmRunning && !_frozen) ms += std::min<int64_t>(_step.GetElapsed(), std::max(_delay, 1));
    return int(std::min<int64_t>(ms, INT32_MAX));
}

int CGameTimer::GetRemainingSeconds() const
{
    // Truncated: min 0, pos 12.7 and 3 added give 15.
    return WholeUnits(double(GetPos()) - double(min_pos_) + double(_added_time));
}

int CGameTimer::SaveTime() const
{
    // While the bar still fills at the level's start, the level's time is where it fills to.
    if (_mode == tmFilling)
        return Milliseconds(WholeUnits(double(start_pos_) - double(min_pos_) + double(_added_time)));
    return Milliseconds(GetRemainingSeconds());
}

void CGameTimer::RestoreTime(int time_ms)
{
    VERIFY(time_bar_ != NULL);
    // Whole seconds only: 12999 ms gives 12; a negative time gives 0.
    start_pos_ = float(std::max(time_ms, 0) / 1000) + min_pos_;
    // Min 0, max 60 and 75000 ms give a start of 60 and 15 units added.
    if (start_pos_ > max_pos_) {
        _added_time = start_pos_ - max_pos_;
        start_pos_ = max_pos_;
    } else {
        _added_time = 0.0f;
    }
    // _pos is not set here; only the start and the bar's display change.
    time_bar_->SetPos(WholeUnits(start_pos_));
}

void CGameTimer::GetTipPosition(float& x, float& y) const
{
    VERIFY(time_bar_ != NULL);
    time_bar_->GetTipPosition(x, y);
}

// ---- moves counter

void CMovesCounter::Load(const CXMLNode& level_root)
{
    const int moves = StateNode(level_root).GetIntAttribute("moves", 10);
    // Fewer than no moves cannot be played, nor saved and taken back.
    if (moves < 0) GetLog().Warning("Warning: the level gives %d moves; 0 is used.", moves);
    _total = _remaining = std::max(moves, 0);
    // The panel shows the clamped count.
    if (_panel) _panel->ExplodeBody(_remaining);
}

void CMovesCounter::SpendMove()
{
    // At zero nothing happens, so the count never drops below 0 here.
    if (_remaining <= 0) return;
    --_remaining;
    if (_panel) _panel->SpendMove();
}

void CMovesCounter::RestoreMoves(int moves)
{
    _remaining = moves;
    if (_panel) _panel->ExplodeBody(_remaining);
}

void CMovesCounter::GetBodyPos(float& x, float& y) const
{
    x = y = 0.0f;
    if (_panel) _panel->GetBodyMiddlePos(x, y);
}

// The game scene's tutorial bubbles: which hints a level asks for at its start, when the next one
// comes up and where, and what happens when the player closes one.
//
// The first level teaches before it punishes: before the player's first chain only its lesson comes
// up (what wins the level, that the clock runs, how to chain); the other hints wait in the queue for
// that chain. The first level stays short: after its lesson only a ball that changes what the player
// can chain (a bonus ball, a multiball) is introduced, once; the kinds of plain balls wait for the
// levels after it. A bubble never comes up under the player's hand (while the field moves, the
// pointer moves or a mouse button is held, and for half a second after); one that a press meets as
// it opens gives way to that press, one that stands while the player presses on the field beside it
// closes and lets the press begin its drag (unread, and so to come again, when it stood too short a
// time to be read), and one the player has passed meanwhile never comes up at all.
#include "game/game_game.h"

#include "engine/core/engine_input.h"
#include "field/config/field_config.h"
#include "field/people/field_people.h"
#include "field/timebar/field_timer.h"
#include "game/game_hints.h"
#include "player/player_user.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// The first level's lesson, placed before the player's first chain in this order: what wins the
// level, that the clock runs, then how to chain (the player tries it at once, with the move shown).
constexpr int kTilesHint = 101;
constexpr int kClockHint = 103;
constexpr int kLesson[] = {kTilesHint, kClockHint, CHintsManager::kMoveHint};
// A bonus ball chains only with its own kind or a multiball.
constexpr int kBonusBallHint = 115;
// A ball type's hint is 1000 and its type.
constexpr int kBallTypeHints = 1000;

// Bubbles of a level besides the lesson (a bonus charged, a new ball, a lock ...); the first level
// introduces only what changes the player's chains.
constexpr int kLaterHintsPerLevel = 3;
constexpr int kLaterHintsFirstLevel = 1;

// Frames after a bubble opens in which a press is the player's move begun before they saw it.
constexpr int kHintGraceFrames = 20;
// Frames (two seconds) a bubble stands on a calm field before the player has read it: a drag that
// closes it sooner leaves it unread.
constexpr int kHintReadFrames = 125;

bool IsLesson(int id) { return id == CHintsManager::kMoveHint || id == kTilesHint || id == kClockHint; }

// The hint's rectangle around its anchor, as the field tests it against the screen.
bool HintMargin(int id, HintRect& margin)
{
    float bounds[4] = {};
    float anchor[2] = {};
    if (!GetHintsManager().GetBounds(id, bounds, anchor)) return false;
    margin.dx = anchor[0] - bounds[0];
    margin.dy = anchor[1] - bounds[1];
    margin.w = bounds[2] - bounds[0];
    margin.h = bounds[3] - bounds[1];
    return true;
}

} // namespace

void CGameScene::ProcessHint()
{
    if (_state != gssHintShown && _cross_state != gcsHint) return;
    if (_state == gssHintShown && _hint_frames < kHintReadFrames && _field.IsIdle()) {
        ++_hint_frames;
        // The time to read is counted in frames: it lasts as long on a still screen.
        KeepFrameRate();
    }
    if (!GetHintsManager().Update()) StartCrossState(gcsDefault);
}

bool CGameScene::YieldHintToPress()
{
    if (_state != gssHintShown || !g_Mouse) return false;
    CHintsManager& hints = GetHintsManager();
    const int id = hints.GetActiveId();
    // The bubble goes unread, and comes again first at the next calm moment; it does not count
    // against the level's share of bubbles.
    const auto give_way = [&] {
        hints.HideActive();
        if (_hint_of_people) {
            _people_hints.push_front(id);
        } else {
            hints.RequestHintFirst(id);
            if (!IsLesson(id) && _later_hints_shown > 0) --_later_hints_shown;
        }
    };
    if (_hint_frames < kHintGraceFrames) {
        if (!g_Mouse->IsAnyButtonPressed()) return false;
        // The press began a move before the bubble could be seen.
        give_way();
        GetLog().Message("Hint %d gives way to a press", id);
    } else {
        // Later a press on the field beside the bubble is the player's next move; a press on the
        // bubble stays the bubble's.
        const float x = float(g_Mouse->GetX());
        const float y = float(g_Mouse->GetY());
        if (!g_Mouse->IsButtonPressed(0) || g_LevelCfg.PosToCell(x, y) < 0 || hints.IsOverActive(x, y)) return false;
        if (_hint_frames < kHintReadFrames) {
            // Too soon to have been read: the drag goes on, the lesson comes again.
            give_way();
            GetLog().Message("Hint %d is closed by a press on the field before it could be read", id);
        } else {
            // Read: it closes as its button closes it.
            hints.CloseActive();
            GetLog().Message("Hint %d is closed by a press on the field", id);
        }
    }
    // The press reaches the field in this very frame.
    SetState(gssPlaying);
    PlayClockPanel().SetModal(true);
    _bonus_panel.SetModal(true);
    ArmHintCountdown(kMinHintCountdown);
    return true;
}

bool CGameScene::IsUrgentHint(int id) const
{
    return id == kBonusBallHint || (_field.GetBalls().GetMultiballType() != 0 &&
                                     id == kBallTypeHints + _field.GetBalls().GetMultiballType());
}

void CGameScene::UpdateHintTimer()
{
    if (YieldHintToPress()) return;
    if (_state != gssPlaying) return;
    if (!_bonus_level && g_GameTimer.GetMode() != CGameTimer::tmRunning) return;
    // The player's hand is at work (the pointer moves, a button is held): a press now belongs to the
    // field, not to a bubble.
    bool hand_moves = false;
    if (g_Mouse) {
        hand_moves = g_Mouse->IsAnyButtonDown() || g_Mouse->GetX() != _hint_mouse_x || g_Mouse->GetY() != _hint_mouse_y;
        _hint_mouse_x = g_Mouse->GetX();
        _hint_mouse_y = g_Mouse->GetY();
    }
    if (!_field.IsIdle() || hand_moves) {
        ArmHintCountdown(kMinHintCountdown);
        return;
    }
    if (_field.IsGoalReached()) return;
    CHintsManager& hints = GetHintsManager();
    for (int id : GetPeople().TakePendingHints()) _people_hints.push_back(id);
    while (!_people_hints.empty()) {
        // A man who joined the player says who he is, in the middle of the screen.
        const int id = _people_hints.front();
        _people_hints.pop_front();
        if (hints.ShowHint(id, 0.0f, 0.0f)) {
            _hint_frames = 0;
            _hint_of_people = true;
            StartCrossState(gcsHint);
            return;
        }
    }
    if (_hint_countdown_active) _hint_countdown.Tick();
    if (!_hint_countdown_active || !_hint_countdown.Done()) return;
    if (ShowNextPendingHint()) {
        StartCrossState(gcsHint);
        return;
    }
    if (g_User.Settings().pass_smart_test || _move_hint_read) {
        ArmHintCountdown(kMinHintCountdown);
    } else {
        // The player has made no chain and not read how to: the move hint is asked for again.
        hints.RequestHint(CHintsManager::kMoveHint);
        ArmHintCountdown(kMoveHintCountdown);
    }
}

bool CGameScene::ShowNextPendingHint()
{
    CHintsManager& hints = GetHintsManager();
    hints.DropPassed();
    const bool chained = g_User.Settings().pass_smart_test;
    const bool first_level = !_bonus_level && g_User.GetEpisode() == 0 && g_User.GetLevel() == 0;
    const int later_hints = first_level ? kLaterHintsFirstLevel : kLaterHintsPerLevel;
    // A ball that changes what the player can chain is introduced before the rest.
    std::vector<int> pending = hints.GetPending();
    std::stable_partition(pending.begin(), pending.end(), [this](int id) { return IsLesson(id) || IsUrgentHint(id); });
    for (int id : pending) {
        if (!chained && !IsLesson(id)) continue;
        if (first_level && !IsLesson(id) && !IsUrgentHint(id)) continue;
        // Play is not interrupted more than it teaches: the rest wait for the next levels.
        if (!IsLesson(id) && _later_hints_shown >= later_hints) return false;
        // A hint the field cannot place now is passed over for this level.
        hints.TakePending(id);
        if (ShowHintAtTarget(id, IsLesson(id))) {
            if (!IsLesson(id)) ++_later_hints_shown;
            return true;
        }
    }
    return false;
}

void CGameScene::ArmHintCountdown(int at_least)
{
    _hint_countdown.Start(std::max(_hint_countdown.Left(), at_least));
    _hint_countdown_active = true;
}

bool CGameScene::ShowHintAtTarget(int id, bool force)
{
    HintRect margin;
    float x = 0.0f, y = 0.0f;
    if (!HintMargin(id, margin) || !_field.GetHintTargetPosition(id, x, y, margin, force)) return false;
    if (!GetHintsManager().ShowHint(id, x, y)) return false;
    _hint_frames = 0;
    _hint_of_people = false;
    return true;
}

void CGameScene::RequestLevelHints()
{
    CHintsManager& hints = GetHintsManager();
    hints.ClearPending();
    _people_hints.clear();
    _move_hint_read = false;
    _later_hints_shown = 0;
    if (hints.GetToShow().empty()) return;
    // What this level holds is asked for even before the player's first chain, the lesson first;
    // whether a hint can still be placed is checked again when its turn comes.
    std::vector<int> asked(std::begin(kLesson), std::end(kLesson));
    for (int id : hints.GetToShow()) asked.push_back(id);
    for (int id : asked) {
        if (id == CHintsManager::kMoveHint) {
            hints.RequestHint(id);
            continue;
        }
        HintRect margin;
        float x = 0.0f, y = 0.0f;
        if (HintMargin(id, margin) && _field.GetHintTargetPosition(id, x, y, margin, true)) hints.RequestHint(id);
    }
}

void CGameScene::OnHintClosed(int id)
{
    const int delay = GetHintsManager().GetDelay(id);
    _hint_countdown.Start(delay > 0 ? delay : kMinHintCountdown);
    _hint_countdown_active = true;
    if (id == CHintsManager::kMoveHint) _move_hint_read = true;
    _field.OnHintShown(id);
}

// The game scene's tutorial bubbles: which hints a level asks for at its start, when the next one
// comes up and where, and what happens when the player closes one.
//
// The first level teaches before it punishes: before the player's first chain only its lesson comes
// up (what wins the level, that the clock runs, how to chain); the other
// hints wait in the queue for that chain. A bubble never comes up under the player's hand (while the
// field moves, the pointer moves or a mouse button is held, and for half a second after), and one the
// player has passed meanwhile never comes up at all.
#include "game/game_game.h"

#include "engine/core/engine_input.h"
#include "field/people/field_people.h"
#include "field/timebar/field_timer.h"
#include "game/game_hints.h"
#include "player/player_user.h"

#include <iterator>
#include <vector>

namespace {

// The first level's lesson, placed before the player's first chain in this order: what wins the
// level, that the clock runs, then how to chain (the player tries it at once, with the move shown).
constexpr int kTilesHint = 101;
constexpr int kClockHint = 103;
constexpr int kLesson[] = {kTilesHint, kClockHint, CHintsManager::kMoveHint};

// Bubbles of a level besides the lesson (a bonus charged, a new ball, a lock ...).
constexpr int kLaterHintsPerLevel = 3;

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
    if (!GetHintsManager().Update()) StartCrossState(gcsDefault);
}

void CGameScene::UpdateHintTimer()
{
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
            StartCrossState(gcsHint);
            return;
        }
    }
    if (_hint_countdown_active && _hint_countdown > 0) --_hint_countdown;
    if (!_hint_countdown_active || _hint_countdown != 0) return;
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
    const std::vector<int> pending = hints.GetPending();
    for (int id : pending) {
        if (!chained && !IsLesson(id)) continue;
        // Play is not interrupted more than it teaches: the rest wait for the next levels.
        if (!IsLesson(id) && _later_hints_shown >= kLaterHintsPerLevel) return false;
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
    _hint_countdown = std::max(_hint_countdown, at_least);
    _hint_countdown_active = true;
}

bool CGameScene::ShowHintAtTarget(int id, bool force)
{
    HintRect margin;
    float x = 0.0f, y = 0.0f;
    if (!HintMargin(id, margin) || !_field.GetHintTargetPosition(id, x, y, margin, force)) return false;
    return GetHintsManager().ShowHint(id, x, y);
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
    _hint_countdown = delay > 0 ? delay : kMinHintCountdown;
    _hint_countdown_active = true;
    if (id == CHintsManager::kMoveHint) _move_hint_read = true;
    _field.OnHintShown(id);
}

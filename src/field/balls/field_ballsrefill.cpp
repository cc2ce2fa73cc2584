// The balls layer's refill: the moving chain that slides the balls behind a resolved chain into its
// emptied cells, the per-update settling of appearing and dead balls, the choice of new balls, and
// the bonus level's turning of complete bonus types.
#include "field/balls/field_balls.h"

#include "field/config/field_config.h"
#include "field/field_services.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Both dead and exploding balls count, so the moving chain holds still until such balls have left
// their cells.
bool IsDying(int graph_state) { return graph_state == gosDead || graph_state == gosExplosion; }

// The odds of one cover (lock or box), ordinary and double percentages as the level gives them, any
// int: their sum is taken wide, so that no value makes it wrap.
struct CoverOdds {
    int ordinary = 0;
    int twice = 0;
    int64_t Sum() const { return int64_t(ordinary) + int64_t(twice); }
};

// A level of lock or box from one draw of 1..100 against the odds: odds of 100 or more cover every
// ball.
int CoverLevel(const CoverOdds& odds)
{
    // The double level takes the low end of the draw and the ordinary odds lie on top of it: with
    // twice 10 and ordinary 20, a draw of 1..10 gives 2, 11..30 gives 1 and 31..100 gives 0.
    const int r = RandomInt(1, 100);
    if (r <= odds.twice) return 2;
    if (r <= odds.Sum()) return 1;
    return 0;
}

} // namespace

// Entries outside the field are skipped here and later. Empty usable cells become csWaitSlide,
// which keeps them off ListWaitingCells (it takes csEmpty only) until the slide has passed them.
// The removal wait stops any slide before the dying balls are gone.
void CBallsField::StartMovingChain(const std::vector<MovingChainEntry>& entries)
{
    VERIFY(!HasMovingChain());
    _moving_chain = entries;
    _wait_for_removal = true;
    for (const MovingChainEntry& e : _moving_chain) {
        if (e.cell_index < 0 || size_t(e.cell_index) >= _field.size()) continue;
        FieldCell& c = _field[size_t(e.cell_index)];
        if (!c.ball && c.state != csInactive && c.usable) c.state = csWaitSlide;
    }
}

void CBallsField::UpdateMovingChain()
{
    if (_moving_chain.empty()) return;
    // The wait is checked only until all dying balls of the chain are gone; after that it is not
    // checked again for this chain.
    if (_wait_for_removal) {
        for (const MovingChainEntry& e : _moving_chain) {
            const FieldCell* c = Cell(e.cell_index);
            if (c && c->ball && IsDying(c->ball->graph_state)) return;
        }
        _wait_for_removal = false;
    }

    bool any_moving = false;
    // Entries after the last one holding a moving ball take no part in this update.
    int k = int(_moving_chain.size()) - 1;
    while (k >= 0 && !HasMovingBall(_moving_chain[size_t(k)].cell_index)) --k;

    FieldCell* next = nullptr;
    bool next_moving = false;
    // The walk runs backwards, so next is the cell of entry i+1, already handled this update. A
    // ball that arrives there leaves its own cell empty before the entry in front of it is seen.
    for (int i = k; i >= 0; --i) {
        const MovingChainEntry& e = _moving_chain[size_t(i)];
        // An entry outside the field breaks the chain: the entry before it gets no target cell.
        if (!Cell(e.cell_index)) {
            next = nullptr;
            next_moving = false;
            continue;
        }
        FieldCell& c = _field[size_t(e.cell_index)];
        // A ball is stopped when the ball ahead is not moving, and started when the ball ahead
        // moves. Locked or empty entries move nothing; they only report a moving ball.
        if (c.ball && !e.is_locked) {
            const bool moving = HasMovingBall(c.index);
            if (moving && !next_moving)
                SetBallState(c.index, gosDefault);
            else if (!moving && next_moving)
                SetBallState(c.index, gosMove);
            if (HasMovingBall(c.index) && next) {
                any_moving = true;
                CBall& ball = *c.ball;
                const float dx = next->x - ball.x, dy = next->y - ball.y;
                float distance = std::sqrt(dx * dx + dy * dy);
                // Each update moves the ball by _move_speed (10.5 by default) and it snaps once
                // the rest is within one step. With a distance of 25 it moves 10.5, and 14.5 is
                // left. On the next update it moves again, 4 is left, and it snaps. A distance of
                // 8 snaps at once.
                if (distance > _move_speed) {
                    ball.SetPos(ball.x + dx / distance * _move_speed, ball.y + dy / distance * _move_speed);
                    distance -= _move_speed;
                }
                if (distance <= _move_speed) {
                    VERIFY_SOFT(!HasBall(next->index));
                    // If the target still holds a ball, the moving ball waits where it is and
                    // tries again on the next update.
                    if (!next->ball) {
                        std::swap(c.ball, next->ball);
                        next->ball->SetPos(next->x, next->y);
                        next->UpdateState();
                        // The emptied cell keeps waiting for a slide, since balls further up may
                        // still come into it.
                        c.state = csWaitSlide;
                    }
                }
            }
        } else if (HasMovingBall(c.index)) {
            any_moving = true;
        }
        next = &c;
        next_moving = HasMovingBall(c.index);
    }

    // Only the first unlocked entry of each run that follows a locked entry, or starts the list,
    // has nothing behind it to slide in. Such a cell goes back to csEmpty so that the refill can
    // place a new ball there. With entries [A, B locked, C, D], only A and C are opened.
    bool source = true;
    for (const MovingChainEntry& e : _moving_chain) {
        if (e.is_locked) {
            source = true;
            continue;
        }
        if (!source) continue;
        source = false;
        FieldCell* c = Cell(e.cell_index) ? &_field[size_t(e.cell_index)] : nullptr;
        if (!c || c->state != csWaitSlide) continue;
        VERIFY_SOFT(!HasBall(e.cell_index));
        if (!c->ball) c->state = csEmpty;
    }

    // The chain stays while any ball moved this update, and ends only after an update with no
    // movement.
    if (any_moving) return;
    for (const MovingChainEntry& e : _moving_chain) VERIFY_SOFT(!HasMovingBall(e.cell_index));
    _moving_chain.clear();
}

// Only balls whose effect has ended are settled. A ball that was appearing comes to rest. A dead
// ball is dropped, and its cell waits for a slide if it is on the chain, or for a new ball
// otherwise. Inactive cells keep their state.
void CBallsField::Update()
{
    UpdateMovingChain();
    for (FieldCell& c : _field) {
        if (!c.ball || c.ball->_graph_obj->HasEffect()) continue;
        if (c.ball->graph_state == gosCreate) {
            SetBallState(c.index, gosDefault);
        } else if (c.ball->graph_state == gosDead) {
            c.ball.reset();
            if (c.state != csInactive) c.state = InMovingChain(c.index) ? csWaitSlide : csEmpty;
        }
    }
}

void CBallsField::ListWaitingCells(std::vector<int>& out) const
{
    out.clear();
    for (const FieldCell& c : _field)
        if (c.state == csEmpty && c.usable) out.push_back(c.index);
}

// The share of bonus balls is bonus_probability percent, split evenly among the bonus types. With
// five candidates, two of them bonus, and 30 percent, each bonus type comes 15 percent of the time
// and each plain type about 23.3 percent.
BallTypeEntryPtr CBallsField::PickBallType(const std::vector<BallTypeEntryPtr>& candidates, int bonuses_count,
                                           int bonus_probability) const
{
    // bonuses_count must count bonus entries of this list, so it can never exceed its size.
    VERIFY(size_t(std::max(0, bonuses_count)) <= candidates.size());
    if (candidates.empty()) return nullptr;
    const int count = int(candidates.size());
    const int start = RandomInt(0, count - 1);
    // A draw between kinds makes sense only when both kinds are present and the odds are not 0;
    // otherwise the first uniform draw stands.
    if (bonus_probability == 0 || bonuses_count == 0 || bonuses_count == count) return candidates[size_t(start)];
    const bool want_bonus = RandomInt(1, 100) <= bonus_probability;
    if (candidates[size_t(start)]->is_bonus == want_bonus) return candidates[size_t(start)];
    // A start on the other kind draws again among the wanted kind alone: walking on to the next one
    // would hand every such start to the kind that follows the other kind's run (the first plain type
    // after the bonus types), and the field would fill with it.
    std::vector<const BallTypeEntryPtr*> wanted;
    for (const BallTypeEntryPtr& e : candidates)
        if (e->is_bonus == want_bonus) wanted.push_back(&e);
    if (wanted.empty()) return nullptr;
    return *wanted[size_t(RandomInt(0, int(wanted.size()) - 1))];
}

void CBallsField::ChooseNewBall(const std::vector<int>& cells, int forced_allowed, int lock_box_allowed, int mode,
                                int excluded_type)
{
    // Candidates are the level's types that are not finishers and not excluded, and whose
    // multiball flag matches the mode.
    const bool multiballs = mode == nbMultiball || mode == nbMultiballCreate;
    std::vector<BallTypeEntryPtr> candidates;
    int bonuses_count = 0;
    for (const BallTypeEntryPtr& ball_type : _avail_ball_types) {
        VERIFY(GetGraphBase(gbBalls).HasType(ball_type->graph_type));
        if (ball_type->is_finisher) continue;
        if (excluded_type != 0 && ball_type->graph_type == excluded_type) continue;
        if (ball_type->is_multiball != multiballs) continue;
        candidates.push_back(ball_type);
        if (ball_type->is_bonus) ++bonuses_count;
    }
    if (candidates.empty()) {
        // A level without a type for the mode (a multiball due on a level without multiballs)
        // places nothing rather than ending the level.
        VERIFY_SOFT(!(candidates.empty()));
        return;
    }

    const int bonus_probability = g_LevelCfg.GetInt("bonus_probability");
    const int forced_probability = g_LevelCfg.GetInt("forced_match_probability");
    const CoverOdds locks{g_LevelCfg.GetInt("ordinary_locked_probability"), g_LevelCfg.GetInt("double_locked_probability")};
    const CoverOdds boxes{g_LevelCfg.GetInt("ordinary_boxed_probability"), g_LevelCfg.GetInt("double_boxed_probability")};
    // Odds of 100 or more are said and played: every new ball is then locked (or boxed).
    if (locks.Sum() >= 100)
        ::zf::ReportFailedCheck("ordinary_locked_probability + double_locked_probability < 100", __FILE__, __LINE__);
    if (boxes.Sum() >= 100)
        ::zf::ReportFailedCheck("ordinary_boxed_probability + double_boxed_probability < 100", __FILE__, __LINE__);
    // In the create modes the ball plays its appearing. Otherwise -1 lets PutBall keep the base
    // state.
    const int state = mode == nbPlainCreate || mode == nbMultiballCreate ? gosCreate : -1;

    static const int kDirections[] = {nbUp, nbRight, nbDown, nbLeft};
    std::vector<BallTypeEntryPtr> collected;
    for (int cell : cells) {
        if (!HasFreePlace(cell)) continue;
        BallTypeEntryPtr ball_type;
        // A forced match copies a neighbour's type. Each of the four neighbours with a fitting
        // ball adds 25 percent, so three fitting neighbours give 75 percent. A type seen on two
        // neighbours is picked twice as often. If the match fails, the ordinary pick runs.
        if (forced_allowed == 1 && RandomInt(1, 100) <= forced_probability) {
            collected.clear();
            for (int direction : kDirections) {
                const FieldCell* n = Cell(g_LevelCfg.Neighbour(cell, direction));
                if (!n || !n->ball) continue;
                const BallTypeEntryPtr& t = n->ball->ball_type;
                if (t->is_finisher || t->is_multiball) continue;
                if (excluded_type != 0 && t->graph_type == excluded_type) continue;
                collected.push_back(t);
            }
            if (RandomInt(1, 100) <= 25 * int(collected.size())) ball_type = PickBallType(collected, 0, 0);
        }
        if (!ball_type) ball_type = PickBallType(candidates, bonuses_count, bonus_probability);
        if (!ball_type) {
            VERIFY_SOFT(ball_type != NULL);
            continue;
        }
        // The lock and the box are drawn independently, so a ball can get both.
        const int lock = lock_box_allowed == 1 ? CoverLevel(locks) : 0;
        const int box = lock_box_allowed == 1 ? CoverLevel(boxes) : 0;
        PutBall(cell, ball_type, lock, box, gosDefault, state);
    }
}

bool CBallsField::AllBonusesComplete() const
{
    return std::none_of(_avail_ball_types.begin(), _avail_ball_types.end(), [](const BallTypeEntryPtr& e) {
        return e->is_bonus && FieldCreditGrade(e->credit_type) < 4;
    });
}

// The credit types of the level's bonus types are kept so that a replacement never brings a bonus
// the level already deals.
bool CBallsField::ReplaceCompleteBonuses()
{
    std::vector<int> level_credits;
    std::vector<BallTypeEntryPtr> complete;
    for (const BallTypeEntryPtr& e : _avail_ball_types) {
        if (!e->is_bonus) continue;
        level_credits.push_back(e->credit_type);
        if (FieldCreditGrade(e->credit_type) >= 4) complete.push_back(e);
    }
    if (complete.empty()) return false;

    std::vector<int> upgradable;
    // Without a field user there are no upgradable bonuses, and only creditless types can stand
    // in.
    if (IFieldUser* user = GetFieldUser()) user->ListUpgradableBonuses(upgradable);
    std::erase_if(upgradable, [&level_credits](int credit) {
        return std::find(level_credits.begin(), level_credits.end(), credit) != level_credits.end();
    });
    std::vector<const BallType*> creditless;
    GetBallsDepot().ListCreditless(creditless);

    for (const BallTypeEntryPtr& e : complete) {
        int taken = 0;
        if (!upgradable.empty()) {
            const size_t i = size_t(RandomInt(0, int(upgradable.size()) - 1));
            taken = GetBallsDepot().FindByCreditType(upgradable[i]);
            // Each upgradable bonus is taken out once used, so no two complete types get the same
            // one; creditless types may repeat.
            upgradable.erase(upgradable.begin() + std::ptrdiff_t(i));
        } else if (!creditless.empty()) {
            const size_t i = size_t(RandomInt(0, int(creditless.size()) - 1));
            taken = creditless[i]->graph_type;
        } else {
            // With nothing left to offer, the remaining complete types keep their image.
            break;
        }
        if (taken != 0) AddImageChange(e->graph_type, taken);
    }
    return true;
}

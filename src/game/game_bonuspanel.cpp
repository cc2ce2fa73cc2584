/*
 * Runs the in-game bonus panel, where each of eight bonus rows shows one of three images
 * (disabled, empty, ready) plus a glow. OnShow reads every row from the player's credits and the
 * field's dealt bonuses. OnProcessed compares each row with its stored state every frame: it
 * switches images, starts or stops that row's growing ring and reports grade rises to the field. A
 * click on a glow image arms a bonus on the field. CancelSelection disarms it and takes the
 * returned credit as the row's state, so it is not seen as a gain.
 */
#include "game/game_bonuspanel.h"

#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"
#include "engine/core/engine_input.h"
#include "engine/render/engine_render.h"
#include "engine/sound/engine_soundqueue.h"
#include "field/chain/field_gamefield.h"
#include "field/field_services.h"
#include "gui/gui_controls.h"
#include "player/player_resources.h"

#include <cmath>

namespace {

// Frames for the glow to rise to full; it falls in as many, so _pulse wraps at 120.
constexpr int kPulseSteps = 60;
constexpr int kHelpCrossState = 2;

} // namespace

const std::vector<BonusPanelRow>& GetBonusPanelRows()
{
    // Built once on first call. The row index is shared with _states and _rings.
    static const std::vector<BonusPanelRow> rows = {
        {"ID_DYNAMITE", "ID_DYNAMITE_DISABLE", "ID_DYNAMITE_EMPTY", "ID_DYNAMITE_READY", "ID_DYNAMITE_READY_GLOW", 11, 1},
        {"ID_MAGICWAND", "ID_MAGICWAND_DISABLE", "ID_MAGICWAND_EMPTY", "ID_MAGICWAND_READY", "ID_MAGICWAND_READY_GLOW", 16, 2},
        {"ID_LIGHTNING", "ID_LIGHTNING_DISABLE", "ID_LIGHTNING_EMPTY", "ID_LIGHTNING_READY", "ID_LIGHTNING_READY_GLOW", 13, 3},
        {"ID_STAR", "ID_STAR_DISABLE", "ID_STAR_EMPTY", "ID_STAR_READY", "ID_STAR_READY_GLOW", 15, 4},
        {"ID_SANDCLOCK", "ID_SANDCLOCK_DISABLE", "ID_SANDCLOCK_EMPTY", "ID_SANDCLOCK_READY", "ID_SANDCLOCK_READY_GLOW", 10, 5},
        {"ID_SWORD", "ID_SWORD_DISABLE", "ID_SWORD_EMPTY", "ID_SWORD_READY", "ID_SWORD_READY_GLOW", 14, 6},
        {"ID_PLUS", "ID_PLUS_DISABLE", "ID_PLUS_EMPTY", "ID_PLUS_READY", "ID_PLUS_READY_GLOW", 17, 7},
        {"ID_MIXER", "ID_MIXER_DISABLE", "ID_MIXER_EMPTY", "ID_MIXER_READY", "ID_MIXER_READY_GLOW", 12, 8},
    };
    return rows;
}

// ---- CRing

CRing::CRing() = default;
CRing::~CRing() = default;

// Reads the centre, the begin and end sizes and the number of growth steps. It logs any child
// other than "graphics" and makes a sprite only when a texture is given.
bool CRing::Load(const CXMLNode& node)
{
    VERIFY(node.IsValid());
    _name = node.GetAttribute("id");
    _centre_x = node.GetFloatAttribute("centre_x");
    _centre_y = node.GetFloatAttribute("centre_y");
    _begin = node.GetFloatAttribute("begin");
    _end = node.GetFloatAttribute("end");
    _speed = node.GetFloatAttribute("speed", 1.0f);
    const CXMLNodeList children = node.SelectNodes("*");
    for (int i = 0; i < children.GetLength(); ++i) {
        const std::string name = children.GetItem(i).GetName();
        if (name != "graphics") GetLog().Error("Unrecognized bonus panel ring node %s", name.c_str());
    }
    ReadGraphics(node, _desc);
    _sprite.reset();
    if (!_desc.texture.empty()) {
        _sprite = std::make_unique<CSprite>();
        _sprite->Init(_centre_x, _centre_y, _desc);
    }
    // The ring starts idle at its begin size. _last_value is not reset here.
    _size = _begin;
    _running = false;
    return true;
}

// Keeps the sprite centred as it grows: size 40 at centre (100, 100) puts its top-left at (80,
// 80).
void CRing::PlaceSprite()
{
    if (!_sprite) return;
    _sprite->SetSize(_size, _size);
    _sprite->SetPosition(_centre_x - _size / 2.0f, _centre_y - _size / 2.0f);
}

void CRing::Start(int value)
{
    // Only a value above the last one starts the ring; a disabled or already running ring ignores
    // the call.
    if (!_enabled || _running || value <= _last_value) return;
    _size = _begin;
    // A speed of zero or less (or no growth at all) shows the end size at once.
    _step = _speed > 0.0f ? (_end - _begin) / _speed : (_end - _begin);
    _running = true;
    _last_value = value;
    PlaceSprite();
}

void CRing::Update()
{
    if (!_running) return;
    _size += _step;
    // The growth stops on reaching or passing the end size, so that a step that does not divide
    // the distance exactly cannot carry the ring past it for ever.
    const bool reached = _step >= 0.0f ? _size >= _end - 0.01f : _size <= _end + 0.01f;
    if (reached) {
        _size = _end;
        _running = false;
    }
    PlaceSprite();
}

void CRing::Draw()
{
    // Drawn while growing, or while held visible.
    if (_sprite && _enabled && (_running || _held_visible)) _sprite->Draw();
}

// ---- CBonusPanel

CBonusPanel::CBonusPanel() : _states(GetBonusPanelRows().size())
{
    // One slot per row; an empty slot means that bonus has no ring.
    _rings.resize(GetBonusPanelRows().size());
}

CBonusPanel::~CBonusPanel() = default;

bool CBonusPanel::Load(const CXMLNode& node)
{
    CSlideableBaseDialog::Load(node);
    SetSounds("panel_up", "panel_down");

    const auto& rows = GetBonusPanelRows();
    // Rings from an earlier Load are dropped. Each new ring goes to the row whose icon id equals
    // its own id, and a later ring with the same id replaces an earlier one.
    for (auto& ring : _rings) ring.reset();
    const CXMLNodeList rings = node.SelectNodes("Ring");
    for (int i = 0; i < rings.GetLength(); ++i) {
        auto ring = std::make_unique<CRing>();
        ring->Load(rings.GetItem(i));
        bool placed = false;
        for (size_t row = 0; row < rows.size(); ++row) {
            if (ring->GetName() != rows[row].icon) continue;
            _rings[row] = std::move(ring);
            placed = true;
            break;
        }
        if (!placed) GetLog().Error("Error: bonus panel ring '%s' matches no bonus", rings.GetItem(i).GetAttribute("id").c_str());
    }
    _indicators.Load(node);
    ResetRows();
    return true;
}

void CBonusPanel::ClearControls()
{
    CSlideableBaseDialog::ClearControls();
    for (auto& ring : _rings) ring.reset();
    _indicators.Clear();
}

void CBonusPanel::ResetRows()
{
    _selected = kNoSelection;
    _pulse = 0;
    for (size_t row = 0; row < _states.size(); ++row) {
        _states[row] = RowState();
        SetRowImages(int(row), _states[row]);
    }
}

void CBonusPanel::SetRowImages(int row, const RowState& state)
{
    const BonusPanelRow& r = GetBonusPanelRows()[row];
    // Exactly one of the disabled, empty and ready images shows, and the glow shows with the ready
    // image.
    const bool ready = state.available && state.active;
    GetControl<CMenuImage>(r.disabled)->SetVisible(!state.available);
    GetControl<CMenuImage>(r.empty)->SetVisible(state.available && !state.active);
    GetControl<CMenuImage>(r.ready)->SetVisible(ready);
    GetControl<CMenuImage>(r.glow)->SetVisible(ready);
}

CBonusPanel::RowState CBonusPanel::ReadRow(int row) const
{
    const BonusPanelRow& r = GetBonusPanelRows()[size_t(row)];
    const CreditState credit = GetResCredits().GetState(r.credit_type);
    // The panel offers the bonuses the level deals, and those the player holds a charge of: a bonus
    // of the game that this level neither deals nor has charged would stand in its slot for nothing.
    const bool dealt = _field && _field->GetBalls().DealsBonus(r.credit_type);
    return RowState{credit.available && (dealt || credit.active), credit.active, int(credit.grade)};
}

void CBonusPanel::OnShow(bool immediate)
{
    CSlideableBaseDialog::OnShow(immediate);
    ResetRows();
    const auto& rows = GetBonusPanelRows();
    for (size_t row = 0; row < rows.size(); ++row) {
        RowState& state = _states[row];
        state = ReadRow(int(row));
        SetRowImages(int(row), state);
        // Telling the ring the current grade keeps a row that is already charged when the panel
        // opens from starting its ring, since Start needs a higher value.
        if (state.available && state.active && _rings[row]) _rings[row]->SetLastValue(state.grade);
    }
}

void CBonusPanel::OnDraw()
{
    for (auto& ring : _rings)
        if (ring) ring->Draw();
    _indicators.Draw();
}

void CBonusPanel::OnProcessInput()
{
    // Mouse button 1 held down disarms any armed bonus.
    if (g_Mouse && g_Mouse->IsButtonDown(1)) CancelSelection();
}

int CBonusPanel::GetGlowAlpha() const
{
    // Up to full in sixty steps, then down again in as many.
    const int step = _pulse <= kPulseSteps ? _pulse : 2 * kPulseSteps - _pulse;
    // Example: _pulse 90 gives step 30 and alpha 127.
    return int(255.0f * float(step) / float(kPulseSteps));
}

void CBonusPanel::OnProcessed()
{
    CSlideableBaseDialog::OnProcessed();

    const IFieldScene* scene = GetFieldScene();
    const bool playing = scene && scene->GetState() == IFieldScene::kPlaying;
    // The glow advances only while playing and not on a bonus level.
    if (playing && !(_field && _field->IsBonusLevel())) _pulse = (_pulse + 1) % (2 * kPulseSteps);

    const auto& rows = GetBonusPanelRows();
    for (size_t row = 0; row < rows.size(); ++row) {
        const RowState now = ReadRow(int(row));
        const bool ready = now.available && now.active;
        // Ready rows get the glow alpha every frame, even when their state has not changed.
        if (ready) GetControl<CMenuImage>(rows[row].glow)->SetAlpha(uint32_t(GetGlowAlpha()));
        RowState& was = _states[row];
        if (now == was) continue;
        SetRowImages(int(row), now);
        CRing* ring = _rings[row].get();
        // A row that is no longer ready stops its ring and resets its last value to 0, so any
        // later grade starts it again.
        if (!ready) {
            if (ring) {
                ring->Stop();
                ring->SetLastValue(0);
            }
        } else if (now.grade > was.grade) {
            if (ring) ring->Start(now.grade);
        } else if (now.grade < was.grade) {
            if (ring) {
                ring->SetLastValue(now.grade);
                ring->Stop();
            }
        }
        // Every grade rise is reported to the field, whether or not the row has a ring.
        if (now.grade > was.grade && _field) _field->OnBonusGained(rows[row].bonus_kind, now.grade);
        was = now;
    }

    for (auto& ring : _rings)
        if (ring) ring->Update();

    // The field keeps the kind it has armed until the bonus is used up or disarmed.
    if (_selected != kNoSelection && !(_field && _field->GetSelectedBonus() != 0)) _selected = kNoSelection;
}

bool CBonusPanel::FieldAcceptsClick() const
{
    return _field && _field->AcceptsPanelClick();
}

void CBonusPanel::OnClick(CBaseControl* control)
{
    const IFieldScene* scene = GetFieldScene();
    // Clicks count only while the panel is shown, the scene is playing and the field accepts them.
    if (!control || !IsShown() || !scene || scene->GetState() != IFieldScene::kPlaying || !FieldAcceptsClick()) return;

    const auto& rows = GetBonusPanelRows();
    for (size_t row = 0; row < rows.size(); ++row) {
        // Only the glow image of a charged row arms a bonus; on a bonus level it plays a mismatch
        // sound instead.
        if (control->GetId() != rows[row].glow || !_states[row].active) continue;
        if (_field->IsBonusLevel()) {
            g_SoundQueue.QueueSound("it_mismatch");
            return;
        }
        CancelSelection();
        // The field refuses without a credit; then nothing is picked.
        _field->ActivateBonus(rows[row].bonus_kind);
        // The row counts as selected only when the field actually armed a bonus.
        _selected = _field->GetSelectedBonus() != 0 ? int(row) : kNoSelection;
        return;
    }
    // With nothing armed, only the help button acts; with a bonus armed, any other control disarms
    // it.
    if (_selected == kNoSelection) {
        if (control->GetId() == "ID_HELP") {
            if (IFieldScene* s = GetFieldScene()) s->StartCrossState(kHelpCrossState);
        }
        return;
    }
    CancelSelection();
}

void CBonusPanel::CancelSelection()
{
    if (_selected == kNoSelection) return;
    const int row = _selected;
    const BonusPanelRow& r = GetBonusPanelRows()[row];
    if (_field) _field->CancelBonus();
    // Giving the ring the restored grade keeps Start from firing for the credit given back.
    if (_rings[row]) _rings[row]->SetLastValue(GetResCredits().GetGrade(r.credit_type));
    // The credit given back is no gain: the row takes it as its state at once, so that the next
    // frame neither reports it to the field nor starts the ring.
    _states[row] = ReadRow(row);
    SetRowImages(row, _states[row]);
    _selected = kNoSelection;
}

void CBonusPanel::EnableHelp(bool enabled)
{
    GetControl("ID_HELP")->SetEnabled(enabled);
}

// Gives the top centre of the row's ready image. A default GamePoint results when no row has that
// credit type or the control is missing.
GamePoint CBonusPanel::GetBonusIconPos(int credit_type) const
{
    for (const BonusPanelRow& row : GetBonusPanelRows()) {
        if (row.credit_type != credit_type) continue;
        const CBaseControlPtr ready = FindControl(row.ready);
        if (!ready) return GamePoint();
        return GamePoint{ready->GetX() + ready->GetWidth() / 2.0f, ready->GetY()};
    }
    return GamePoint();
}

/*
 * Reads the field's appear options from the settings file and runs the field's appear and
 * disappear. Each non-empty cell waits a delay, either by row or at random, and then its objects
 * get an appear effect toward full or zero alpha. Start sets each object's starting alpha and arms
 * one delay per cell. Update, called each frame, ticks those delays, starts the effects and drops
 * objects whose effect has ended. It goes idle, with the end sound, once no cell is pending and no
 * effect runs.
 */
#include "field/appear/field_appear.h"

#include "field/config/field_config.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_xml.h"
#include "engine/sound/engine_soundqueue.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Built with the default options; it is replaced whole only by a successful load or a reset.
AppearOptions g_AppearOptions;

// The value, or the lowest that works with a logged line.
int AtLeast(const char* name, int value, int lowest)
{
    if (value >= lowest) return value;
    GetLog().Warning("AppearCfg.xml: %s %d is below %d; %d is used.", name, value, lowest, lowest);
    return lowest;
}

} // namespace

const AppearOptions& GetAppearOptions() { return g_AppearOptions; }

void ResetAppearOptions() { g_AppearOptions = AppearOptions(); }

void LoadAppearOptions(const CXMLFile& file)
{
    const CXMLNode config_node = file.SelectSingleNode("//Options");
    if (!config_node.IsValid()) {
        GetLog().Warning("AppearCfg.xml has no Options; the field appears with the default options.");
        VERIFY_SOFT(config_node.IsValid());
        return;
    }
    // The options are built in a local copy and stored at the end, so a file without an Options
    // node keeps whatever options were already in place.
    const AppearOptions def;
    AppearOptions o;
    o.delay_between_rows = AtLeast("DELAY_BETWEEN_ROWS", config_node.GetIntAttribute("DELAY_BETWEEN_ROWS", def.delay_between_rows), 0);
    // An effect time below 1 becomes 1; for example, 0 logs a warning and 1 is used.
    o.effect_time = AtLeast("EFFECT_TIME", config_node.GetIntAttribute("EFFECT_TIME", def.effect_time), 1);
    o.random_appearing_frame =
        AtLeast("RANDOM_APPEARING_FRAME", config_node.GetIntAttribute("RANDOM_APPEARING_FRAME", def.random_appearing_frame), 0);
    o.oversize_percent = AtLeast("OVERSIZE_PERCENT", config_node.GetIntAttribute("OVERSIZE_PERCENT", def.oversize_percent), 0);
    o.appear_random = config_node.GetBoolAttribute("APPEAR_RANDOM", def.appear_random);
    o.disappear_random = config_node.GetBoolAttribute("DISAPPEAR_RANDOM", def.disappear_random);
    g_AppearOptions = o;
}

void LoadAppearOptions()
{
    try {
        // A file that cannot be opened or parsed throws, and the catch keeps the options already
        // in place.
        LoadAppearOptions(CXMLFile(std::string("Settings\\") + "AppearCfg.xml"));
    } catch (const std::exception& e) {
        GetLog().Warning("AppearCfg.xml could not be read (%s); the field appears with the default options.", e.what());
    }
}

void CFieldAppearer::FieldStart(CellObjects objects)
{
    Start(std::move(objects), amAppearing, g_AppearOptions.appear_random, 0.0f, "field_start");
}

void CFieldAppearer::FieldOver(CellObjects objects)
{
    // Disappearing starts every object at full alpha and fades toward 0, the reverse of
    // FieldStart.
    Start(std::move(objects), amDisappearing, g_AppearOptions.disappear_random, 255.0f, "field_over");
}

void CFieldAppearer::Start(CellObjects objects, int mode, bool random, float alpha, const char* sample)
{
    _objects = std::move(objects);
    _pending = 0;
    _running.clear();
    // There is one slot per cell, empty cells included, so a cell index stays valid for GetDelay
    // and IsArmed.
    _schedule.assign(_objects.size(), Slot());
    for (size_t cell = 0; cell < _objects.size(); ++cell) {
        auto& list = _objects[cell];
        // Null objects are dropped first so every later loop can call through each pointer.
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        for (const CGraphObjPtr& obj : list) {
            obj->StopEffect();
            obj->SetAlpha(alpha);
        }
        // A cell left with no objects is never armed and is not counted in _pending.
        if (list.empty()) continue;
        int column = 0, row = 0;
        g_LevelCfg.CellToPos(int(cell), column, row);
        Slot& slot = _schedule[cell];
        // In row order the delay is the row times the row delay, rounded; a row delay of 3 on row
        // 4 waits 12. In random order each cell draws its own delay from 0 to the random appearing
        // frame.
        slot.delay.Start(random ? RandomInt(0, g_AppearOptions.random_appearing_frame)
                                : int(std::lround(float(g_AppearOptions.delay_between_rows) * float(row))));
        slot.armed = true;
        ++_pending;
    }
    g_SoundQueue.QueueSound(sample);
    _mode = mode;
}

void CFieldAppearer::Update()
{
    if (_mode == amIdle) return;
    // Going idle happens on the Update after the last effect is seen to end; the objects and
    // schedule are then released.
    if (_pending == 0 && _running.empty()) {
        _mode = amIdle;
        _objects.clear();
        _schedule.clear();
        if (!_end_sound.empty()) g_SoundQueue.QueueSound(_end_sound);
        return;
    }
    const float target_alpha = _mode == amAppearing ? 255.0f : 0.0f;
    // Held to at least 1 whatever the stored options hold.
    const uint32_t interval = uint32_t(std::max(g_AppearOptions.effect_time, 1));
    for (size_t cell = 0; cell < _schedule.size(); ++cell) {
        Slot& slot = _schedule[cell];
        if (!slot.armed) continue;
        // While its delay runs, the cell's delay ticks once per Update and the cell waits.
        if (slot.delay.Running()) {
            slot.delay.Tick();
            continue;
        }
        slot.armed = false;
        slot.done = true;
        --_pending;
        for (const CGraphObjPtr& obj : _objects[cell]) {
            float x = 0.0f, y = 0.0f;
            obj->GetPos(x, y);
            const float w = obj->GetWidth(), h = obj->GetHeight();
            // Start and end size are both the object's current size at its current position; the
            // oversize percent and interval are passed on to the effect.
            obj->SetEffect(std::make_unique<CAppearEffect>(obj.get(), uint32_t(target_alpha), w, h, w, h, x, y,
                                                           float(g_AppearOptions.oversize_percent), interval));
            _running.push_back(obj);
        }
    }
    // Objects whose effect is gone are dropped, so the run ends only when every started effect has
    // finished.
    _running.erase(std::remove_if(_running.begin(), _running.end(), [](const CGraphObjPtr& o) { return !o->HasEffect(); }),
                   _running.end());
}

int CFieldAppearer::GetDelay(int cell) const
{
    // An out-of-range cell gives 0 rather than failing, just as IsArmed gives false.
    return cell >= 0 && size_t(cell) < _schedule.size() ? _schedule[size_t(cell)].delay.Left() : 0;
}

bool CFieldAppearer::IsArmed(int cell) const
{
    return cell >= 0 && size_t(cell) < _schedule.size() && _schedule[size_t(cell)].armed;
}

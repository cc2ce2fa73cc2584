/*
 * Sets a caption label and a value label side by side, and winds the value's figure from a start
 * to a target one step per call: each element holds its labels without owning them and writes its
 * figure into the value label. A time element shows its counter as clock text. A group steps,
 * shows, starts and checks the elements it is given. A delay timer elapses after a count of ticks,
 * after a span of clock time, or never.
 */
#include "gui/gui_scorewinder.h"

#include "engine/base/engine_clock.h"
#include "gui/gui_controls.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ScoreWinder {

CBaseElement::CBaseElement(const std::shared_ptr<CMenuLabel>& caption, const std::shared_ptr<CMenuLabel>& value)
    : _caption(caption), _value(value)
{
}

void CBaseElement::Show(bool visible)
{
    // Set whether the labels are being shown or hidden, and set even when a label has gone.
    _presented = true;
    if (auto caption = _caption.lock()) caption->SetVisible(visible);
    if (auto value = _value.lock()) value->SetVisible(visible);
}

void CBaseElement::SetFigure(const CParamValue& figure)
{
    auto value = _value.lock();
    if (!value) return;
    const CStaticLabel& label = value->GetLabel();
    // A value text with two parameters keeps its first one and takes the figure as its second; any
    // other text takes the figure as its only parameter.
    if (label.GetLabel().param_count >= 2) value->SetParams(label.GetParam1(), figure);
    else value->SetParam(figure);
}

// ---------------------------------------------------------------------------------------------

CStringElement::CStringElement(const std::string& text, const std::shared_ptr<CMenuLabel>& caption,
                               const std::shared_ptr<CMenuLabel>& value)
    : CBaseElement(caption, value)
{
    SetFigure(CParamValue(text));
    Show(false);
}

// ---------------------------------------------------------------------------------------------

CCounterElement::CCounterElement(int from, int to, const std::shared_ptr<CMenuLabel>& caption,
                                 const std::shared_ptr<CMenuLabel>& value)
    : CBaseElement(caption, value), _winder(float(from), float(to), kSteps, kCountSound)
{
    Init();
}

void CCounterElement::Init()
{
    SetFigure(Figure());
    Show(false);
}

int CCounterElement::GetShown() const
{
    // Truncated toward zero, within the range of an int.
    const float current = _winder.GetCurrent();
    // The negated comparisons also catch NaN, which fails both and so yields the int minimum; 3.9
    // shows as 3 and -2.7 as -2.
    if (!(current > float(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    if (!(current < float(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    return int(current);
}

void CCounterElement::Step()
{
    // A counter winds only once it has been presented and started, so a hidden or waiting one
    // keeps its first figure.
    if (!IsPresented() || !IsStarted()) return;
    _winder.Step();
    SetFigure(Figure());
}

// An exact comparison: done only once the winder stands on its target.
bool CCounterElement::IsDone() const { return _winder.GetCurrent() == _winder.GetTarget(); }

// ---------------------------------------------------------------------------------------------

CTimeElement::CTimeElement(int from_ms, int to_ms, const std::shared_ptr<CMenuLabel>& caption,
                           const std::shared_ptr<CMenuLabel>& value)
    : CCounterElement(std::max(from_ms, 0), std::max(to_ms, 0), caption, value)
{
    // The base built the figure as a number; a time shows as clock text from the start.
    Init();
}

CParamValue CTimeElement::Figure() const
{
    // A shown value below zero is held at 0 before the unsigned conversion, so it cannot wrap to a
    // huge time.
    return CParamValue(FormatTime(uint32_t(std::max(GetShown(), 0))));
}

// ---------------------------------------------------------------------------------------------

void CGroup::Add(const CElementPtr& element)
{
    // Null elements are dropped here, so the loops below never check.
    if (element) _elements.push_back(element);
}

void CGroup::Step()
{
    for (const CElementPtr& e : _elements) e->Step();
}

void CGroup::Show(bool visible)
{
    for (const CElementPtr& e : _elements) e->Show(visible);
}

void CGroup::StartAll()
{
    for (const CElementPtr& e : _elements) {
        // Shown before started, so each element's first Step passes its presented check.
        e->Show(true);
        e->Start(true);
    }
}

bool CGroup::IsStarted() const
{
    // An empty group counts as started, and as done below, since all_of over nothing is true.
    return std::all_of(_elements.begin(), _elements.end(), [](const CElementPtr& e) { return e->IsStarted(); });
}

bool CGroup::IsDone() const
{
    return std::all_of(_elements.begin(), _elements.end(), [](const CElementPtr& e) { return e->IsDone(); });
}

} // namespace ScoreWinder

// ---------------------------------------------------------------------------------------------
// CDelayTimer

void CDelayTimer::Start(int32_t mode, uint32_t period)
{
    _mode = mode;
    _period = period;
    _counter = 0;
    _start = zf::ClockNow();
}

void CDelayTimer::Tick()
{
    // Saturates instead of wrapping back to 0, which would make a counted delay seem unelapsed
    // again.
    if (_counter < std::numeric_limits<uint32_t>::max()) ++_counter;
}

bool CDelayTimer::IsElapsed() const
{
    switch (_mode) {
    case dmRealTime: return zf::ClockNow() - _start >= _period;
    case dmNever: return false;
    // Any other mode counts Ticks: with a period of 3, the third Tick after Start elapses it.
    default: return _counter >= _period;
    }
}

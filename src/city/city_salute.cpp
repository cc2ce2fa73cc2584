/*
 * Runs the fireworks as a state machine per rocket: launch, wait, fly, burst, then back to launch
 * or, once _stop is set, finished. Update moves each rocket one step, and Launch, Burst and
 * BurstEnded make the transitions. Each rocket holds its own particle system from launch until its
 * burst ends. The fanfare starts in Start and fades only when every rocket has finished.
 */
#include "city/city_salute.h"

#include "engine/base/engine_registry.h"
#include "engine/core/engine_core.h"
#include "engine/particles/engine_pyro2.h"

#include <cmath>

void CCitySalute::Start(int count)
{
    Clear();
    // A negative count gives no rockets; new rockets start in rsLaunch, so the first Update
    // launches them all at once.
    _rockets.assign(static_cast<size_t>(count > 0 ? count : 0), SaluteRocket{});
    _stop = false;
    _finished = 0;
    _channel.SetSample(kSample);
    _channel.SetState(CSoundChannel::chsPlay);
}

void CCitySalute::Clear()
{
    _rockets.clear();
    _bursts = 0;
}

void CCitySalute::Launch(SaluteRocket& r)
{
    const int w = g_EngineCore->GetScreenWidth();
    const int h = g_EngineCore->GetScreenHeight();
    // Starts below the bottom edge (y = h + 10), anywhere across the width with 10 px spare either
    // side; the target keeps 100 px from the sides and lies between 100 and h - 300, e.g. 100..300
    // on a screen 600 high.
    r.x = float(RandomInt(-10, w + 10));
    r.y = float(h + 10);
    r.target_x = float(RandomInt(100, w - 100));
    r.target_y = float(RandomInt(100, h - 300));
    r.speed = RandomFloat(7.0f, 10.0f);
    const float dx = r.target_x - r.x;
    const float dy = r.target_y - r.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Unit direction times speed, so the rocket covers speed pixels per update; a zero length
    // leaves it standing.
    r.step_x = length > 0.0f ? dx / length * r.speed : 0.0f;
    r.step_y = length > 0.0f ? dy / length * r.speed : 0.0f;
    // Staggers the rockets: each waits 0 to 100 updates before it rises.
    r.delay.Start(RandomInt(0, 100));
    r.waiting = true;
    r.pyro = std::make_shared<CPyro2>();
    r.emitter_id = r.pyro->AddEmitter(kTailEmitter, float(int(r.x)), float(int(r.y)));
    r.state = SaluteRocket::rsWaiting;
}

void CCitySalute::Burst(SaluteRocket& r)
{
    // The rocket is snapped onto its target, so the burst starts exactly there whatever the last
    // step left.
    r.x = r.target_x;
    r.y = r.target_y;
    r.pyro->RemoveEmitter(r.emitter_id);
    r.emitter_id = r.pyro->AddEmitter(kBurstEmitter, float(int(r.x)), float(int(r.y)));
    g_SoundQueue.QueueSound("salut_blow");
    r.state = SaluteRocket::rsBursting;
}

void CCitySalute::BurstEnded(SaluteRocket& r)
{
    ++_bursts;
    r.pyro.reset();
    if (!_stop) {
        r.state = SaluteRocket::rsLaunch;
        return;
    }
    r.state = SaluteRocket::rsFinished;
    ++_finished;
    // The fanfare fades only once the last rocket has finished, and only if it is still playing.
    if (_finished >= int32_t(_rockets.size()) && _channel.IsPlaying()) _channel.SetState(CSoundChannel::chsFadeDown);
}

void CCitySalute::Update()
{
    _channel.Update();
    for (SaluteRocket& r : _rockets) {
        if (r.waiting) r.delay.Tick();
        switch (r.state) {
        case SaluteRocket::rsLaunch:
            Launch(r);
            break;
        case SaluteRocket::rsWaiting:
            if (r.waiting && r.delay.Done()) {
                g_SoundQueue.QueueSound("salut_fly");
                r.state = SaluteRocket::rsFlying;
            }
            break;
        case SaluteRocket::rsFlying: {
            const float dx = r.target_x - r.x;
            const float dy = r.target_y - r.y;
            // Moves while a full step still falls short of the target; the step that would reach
            // or pass it bursts instead.
            if (r.speed < std::sqrt(dx * dx + dy * dy)) {
                r.x += r.step_x;
                r.y += r.step_y;
                r.pyro->SetPosition(r.x, r.y);
            } else {
                Burst(r);
            }
            break;
        }
        case SaluteRocket::rsBursting:
            // A burst whose name the particle file lacks never existed: it ends at once, so the
            // fireworks still come to an end.
            if (!r.pyro || !r.pyro->HasEmitter(r.emitter_id)) BurstEnded(r);
            break;
        default:
            break;
        }
    }
}

void CCitySalute::Render()
{
    for (SaluteRocket& r : _rockets)
        if ((r.state == SaluteRocket::rsFlying || r.state == SaluteRocket::rsBursting) && r.pyro) r.pyro->Render();
}

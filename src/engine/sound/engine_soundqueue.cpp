/*
 * Collects the sample requests of a frame and the state of each music by alias, and passes both to
 * g_SoundKeeper from Update, which runs at the end of each frame. StartMusic, FadeMusic and
 * StopMusic only set an entry's state, target, rate and stopwatch, plus one volume call when no
 * fade runs. Update then works out each fading volume from the stopwatch, sends it to the keeper,
 * and erases entries that reached msStopping. CSoundChannel is a separate sample: its owner sets
 * its state and calls its Update once per frame, and each call moves the fader one step.
 */
#include "engine/sound/engine_soundqueue.h"

#include "engine/core/engine_scene.h"

#include <cstdlib>

CSoundQueue g_SoundQueue;

CSoundQueue::~CSoundQueue()
{
    // Each entry not marked stopping, including one never started, is cut with no fade, since no
    // Update follows.
    if (g_SoundKeeper)
        for (const auto& [alias, e] : _music)
            if (e.state != msStopping) g_SoundKeeper->StopMusic(alias, 0);
    _music.clear();
    _samples.clear();
}

void CSoundQueue::QueueSound(const std::string& alias)
{
    if (alias.empty() || _mute) return;
    // A repeated request only raises the count on its single map entry, so Update plays each alias
    // once per frame.
    auto [it, added] = _samples.emplace(alias, 0);
    if (!added) ++it->second;
}

bool CSoundQueue::IsSounding(const MusicEntry& e)
{
    // msNew and msStopping count as silent; a fade-out stays sounding until Update moves it to
    // msStopping.
    return e.state == msPlaying || e.state == msFadingDown || e.state == msFadingUp;
}

// Sets the entry on its way to `volume`; false when it got there at once (no fade).
bool CSoundQueue::SetupFade(MusicEntry& e, int fade_ms, int volume)
{
    bool fading = false;
    // Example: volume 0 to 80 over 400 ms gives msFadingUp with rate 0.2 per ms; with fade_ms 0 or
    // an equal volume, the entry jumps straight to msPlaying at the new volume.
    if (fade_ms > 0 && e.volume != volume) {
        e.state = e.volume < volume ? msFadingUp : msFadingDown;
        e.rate = static_cast<float>(volume - e.volume) / static_cast<float>(fade_ms);
        e.timer.StartFor(static_cast<uint32_t>(fade_ms));
        fading = true;
    } else {
        e.state = msPlaying;
        e.volume = volume;
        e.rate = 0.0f;
    }
    e.target = volume;
    // Any running fade, including a fade-out toward msStopping, now ends in msPlaying, so
    // StartMusic or FadeMusic cancels a pending stop.
    e.after = msPlaying;
    return fading;
}

void CSoundQueue::StartMusic(const MusicTrack& music, int fade_ms, int volume)
{
    if (!music.IsValid()) return;
    auto it = _music.find(music.alias);
    if (it == _music.end()) {
        // A new entry starts at volume 0 in msNew, so its fade rises from silence; an existing
        // entry keeps its track and fades from its current volume.
        it = _music.emplace(music.alias, MusicEntry{}).first;
        it->second.music = music;
    }
    MusicEntry& e = it->second;
    const bool was_sounding = IsSounding(e);
    // The entry changes even without a keeper, so GetMusicState and GetMusicVolume follow the
    // request anyway.
    const bool fading = SetupFade(e, fade_ms, volume);
    if (!g_SoundKeeper) return;
    if (!was_sounding) {
        // A music that is not sounding starts at its entry volume: 0 when a fade runs, the target
        // when not.
        g_SoundKeeper->PlayMusic(e.music.alias, e.music.track);
        g_SoundKeeper->SetMusicVolume(e.music.alias, e.volume);
    } else if (!fading) {
        // For a music already sounding, a running fade is left to Update; only a jump needs an
        // immediate call.
        g_SoundKeeper->SetMusicVolume(e.music.alias, volume);
    }
}

void CSoundQueue::PreloadMusic(const MusicTrack& music)
{
    if (!music.IsValid() || !g_SoundKeeper) return;
    auto it = _music.find(music.alias);
    if (it != _music.end() && IsSounding(it->second)) return;
    g_SoundKeeper->PreloadMusic(music.alias);
}

void CSoundQueue::FadeMusic(const MusicTrack& music, int fade_ms, int volume)
{
    if (!music.IsValid()) return;
    auto it = _music.find(music.alias);
    // FadeMusic never starts a music: entries that are missing or silent are ignored.
    if (it == _music.end() || !IsSounding(it->second)) return;
    if (!SetupFade(it->second, fade_ms, volume) && g_SoundKeeper)
        g_SoundKeeper->SetMusicVolume(music.alias, volume);
}

void CSoundQueue::StopMusic(const MusicTrack& music, int fade_ms)
{
    if (!music.IsValid()) return;
    auto it = _music.find(music.alias);
    if (it == _music.end()) return;
    MusicEntry& e = it->second;
    if (!IsSounding(e)) {
        // A silent entry has nothing to stop in the keeper and is simply dropped.
        _music.erase(it);
        return;
    }
    // Example: volume 60 over 300 ms gives rate -0.2 per ms; Update stops and erases the entry
    // when the stopwatch runs out.
    if (fade_ms > 0 && e.volume != 0) {
        e.state = msFadingDown;
        e.after = msStopping;
        e.target = 0;
        e.rate = -static_cast<float>(e.volume) / static_cast<float>(fade_ms);
        e.timer.StartFor(static_cast<uint32_t>(fade_ms));
        return;
    }
    // With no fade, or at volume 0 already, the music is cut and its entry erased here instead of
    // in Update.
    e.state = msStopping;
    e.volume = 0;
    e.target = 0;
    if (g_SoundKeeper) g_SoundKeeper->StopMusic(music.alias, 0);
    _music.erase(it);
}

int CSoundQueue::GetMusicVolume(const MusicTrack& music) const
{
    auto it = _music.find(music.alias);
    return it != _music.end() && IsSounding(it->second) ? it->second.volume : 0;
}

int CSoundQueue::GetMusicState(const std::string& alias) const
{
    auto it = _music.find(alias);
    return it == _music.end() ? -1 : it->second.state;
}

void CSoundQueue::Update()
{
    // The keeper's own timed fades move on with the frames too.
    if (g_SoundKeeper) g_SoundKeeper->Update();
    for (auto it = _music.begin(); it != _music.end();) {
        MusicEntry& e = it->second;
        if (e.state == msFadingDown || e.state == msFadingUp) {
            // The volume moves a step a frame: a still screen would make the steps coarse.
            KeepFrameRate();
            const int before = e.volume;
            const uint32_t elapsed = e.timer.GetElapsed();
            const uint32_t duration = e.timer.GetDuration();
            // Past the duration the entry lands exactly on its target and next state; a fade-out
            // also tells the keeper to stop.
            if (elapsed >= duration) {
                e.state = e.after;
                e.volume = e.target;
                if (e.state == msStopping && g_SoundKeeper) g_SoundKeeper->StopMusic(it->first, 0);
            } else {
                // The volume comes from the time left, not from per-frame steps, so uneven frames
                // cause no drift. Example: target 80, rate 0.2, duration 400, 100 ms elapsed gives
                // 80 - 300 × 0.2 = 20; the cast truncates.
                const float v = static_cast<float>(e.target) - static_cast<float>(duration - elapsed) * e.rate;
                e.volume = static_cast<int>(v);
            }
            // Only changes are sent, so a slow fade does not repeat the same volume.
            if (e.volume != before && g_SoundKeeper) g_SoundKeeper->SetMusicVolume(it->first, e.volume);
        }
        if (e.state == msStopping) it = _music.erase(it);
        else ++it;
    }
    // Samples sound after the music pass; the map is cleared even without a keeper, so requests
    // never carry into the next frame.
    if (g_SoundKeeper)
        for (const auto& [alias, count] : _samples) g_SoundKeeper->PlaySample(alias);
    _samples.clear();
}

// ---------------------------------------------------------------------------------------------

bool CSoundChannel::VolumeFader::Step()
{
    // When no fade is running, the fade counts as finished.
    if (!active) return true;
    const int next = current + step;
    // Example: low 0, high 100, current 1, step -1 gives next 0, which is not above low, so
    // current lands on 0 and the fade ends; an overshoot is clamped the same way.
    if (next > low && next < high) {
        current = next;
        return false;
    }
    current = next >= high ? high : low;
    active = false;
    return true;
}

void CSoundChannel::SetSample(const std::string& alias)
{
    _alias = alias;
    if (g_SoundKeeper) g_SoundKeeper->LoadSample(alias);
}

void CSoundChannel::SetState(int state)
{
    if (state == _state) return;
    _state = state;
    // Without a sample only the state is recorded, and Update ignores it.
    if (_alias.empty()) return;
    if (state == chsFadeDown) {
        _fader.high = _max_volume;
        _fader.low = _min_volume;
        _fader.current = _max_volume;
        // Only the sign of step is set; its size stays as it was, 1 by default.
        _fader.step = -std::abs(_fader.step);
        _fader.active = true;
    } else if (state == chsFadeUp) {
        _fader.low = _min_volume;
        _fader.high = _max_volume;
        _fader.current = _min_volume;
        _fader.step = std::abs(_fader.step);
        _fader.active = true;
    } else {
        // Stop, play and idle need no setup here: Update acts on them.
        return;
    }
    if (!IsPlaying()) {
        Play();
        // The fade starts where the fader does, not at the sample's own volume.
        if (_handle && g_SoundKeeper) g_SoundKeeper->SetSampleVolume(_handle, _fader.current);
    }
}

void CSoundChannel::Update()
{
    if (_alias.empty()) return;
    switch (_state) {
    case chsStop:
        // The state stays chsStop, so each later Update stops the sample again if it sounds.
        if (IsPlaying()) Stop();
        break;
    case chsPlay:
        // A looping channel replays whenever its sample ends; a one-shot plays once and goes idle
        // so that the next Update does not replay it.
        if (_loop) {
            if (!IsPlaying()) Play();
        } else {
            Play();
            _state = chsIdle;
        }
        break;
    case chsFadeDown:
    case chsFadeUp:
        if (_fader.active) {
            // One step a frame: the fade lasts as long on a still screen as on a moving one.
            KeepFrameRate();
            _fader.Step();
            if (g_SoundKeeper) g_SoundKeeper->SetSampleVolume(_handle, _fader.current);
        }
        // The fade also ends early when the sample stops sounding.
        if (!_fader.active || !IsPlaying()) _state = chsIdle;
        break;
    default:
        break;
    }
}

bool CSoundChannel::IsPlaying() const
{
    return g_SoundKeeper && g_SoundKeeper->GetChannelState(_handle) == scsPlaying;
}

void CSoundChannel::Play()
{
    // Each call starts a new sound and replaces the handle; the previous one is not stopped here.
    _handle = g_SoundKeeper ? g_SoundKeeper->PlaySample(_alias) : 0;
}

void CSoundChannel::Stop()
{
    if (g_SoundKeeper) g_SoundKeeper->StopSample(_handle);
    _handle = 0;
}

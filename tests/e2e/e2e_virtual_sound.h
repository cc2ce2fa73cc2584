// The sound of a whole-program run on the virtual clock. The program's keeper plays its samples on
// the audio device, whose thread runs in real time: whether a sample still plays (the level's end
// waits for its sound, the sound queue for the sound before) would depend on how fast the machine
// ran the frames. This keeper passes everything on to the program's, but tells a sample's state from
// the virtual clock and the sample's length, so that a run of the same input gives the same frames.
#pragma once

#include "engine/base/engine_clock.h"
#include "engine/sound/engine_sound.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace e2e {

class VirtualClockSoundKeeper : public ISoundKeeper {
public:
    explicit VirtualClockSoundKeeper(ISoundKeeper& keeper) : _keeper(keeper) {}
    ~VirtualClockSoundKeeper() override
    {
        if (g_SoundKeeper == this) g_SoundKeeper = &_keeper;
    }

    // Puts a keeper of this kind in front of the program's, once the program has one. Made after the
    // program's keeper, it is destroyed before it and hands g_SoundKeeper back to it.
    static void InstallOverProgramKeeper()
    {
        if (!g_SoundKeeper || dynamic_cast<VirtualClockSoundKeeper*>(g_SoundKeeper)) return;
        static VirtualClockSoundKeeper keeper(*g_SoundKeeper);
        g_SoundKeeper = &keeper;
    }

    SoundHandle PlaySample(const std::string& alias) override
    {
        const SoundHandle real = _keeper.PlaySample(alias);
        if (!real) return 0;
        std::erase_if(_playbacks, [this](const auto& p) { return StateOf(p.second) == scsStopped; });
        // At most four playbacks of one sample: a fifth takes over the one that has played longest.
        int playing = 0;
        auto oldest = _playbacks.end();
        for (auto it = _playbacks.begin(); it != _playbacks.end(); ++it)
            if (it->second.alias == alias && (++playing, oldest == _playbacks.end())) oldest = it;
        if (playing >= 4) _playbacks.erase(oldest);
        const SoundHandle handle = kOwnHandle | ++_next;
        _playbacks[handle] = Playback {alias, real, Now(), LengthOf(alias, real), false};
        return handle;
    }
    int GetChannelState(SoundHandle channel) override
    {
        const auto it = _playbacks.find(channel);
        if (it == _playbacks.end()) return channel & kOwnHandle ? scsStopped : _keeper.GetChannelState(channel);
        const int real = _keeper.GetChannelState(it->second.real);
        return real == scsMuted ? real : StateOf(it->second);
    }
    bool StopSample(SoundHandle channel) override
    {
        const auto it = _playbacks.find(channel);
        if (it == _playbacks.end()) return channel & kOwnHandle ? true : _keeper.StopSample(channel);
        it->second.stopped = true;
        return _keeper.StopSample(it->second.real);
    }
    bool SetSampleVolume(SoundHandle channel, int volume) override
    {
        const auto it = _playbacks.find(channel);
        if (it == _playbacks.end()) return channel & kOwnHandle ? true : _keeper.SetSampleVolume(channel, volume);
        return _keeper.SetSampleVolume(it->second.real, volume);
    }
    // The whole output paused: the samples' time stands still.
    bool Pause() override
    {
        if (!_paused) _paused_at = zf::ClockNow();
        _paused = true;
        return _keeper.Pause();
    }
    bool Resume() override
    {
        if (_paused) _paused_for += zf::ClockNow() - _paused_at;
        _paused = false;
        return _keeper.Resume();
    }

    bool LoadSample(const std::string& alias) override { return _keeper.LoadSample(alias); }
    bool FreeSample(const std::string& alias) override { return _keeper.FreeSample(alias); }
    bool LoadMusic(const std::string& alias) override { return _keeper.LoadMusic(alias); }
    bool PreloadMusic(const std::string& alias) override { return _keeper.PreloadMusic(alias); }
    void LoadAllMusic() override { _keeper.LoadAllMusic(); }
    bool FreeMusic(const std::string& alias) override { return _keeper.FreeMusic(alias); }
    bool PlayMusic(const std::string& alias, int track) override { return _keeper.PlayMusic(alias, track); }
    bool StopMusic(const std::string& alias, int fade_ms) override { return _keeper.StopMusic(alias, fade_ms); }
    bool SetMusicVolume(const std::string& alias, int volume) override { return _keeper.SetMusicVolume(alias, volume); }
    int GetMusicVolume(const std::string& alias) override { return _keeper.GetMusicVolume(alias); }
    bool GetMusicLevel(const std::string& alias, int& left, int& right) override
    {
        return _keeper.GetMusicLevel(alias, left, right);
    }
    bool SetMusicChannelVolume(const std::string& alias, int channel_no, int volume) override
    {
        return _keeper.SetMusicChannelVolume(alias, channel_no, volume);
    }
    int GetMusicChannelVolume(const std::string& alias, int channel_no) override
    {
        return _keeper.GetMusicChannelVolume(alias, channel_no);
    }
    int GetMusicTrackCount(const std::string& alias) override { return _keeper.GetMusicTrackCount(alias); }
    bool SetVolumes(int music, int sample) override { return _keeper.SetVolumes(music, sample); }
    bool GetVolumes(int* music, int* sample) override { return _keeper.GetVolumes(music, sample); }
    int GetMusicVolumeSetting() override { return _keeper.GetMusicVolumeSetting(); }
    void FreeAll() override { _keeper.FreeAll(); }
    void Update() override { _keeper.Update(); }

private:
    // The handles this keeper hands out (those of the program's keeper from before it came keep
    // their answers from there); a playback that ended is forgotten.
    static constexpr SoundHandle kOwnHandle = 0x80000000u;

    struct Playback {
        std::string alias;
        SoundHandle real;
        uint32_t start;     // on the clock that stands still while the output is paused
        uint32_t length;    // milliseconds
        bool stopped;
    };

    uint32_t Now() const { return (_paused ? _paused_at : zf::ClockNow()) - _paused_for; }

    int StateOf(const Playback& p) const
    {
        if (p.stopped || Now() - p.start >= p.length) return scsStopped;
        return _paused ? scsPaused : scsPlaying;
    }

    // The sample's length as the mixer holds it (the program's keeper plays each on the channel its
    // handle's low byte names, less one), the same for every play of it.
    uint32_t LengthOf(const std::string& alias, SoundHandle real)
    {
        const auto known = _lengths.find(alias);
        if (known != _lengths.end()) return known->second;
        int freq = 0, channels = 0;
        Uint16 format = 0;
        const Mix_Chunk* chunk = Mix_GetChunk(int(real & 0xFF) - 1);
        uint32_t ms = 0;
        if (chunk && Mix_QuerySpec(&freq, &format, &channels) && freq > 0 && channels > 0) {
            const uint64_t frame_bytes = uint64_t(channels) * (SDL_AUDIO_BITSIZE(format) / 8);
            ms = uint32_t(uint64_t(chunk->alen) * 1000 / (frame_bytes * uint64_t(freq)));
        }
        return _lengths[alias] = std::max<uint32_t>(ms, 1);
    }

    ISoundKeeper& _keeper;
    std::map<SoundHandle, Playback> _playbacks;
    std::map<std::string, uint32_t> _lengths;
    SoundHandle _next = 0;
    bool _paused = false;
    uint32_t _paused_at = 0;
    uint32_t _paused_for = 0;
};

} // namespace e2e

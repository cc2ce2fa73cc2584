/*
 * Mixes libopenmpt modules and looping decoded streams into the block that SDL_mixer's music hook
 * hands over, on top of what SDL_mixer has already mixed there. The main thread makes voices
 * (MakeModule, or AddStream for a chunk), registers them by id and drives them with Play, Stop and
 * the volume calls. The audio thread enters Render through HookCallback once Hook has run, and
 * renders each playing voice piece by piece into fixed float buffers. A single mutex guards the
 * voices, the master volume, the pause flag and the output format that SetOutput sets. Voices are
 * destroyed only after they leave the map, outside the lock.
 */
#include "engine/sound/engine_sound_mixer_internal.h"

#include "engine/sound/engine_sound_limiter.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Passed as libopenmpt's log function so that loading a module prints nothing.
void QuietModuleLog(const char*, void*) {}
} // namespace

// Either a module (ext and mod) or a stream (chunk); its fields are read and written only under
// the mixer's lock, or after it has left the map.
struct CSoundMixer::Voice {
    openmpt_module_ext* ext = nullptr;
    openmpt_module* mod = nullptr;
    openmpt_module_ext_interface_interactive interactive{};
    bool has_interactive = false;
    Mix_Chunk* chunk = nullptr;
    size_t frame = 0;             // stream voices: next frame to play
    bool playing = false;
    bool stopping = false;        // stopped by the main thread: one more block, faded to silence
    int volume = 100;
    float gain = -1.0f;           // gain of the last rendered frame; <0 before the first block
    // Half-open range of orders the module loops within; end_order is one past the last order
    // played.
    int start_order = 0;
    int end_order = 0;
    // Loudest rendered magnitude of the current block, in 16-bit units from 0 to 32768.
    int peak_left = 0;
    int peak_right = 0;

    ~Voice()
    {
        // mod is taken from ext and goes with it, so only ext is destroyed.
        if (ext) openmpt_module_ext_destroy(ext);
        if (chunk) Mix_FreeChunk(chunk);
    }
};

CSoundMixer::CSoundMixer() = default;

CSoundMixer::~CSoundMixer()
{
    // Unhooked first, so the audio thread is out of Render before the voices are taken away.
    Unhook();
    // Freed outside the lock: freeing a stream's chunk takes the audio device's lock, which the
    // audio thread holds while it waits for ours.
    std::map<int, std::unique_ptr<Voice>> gone;
    {
        std::lock_guard<std::mutex> guard(_lock);
        gone.swap(_voices);
    }
}

void CSoundMixer::SetOutput(int rate, int channels)
{
    std::lock_guard<std::mutex> guard(_lock);
    // Zero or negative values fall back to 44100 frames a second and 2 channels.
    _rate = rate > 0 ? rate : 44100;
    _channels = channels > 0 ? channels : 2;
}

void CSoundMixer::Hook()
{
    if (_hooked) return;
    // Registers this object as the hook's user data, so the mixer must be unhooked before it goes;
    // the destructor does so.
    Mix_HookMusic(&CSoundMixer::HookCallback, this);
    _hooked = true;
}

void CSoundMixer::Unhook()
{
    if (!_hooked) return;
    // Returns once the audio thread has left the callback.
    Mix_HookMusic(nullptr, nullptr);
    _hooked = false;
}

void CSoundMixer::VoiceDeleter::operator()(Voice* voice) const
{
    delete voice;
}

CSoundMixer::VoicePtr CSoundMixer::MakeModule(const std::vector<uint8_t>& data, int& error)
{
    error = 0;
    VoicePtr v(new Voice);
    int mpt_error = 0;
    v->ext = openmpt_module_ext_create_from_memory(data.data(), data.size(), &QuietModuleLog, nullptr,
                                                   nullptr, nullptr, &mpt_error, nullptr, nullptr);
    if (!v->ext) {
        // An error of 0 always means success here: -1 stands in when libopenmpt gives no code of
        // its own.
        error = mpt_error ? mpt_error : -1;
        return nullptr;
    }
    v->mod = openmpt_module_ext_get_module(v->ext);
    // A repeat count of -1 loops the song endlessly, so reads normally never run dry.
    openmpt_module_set_repeat_count(v->mod, -1);
    v->has_interactive = openmpt_module_ext_get_interface(v->ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE,
                                                          &v->interactive, sizeof(v->interactive)) == 1;
    // A new module loops over all its orders until Play narrows the range.
    v->end_order = openmpt_module_get_num_orders(v->mod);
    return v;
}

int CSoundMixer::Add(VoicePtr voice)
{
    // A null voice yields 0 and nothing is stored; otherwise ownership moves from the VoicePtr
    // into the map.
    if (!voice) return 0;
    std::lock_guard<std::mutex> guard(_lock);
    const int id = _next_id++;
    _voices[id] = std::unique_ptr<Voice>(voice.release());
    return id;
}

int CSoundMixer::AddStream(Mix_Chunk* chunk)
{
    // The voice owns the chunk from here on and frees it when destroyed; it must hold samples in
    // the device format that RenderVoice reads.
    if (!chunk) return 0;
    auto v = std::make_unique<Voice>();
    v->chunk = chunk;
    std::lock_guard<std::mutex> guard(_lock);
    const int id = _next_id++;
    _voices[id] = std::move(v);
    return id;
}

void CSoundMixer::Remove(int voice)
{
    // An unknown id does nothing.
    std::unique_ptr<Voice> gone;
    {
        std::lock_guard<std::mutex> guard(_lock);
        auto it = _voices.find(voice);
        if (it == _voices.end()) return;
        gone = std::move(it->second);
        _voices.erase(it);
    }
    // Destroyed outside the lock: the audio thread no longer sees it.
}

CSoundMixer::Voice* CSoundMixer::Find(int voice)
{
    // Callers hold _lock.
    auto it = _voices.find(voice);
    return it == _voices.end() ? nullptr : it->second.get();
}

bool CSoundMixer::Play(int voice, int order, int end_order, bool restart)
{
    std::lock_guard<std::mutex> guard(_lock);
    Voice* v = Find(voice);
    if (!v) return false;
    // An order outside the module fails with nothing changed. For a module of 10 orders, Play(v,
    // 3, 6, ...) loops orders 3 to 5, and Play(v, 3, 0, ...) loops 3 to 9.
    if (v->mod) {
        const int orders = openmpt_module_get_num_orders(v->mod);
        if (order < 0 || order >= orders) return false;
        v->start_order = order;
        v->end_order = (end_order > order && end_order <= orders) ? end_order : orders;
        // A voice that is already playing keeps its place unless asked to restart; Render jumps it
        // back to the start if its order falls outside the new range.
        if (restart || !v->playing || v->stopping) openmpt_module_set_position_order_row(v->mod, order, 0);
    } else if (restart) {
        v->frame = 0;
    }
    // A voice that starts afresh begins at its target gain in the next block, with no ramp up.
    if (!v->playing || v->stopping) v->gain = -1.0f;
    v->playing = true;
    v->stopping = false;
    return true;
}

void CSoundMixer::Stop(int voice)
{
    std::lock_guard<std::mutex> guard(_lock);
    if (Voice* v = Find(voice)) {
        // A sounding voice is not cut mid-wave (a click): the audio thread fades its next block out.
        if (v->playing && !_paused && v->gain > 0.0f) v->stopping = true;
        else v->playing = false;
        v->peak_left = v->peak_right = 0;
    }
}

bool CSoundMixer::IsPlaying(int voice)
{
    std::lock_guard<std::mutex> guard(_lock);
    Voice* v = Find(voice);
    // A voice fading out after Stop already counts as stopped.
    return v && v->playing && !v->stopping;
}

void CSoundMixer::SetVolume(int voice, int volume)
{
    std::lock_guard<std::mutex> guard(_lock);
    if (Voice* v = Find(voice)) v->volume = std::clamp(volume, 0, 100);
}

void CSoundMixer::SetMasterVolume(int volume)
{
    std::lock_guard<std::mutex> guard(_lock);
    _master = std::clamp(volume, 0, 100);
}

void CSoundMixer::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> guard(_lock);
    _paused = paused;
    // A voice still fading out after its stop would sound again at the resume.
    if (paused)
        for (auto& [id, v] : _voices)
            if (v->stopping) v->playing = v->stopping = false;
}

void CSoundMixer::GetLevel(int voice, int& left, int& right)
{
    std::lock_guard<std::mutex> guard(_lock);
    Voice* v = Find(voice);
    left = v && v->playing ? v->peak_left : 0;
    right = v && v->playing ? v->peak_right : 0;
}

bool CSoundMixer::SetChannelVolume(int voice, int channel, int volume)
{
    std::lock_guard<std::mutex> guard(_lock);
    Voice* v = Find(voice);
    if (!v || !v->mod || !v->has_interactive) return false;
    if (channel < 0 || channel >= openmpt_module_get_num_channels(v->mod)) return false;
    // Volume 0 to 100 maps to 0.0 to 1.0, so 50 becomes 0.5. Fails for streams, for modules
    // without the interactive interface, and for a channel out of range.
    return v->interactive.set_channel_volume(v->ext, channel, std::clamp(volume, 0, 100) / 100.0) == 1;
}

int CSoundMixer::GetChannelVolume(int voice, int channel)
{
    std::lock_guard<std::mutex> guard(_lock);
    Voice* v = Find(voice);
    if (!v || !v->mod || !v->has_interactive) return -1;
    if (channel < 0 || channel >= openmpt_module_get_num_channels(v->mod)) return -1;
    // Rounded to the nearest whole percent, so 0.494 reads as 49; -1 means the same failures as
    // the setter.
    return static_cast<int>(std::lround(v->interactive.get_channel_volume(v->ext, channel) * 100.0));
}

bool CSoundMixer::GetPosition(int voice, int& order, int& row)
{
    std::lock_guard<std::mutex> guard(_lock);
    Voice* v = Find(voice);
    // Streams have no order or row.
    if (!v || !v->mod) return false;
    order = openmpt_module_get_current_order(v->mod);
    row = openmpt_module_get_current_row(v->mod);
    return true;
}

int CSoundMixer::GetOrderCount(int voice)
{
    std::lock_guard<std::mutex> guard(_lock);
    Voice* v = Find(voice);
    return v && v->mod ? openmpt_module_get_num_orders(v->mod) : 0;
}

void CSoundMixer::HookCallback(void* udata, uint8_t* stream, int len)
{
    // udata is the mixer pointer that Hook registered.
    static_cast<CSoundMixer*>(udata)->Render(stream, len);
}

// Renders `frames` stereo frames of the voice into `out` (not yet scaled by its gain).
void CSoundMixer::RenderVoice(Voice& v, float* out, int frames)
{
    if (v.mod) {
        int done = 0;
        int empty_reads = 0;
        while (done < frames) {
            const int order = openmpt_module_get_current_order(v.mod);
            // The position can leave the range after Play narrows it or after the song runs past
            // end_order.
            if (order < v.start_order || order >= v.end_order)
                openmpt_module_set_position_order_row(v.mod, v.start_order, 0);
            const int piece = std::min(kRenderPiece, frames - done);
            const size_t got = openmpt_module_read_interleaved_float_stereo(v.mod, _rate, piece, out + done * 2);
            if (got == 0) {
                // The end of the song: back to the track's start; give up on a module that renders nothing.
                openmpt_module_set_position_order_row(v.mod, v.start_order, 0);
                // Two empty reads in a row, the second right after a rewind, mean the module
                // renders nothing: the rest of the block is silenced and the voice stops.
                if (++empty_reads > 1) {
                    std::fill(out + done * 2, out + frames * 2, 0.0f);
                    v.playing = false;
                    return;
                }
                continue;
            }
            empty_reads = 0;
            done += static_cast<int>(got);
        }
        return;
    }
    // A stream decoded in the device format (signed 16-bit, the device's channel count), looping.
    const int ch = _channels;
    const auto* samples = reinterpret_cast<const int16_t*>(v.chunk->abuf);
    const size_t total = v.chunk->alen / (sizeof(int16_t) * ch);
    // An empty chunk is silenced and stopped rather than looped.
    if (total == 0) {
        std::fill(out, out + frames * 2, 0.0f);
        v.playing = false;
        return;
    }
    for (int i = 0; i < frames; ++i) {
        if (v.frame >= total) v.frame = 0;
        const int16_t* f = samples + v.frame * ch;
        out[i * 2] = f[0] / 32768.0f;
        out[i * 2 + 1] = (ch > 1 ? f[1] : f[0]) / 32768.0f;
        ++v.frame;
    }
}

void CSoundMixer::Render(uint8_t* stream, int len)
{
    std::lock_guard<std::mutex> guard(_lock);
    // While paused nothing is added, and the block keeps what SDL_mixer put in it.
    if (_paused) return;
    const int ch = _channels;
    // With 4096 bytes in stereo, 4 bytes make a frame, giving 1024 frames.
    const int frames = len / static_cast<int>(sizeof(int16_t) * ch);
    if (frames <= 0) return;
    // The block is mixed in pieces of the fixed buffers: nothing is allocated on the audio thread.
    auto* out = reinterpret_cast<int16_t*>(stream);
    for (int at = 0; at < frames; at += kRenderPiece) {
        const int n = std::min(kRenderPiece, frames - at);
        std::fill(_mix.begin(), _mix.begin() + n * 2, 0.0f);
        bool any = false;
        for (auto& [id, vp] : _voices) {
            Voice& v = *vp;
            if (!v.playing) continue;
            // Peaks are reset on the first piece only, so they cover the whole block.
            if (at == 0) v.peak_left = v.peak_right = 0;
            // The gain slides across the block from the last one, so that per-frame fades and stops
            // do not click.
            const float target = v.stopping ? 0.0f : v.volume / 100.0f * (_master / 100.0f);
            const float from = v.gain < 0.0f ? target : v.gain;
            if (from == 0.0f && target == 0.0f) {
                // Nobody hears it: not rendered, it holds its place until it is heard again.
                if (at + n == frames) {
                    v.gain = 0.0f;
                    // A stopping voice that is already at gain 0 ends here without being rendered.
                    if (v.stopping) v.playing = v.stopping = false;
                }
                continue;
            }
            RenderVoice(v, _scratch.data(), n);
            float peak_l = 0.0f, peak_r = 0.0f;
            for (int i = 0; i < n; ++i) {
                // The ramp spans the whole block, not the piece. With 1024 frames, from 1 and
                // target 0, frame 511 gets 1 - 512/1024 = 0.5, and the last frame reaches the
                // target exactly.
                const float g = from + (target - from) * (static_cast<float>(at + i + 1) / frames);
                const float l = _scratch[i * 2] * g;
                const float r = _scratch[i * 2 + 1] * g;
                _mix[i * 2] += l;
                _mix[i * 2 + 1] += r;
                peak_l = std::max(peak_l, std::fabs(l));
                peak_r = std::max(peak_r, std::fabs(r));
            }
            // The gain and the end of a stop are committed only on the block's last piece.
            if (at + n == frames) {
                v.gain = target;
                if (v.stopping) v.playing = v.stopping = false;
            }
            v.peak_left = std::max(v.peak_left, std::min(32768, static_cast<int>(peak_l * 32768.0f)));
            v.peak_right = std::max(v.peak_right, std::min(32768, static_cast<int>(peak_r * 32768.0f)));
            any = true;
        }
        // A piece with no audible voice leaves SDL_mixer's samples untouched.
        if (!any) continue;
        // Into the mix with the headroom that the output's limiter gives back.
        constexpr float scale = 32767.0f * kMixHeadroom;
        for (int i = 0; i < n; ++i) {
            const float l = _mix[i * 2] * scale;
            const float r = _mix[i * 2 + 1] * scale;
            int16_t* f = out + static_cast<size_t>(at + i) * ch;
            if (ch == 1) {
                // Mono output takes the average of left and right; each sample is added onto what
                // is already there and clamped to 16 bits.
                f[0] = static_cast<int16_t>(std::clamp(f[0] + (l + r) * 0.5f, -32768.0f, 32767.0f));
            } else {
                f[0] = static_cast<int16_t>(std::clamp(f[0] + l, -32768.0f, 32767.0f));
                f[1] = static_cast<int16_t>(std::clamp(f[1] + r, -32768.0f, 32767.0f));
            }
        }
    }
}

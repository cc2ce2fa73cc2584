#include "engine/sound/engine_sound_limiter.h"

#include <algorithm>
#include <cmath>

namespace {

// The level a peak is brought to: unchanged up to the threshold, then bending smoothly (the slope
// is 1 at the threshold) toward the ceiling, which it never reaches.
float Limited(float peak)
{
    constexpr float t = CSoundLimiter::kThreshold;
    constexpr float room = CSoundLimiter::kCeiling - CSoundLimiter::kThreshold;
    return peak <= t ? peak : t + room * std::tanh((peak - t) / room);
}

} // namespace

CSoundLimiter::CSoundLimiter(int rate, int channels, float gain)
    : _channels(std::max(channels, 1)), _gain(gain), _release(1.0f - std::exp(-1.0f / (std::max(rate, 1) * kReleaseSeconds)))
{
}

void CSoundLimiter::Process(int16_t* samples, size_t count)
{
    const int channels = _channels;
    const float in_scale = _gain / 32768.0f;
    for (size_t at = 0; at + channels <= count; at += channels) {
        int16_t* f = samples + at;
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(f[c] * in_scale));
        // The gain that brings this frame's peak to its limited level: taken at once when it is
        // lower than the current one, approached slowly when it is higher.
        const float wanted = peak > kThreshold ? Limited(peak) / peak : 1.0f;
        if (wanted < _reduction) _reduction = wanted;
        else _reduction += (wanted - _reduction) * _release;
        // The last thousandth (far below hearing) is dropped, so that the signal passes untouched again.
        if (_reduction > 0.999f) _reduction = 1.0f;
        const float scale = in_scale * _reduction * 32768.0f;
        for (int c = 0; c < channels; ++c) {
            const float v = std::nearbyint(f[c] * scale);
            f[c] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
        }
    }
}

// The last stage of the sound output. Samples and music are mixed with headroom (each at
// kMixHeadroom of its level), so that loud moments sum without saturating the 16-bit mix; the
// limiter gives the mix its level back and keeps it below full scale: quiet and normal passages
// pass unchanged, a loud one is turned down at once and comes back up slowly, without clipping.
#pragma once

#include <cstddef>
#include <cstdint>

// The share of full scale at which samples and music enter the mix.
constexpr float kMixHeadroom = 0.5f;

class CSoundLimiter {
public:
    // Level above which the gain is reduced, and the level that no output reaches; shares of
    // full scale.
    static constexpr float kThreshold = 0.8f;
    static constexpr float kCeiling = 0.95f;
    // Time in which a reduced gain recovers by about two thirds of the way back, in seconds.
    static constexpr float kReleaseSeconds = 0.15f;

    // For output of `rate` frames a second of `channels` interleaved channels; `gain` multiplies
    // the input before it is limited (the mix's headroom given back).
    CSoundLimiter(int rate, int channels, float gain = 1.0f / kMixHeadroom);

    // In place, on `count` interleaved signed 16-bit samples (whole frames). The channels share
    // one gain, so that the stereo image does not move.
    void Process(int16_t* samples, size_t count);
    // The gain reduction now: 1 when the limiter is not acting.
    float GetReduction() const { return _reduction; }

private:
    int _channels;
    float _gain;
    float _release;         // per-frame share of the distance back to the unreduced gain
    float _reduction = 1.0f;
};

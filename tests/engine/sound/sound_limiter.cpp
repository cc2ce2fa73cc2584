// The output limiter on synthetic stereo blocks: what passes unchanged, what is turned down, and
// that nothing reaches full scale.
#include "engine/sound/engine_sound_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
// The largest magnitude the limiter may give: its ceiling, rounded up to a sample value.
const int kCeilingSample = static_cast<int>(std::ceil(CSoundLimiter::kCeiling * 32768.0f));

// Interleaved stereo frames: left and right given per frame.
std::vector<int16_t> Stereo(int frames, const std::function<int(int, int)>& sample)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) out[static_cast<size_t>(i) * 2 + c] = static_cast<int16_t>(std::clamp(sample(i, c), -32768, 32767));
    return out;
}

// A sine of `freq` Hz whose peak is `level` (share of full scale).
int Sine(int frame, double freq, double level)
{
    return static_cast<int>(std::lround(level * 32767.0 * std::sin(2.0 * kPi * freq * frame / kRate)));
}

int Peak(const std::vector<int16_t>& s, size_t from = 0)
{
    int peak = 0;
    for (size_t i = from; i < s.size(); ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    return peak;
}

struct Case {
    const char* name;
    float gain;
    std::vector<int16_t> input;
    bool unchanged;   // every sample comes out as the input times the gain
};

TEST(SoundLimiter, PassesWhatFitsAndKeepsEverythingBelowFullScale)
{
    constexpr int frames = kRate / 2;
    const std::vector<Case> cases = {
        {"silence", 2.0f, Stereo(frames, [](int, int) { return 0; }), true},
        {"a steady tone under the threshold", 1.0f, Stereo(frames, [](int i, int) { return Sine(i, 440, 0.75); }), true},
        {"the same tone mixed with headroom", 2.0f, Stereo(frames, [](int i, int) { return Sine(i, 440, 0.375); }), true},
        // Four voices whose sum is well past full scale once the headroom is given back.
        {"a loud sum", 2.0f,
         Stereo(frames, [](int i, int c) { return Sine(i, 220, 0.3) + Sine(i, 330, 0.3) + Sine(i, 550 + 110 * c, 0.3) + Sine(i, 880, 0.3); }),
         false},
        {"a single full-scale spike in silence", 2.0f, Stereo(frames, [](int i, int c) { return i == 1000 && c == 0 ? -32768 : 0; }), false},
        {"full scale on both channels throughout", 2.0f, Stereo(frames, [](int i, int) { return i % 2 ? 32767 : -32768; }), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CSoundLimiter limiter(kRate, 2, test.gain);
        std::vector<int16_t> out = test.input;
        // In blocks of the size the audio device asks for, the last one partial.
        for (size_t at = 0; at < out.size(); at += 2048) limiter.Process(out.data() + at, std::min<size_t>(2048, out.size() - at));
        EXPECT_LE(Peak(out), kCeilingSample);
        if (test.unchanged) {
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], static_cast<int>(test.input[i] * test.gain)) << "sample " << i;
            EXPECT_EQ(limiter.GetReduction(), 1.0f);
        } else {
            // Limited, not silenced: the loudest moment stays close to the ceiling.
            EXPECT_GT(Peak(out), CSoundLimiter::kThreshold * 32768.0f);
        }
    }
}

// A loud steady tone is turned down as a whole, not flattened at its tops: once the limiter has
// taken it, every sample is the input scaled by nearly the same gain, on both channels alike.
TEST(SoundLimiter, TurnsALoudToneDownWithoutDistortingIt)
{
    const std::vector<int16_t> in = Stereo(kRate, [](int i, int c) { return Sine(i, 440, c == 0 ? 0.9 : 0.3); });
    std::vector<int16_t> out = in;
    CSoundLimiter limiter(kRate, 2, 2.0f);
    limiter.Process(out.data(), out.size());
    // The last half second, long after the attack.
    double low = 1e9, high = 0;
    for (size_t i = in.size() / 2; i < in.size(); ++i) {
        if (std::abs(in[i]) < 2000) continue;   // the ratio of small samples is mostly rounding
        const double ratio = double(out[i]) / (in[i] * 2.0);
        low = std::min(low, ratio);
        high = std::max(high, ratio);
    }
    EXPECT_LT(high, 0.6) << "turned down";
    EXPECT_LT(high - low, 0.01 * high) << "one gain for the whole wave and both channels";
    EXPECT_LE(Peak(out, in.size() / 2), kCeilingSample);
}

// After a loud moment the gain comes back gradually: a quiet tone just after it is still turned
// down a little, and two seconds later it passes unchanged again.
TEST(SoundLimiter, RecoversSlowlyAfterALoudMoment)
{
    CSoundLimiter limiter(kRate, 2, 2.0f);
    std::vector<int16_t> loud = Stereo(kRate / 10, [](int i, int) { return Sine(i, 440, 0.95); });
    limiter.Process(loud.data(), loud.size());
    const float after_loud = limiter.GetReduction();
    EXPECT_LT(after_loud, 0.6f);

    const std::vector<int16_t> quiet = Stereo(kRate / 100, [](int i, int) { return Sine(i, 440, 0.2); });
    std::vector<int16_t> out = quiet;
    limiter.Process(out.data(), out.size());
    EXPECT_GT(limiter.GetReduction(), after_loud);
    EXPECT_LT(limiter.GetReduction(), 0.9f) << "not back at once (no pumping)";

    for (int block = 0; block < 200; ++block) {
        out = quiet;
        limiter.Process(out.data(), out.size());
    }
    EXPECT_EQ(limiter.GetReduction(), 1.0f);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], quiet[i] * 2) << "sample " << i;
}

} // namespace

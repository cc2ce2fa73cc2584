// Colours as four floats, and back to a packed ARGB value.
#include "engine/core/engine_core.h"

#include <cstdint>


ColorRGBA::ColorRGBA(uint32_t argb)
    : r(float((argb >> 16) & 0xFF) / 255.0f),
      g(float((argb >> 8) & 0xFF) / 255.0f),
      b(float(argb & 0xFF) / 255.0f),
      a(float((argb >> 24) & 0xFF) / 255.0f)
{
}

uint32_t ColorRGBA::ToARGB() const
{
    // Each part truncated toward zero and wrapped to 32 bits, then added. A part that is not a
    // number or lies beyond any integer counts as 0 (converting it would be undefined).
    auto part = [](float v) -> uint32_t {
        const float p = v * 255.0f;
        if (!(p > -9.2e18f && p < 9.2e18f)) return 0;
        return static_cast<uint32_t>(static_cast<int64_t>(p));
    };
    return part(a) * 0x1000000u + part(r) * 0x10000u + part(g) * 0x100u + part(b);
}

ColorRGBA& ColorRGBA::operator+=(const ColorRGBA& o)
{
    r += o.r;
    g += o.g;
    b += o.b;
    a += o.a;
    return *this;
}

ColorRGBA ColorRGBA::operator-(const ColorRGBA& o) const
{
    return ColorRGBA(r - o.r, g - o.g, b - o.b, a - o.a);
}

ColorRGBA ColorRGBA::operator/(float d) const
{
    return ColorRGBA(r / d, g / d, b / d, a / d);
}

void ColorRGBA::Clamp()
{
    auto c = [](float& v) { v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    c(r);
    c(g);
    c(b);
    c(a);
}

/*
 * Reads layout attributes from XML nodes: sprite descriptions, pixel values held within bounds,
 * and delimited lists of ints, floats or strings. ForEachToken does the splitting for all three
 * list parsers, and ParseRect builds on ParseFloatList. HeldPixels clamps a value and logs it with
 * the place that LayoutPlace formats; both GetLayoutPixels and ReadGraphics read their pixel
 * values through it.
 */
#include "engine/base/engine_layout.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"

#include <cstring>

namespace {

// Tokens of the text between any of the delimiter characters; empty tokens are skipped.
template <class F>
void ForEachToken(const std::string& text, const char* delimiters, F&& f)
{
    // A null delimiter pointer gives an empty set, so the rest of the text from pos becomes one
    // token.
    const std::string delims = delimiters ? delimiters : "";
    size_t pos = 0;
    while (pos < text.size()) {
        // Skipping delimiters first makes runs count as one and drops leading ones, so "1,,2 "
        // with " ," gives "1" and "2".
        const size_t begin = text.find_first_not_of(delims, pos);
        // Only delimiters are left, so no empty token is passed on.
        if (begin == std::string::npos) break;
        size_t end = text.find_first_of(delims, begin);
        if (end == std::string::npos) end = text.size();
        f(text.substr(begin, end - begin));
        pos = end;
    }
}

} // namespace

namespace {

// The attribute of `from` held within [low, high], a value outside logged as one of `place`.
int HeldPixels(const CXMLNode& from, const std::string& name, int def, int low, int high, const CXMLNode& place,
               const char* what)
{
    const int value = from.GetIntAttribute(name, def);
    if (value >= low && value <= high) return value;
    // The nearer bound is used: 3000 with high 2048 gives 2048, and -5 with low 0 gives 0.
    const int held = value < low ? low : high;
    GetLog().Warning("Warning: %s%s %d of %s lies outside %d to %d pixels; %d is used.", what, name.c_str(), value,
                     LayoutPlace(place).c_str(), low, high, held);
    return held;
}

} // namespace

std::string LayoutPlace(const CXMLNode& node)
{
    const std::string id = node.GetAttribute("id");
    // Without an id the element name is used; id "ok" in file "menu.xml" gives "'ok' in
    // 'menu.xml'".
    std::string place = "'" + (id.empty() ? node.GetName() : id) + "'";
    const std::string file = node.GetFilePath();
    if (!file.empty()) place += " in '" + file + "'";
    return place;
}

int GetLayoutPixels(const CXMLNode& node, const std::string& name, int def, int low, int high)
{
    return HeldPixels(node, name, def, low, high, node, "");
}

bool ReadGraphics(const CXMLNode& node, GraphicsDesc& graphics)
{
    const CXMLNode element = node.SelectSingleNode("graphics");
    graphics.texture = element.GetAttribute("texture", "");
    // The place logged is the parent node, not the graphics child, and the prefix names the
    // attribute. Negative sizes down to -kLayoutPictureLimit pass unchanged and are left to the
    // VERIFY_SOFT checks below.
    graphics.width = HeldPixels(element, "width", 0, -kLayoutPictureLimit, kLayoutPictureLimit, node, "graphics ");
    graphics.height = HeldPixels(element, "height", 0, -kLayoutPictureLimit, kLayoutPictureLimit, node, "graphics ");
    // The default string parses as hex to full white with full alpha.
    graphics.color = static_cast<uint32_t>(HexToInt(element.GetAttribute("color", "FFFFFFFF")));
    graphics.angle = element.GetIntAttribute("angle", 0);
    graphics.grayed = element.GetBoolAttribute("grayed", false);
    VERIFY_SOFT(graphics.width >= 0);
    VERIFY_SOFT(graphics.height >= 0);
    ParseRect(element.GetAttribute("tex_rect", "0 0 0 0"), graphics.tex_rect);
    const CXMLNode animation = element.SelectSingleNode("animation");
    if (animation.IsValid()) {
        graphics.animation = animation.GetAttribute("file", "");
        graphics.frames = animation.GetIntAttribute("frames", 0);
        graphics.speed = animation.GetIntAttribute("speed", 0);
    }
    // The result is true on every path, whatever is missing.
    return true;
}

int ParseIntList(std::vector<int>& list, const std::string& text, const char* delimiters)
{
    list.clear();
    ForEachToken(text, delimiters, [&](const std::string& token) { list.push_back(CharsToInt(token.c_str())); });
    return static_cast<int>(list.size());
}

int ParseFloatList(std::vector<float>& list, const std::string& text, const char* delimiters)
{
    list.clear();
    ForEachToken(text, delimiters, [&](const std::string& token) { list.push_back(CharsToFloat(token.c_str())); });
    return static_cast<int>(list.size());
}

int ParseStringList(std::vector<std::string>& list, const std::string& text, const char* delimiters)
{
    list.clear();
    ForEachToken(text, delimiters, [&](const std::string& token) { list.push_back(token); });
    return static_cast<int>(list.size());
}

void ParseRect(const std::string& text, float& left, float& top, float& right, float& bottom)
{
    std::vector<float> numbers;
    // Numbers after the fourth are ignored; "1,2 3" yields only three numbers, so all four sides
    // become zero.
    if (ParseFloatList(numbers, text, " ,") >= 4) {
        left = numbers[0];
        top = numbers[1];
        right = numbers[2];
        bottom = numbers[3];
    } else {
        left = top = right = bottom = 0.0f;
    }
}

void ParseRect(const std::string& text, float (&rect)[4])
{
    ParseRect(text, rect[0], rect[1], rect[2], rect[3]);
}

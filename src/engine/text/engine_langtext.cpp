/*
 * Reads languages, fonts and labels from XML settings and turns a label into textured quads.
 * CTextKeeper loads the language list; SelectLanguage then swaps in that language's fonts and its
 * labels. Each font holds glyph rectangles and a CGlyphInk measurer, and labels are looked up by
 * alias. CStaticLabel holds a label and its parameters and rebuilds lazily from dirty flags.
 * Format produces the text, Layout places a quad per letter (a shadow quad before it) on whole
 * pixels, and GetVertices turns the quads into rotated, coloured vertices. Draw binds the font
 * texture through BindFont, while GetQuadCount and GetVertices rebuild first whenever text or
 * layout is pending.
 */
#include "engine/text/engine_langtext.h"

#include "engine/base/engine_filesys.h"
#include "engine/base/engine_layout.h"
#include "engine/base/engine_log.h"
#include "engine/render/engine_texture.h"
#include "engine/base/engine_xml.h"
#include "engine/text/engine_glyph_ink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// Marks a missing numeric attribute, apart from every valid code or index.
constexpr int kUndefinedCode = -999;
// Languages.xml by default, and each language's fonts and labels files, are read from this folder.
constexpr const char* kSettingsFolder = "Settings\\";

} // namespace

const TextLabel& GetEmptyLabel()
{
    // A single function-local empty label, so a failed lookup still returns a reference that stays
    // valid.
    static const TextLabel empty;
    return empty;
}

// ---------------------------------------------------------------------------------------------
// Fonts

void FontDesc::Load(const CXMLNode& node)
{
    texture = node.GetAttribute("texture", "");
    // Glyphs are reset before anything is read, so a font without a texture keeps every rectangle
    // zero and no letter defined.
    glyphs.fill(GlyphRect());
    defined.fill(false);
    if (texture.empty()) {
        GetLog().Error("Error: load font: font texture not defined.");
        return;
    }
    NormalizePath(texture);
    // Each font gets its own ink measurer over the picture its quads draw from.
    ink = std::make_shared<CGlyphInk>(texture);

    const CXMLNodeList lines = node.SelectNodes("Line");
    for (int i = 0; i < lines.GetLength(); ++i) {
        const CXMLNode line = lines.GetItem(i);
        const float y_top = static_cast<float>(line.GetIntAttribute("y_top", 0));
        const float y_bottom = static_cast<float>(line.GetIntAttribute("y_bottom", 0));
        const float x_right = static_cast<float>(line.GetIntAttribute("x_right", 0));
        int previous = -1;
        const CXMLNodeList letters = line.SelectNodes("Letter");
        for (int j = 0; j < letters.GetLength(); ++j) {
            const CXMLNode letter = letters.GetItem(j);
            // The code comes from ascii, else from the first byte of char (a space when char is
            // missing); an empty char gives 0, which the range check rejects.
            int code = letter.GetIntAttribute("ascii", kUndefinedCode);
            if (code == kUndefinedCode) {
                const std::string ch = letter.GetAttribute("char", " ");
                code = ch.empty() ? 0 : static_cast<int>(static_cast<signed char>(ch[0]));
            }
            const float pos_x = static_cast<float>(letter.GetIntAttribute("pos_x", 0));
            // A letter's right edge is known only when the next letter on the line begins: it ends
            // one pixel before the next pos_x, and the last letter ends at x_right. Example:
            // letters at 10 and 18 with x_right 25 get right edges 17 and 25.
            if (previous >= 0) glyphs[previous].right = pos_x - 1.0f;
            if (code < 1 || code > 255) {
                GetLog().Error("Error: letter with code %d out of code range. Ignored.", code);
                // The rejected letter gets no rectangle, and the letter after it closes nothing.
                previous = -1;
                continue;
            }
            glyphs[code] = GlyphRect{pos_x, y_top, pos_x, y_bottom};
            defined[code] = true;
            previous = code;
        }
        if (previous >= 0) glyphs[previous].right = x_right;
    }

    const int unknown = node.GetIntAttribute("unknown_letter", kUndefinedCode);
    // Without a valid unknown_letter, undefined codes keep zero rectangles, which Layout logs and
    // skips.
    if (unknown < 1 || unknown > 255) {
        GetLog().Warning("Warning: load font: unknown symbol not defined.");
        return;
    }
    // The substitute is copied before the loop. Every glyph with zero top and bottom, which
    // includes each undefined code, takes its rectangle; defined still marks only letters that
    // were read.
    const GlyphRect substitute = glyphs[unknown];
    for (GlyphRect& g : glyphs)
        if (g.top == 0.0f && g.bottom == 0.0f) g = substitute;
}

// ---------------------------------------------------------------------------------------------
// The keeper

// The services the keeper uses are made first, so that they are destroyed after it.
CTextKeeper::CTextKeeper()
{
    GetLog();
    CFileSystem::Instance();
    CTextureCacher::Instance();
    LoadLanguages(std::string(kSettingsFolder) + "Languages.xml");
}

CTextKeeper::CTextKeeper(const std::string& languages_file)
{
    // Same order as the default constructor, with the list read from the given file.
    GetLog();
    CFileSystem::Instance();
    CTextureCacher::Instance();
    LoadLanguages(languages_file);
}

CTextKeeper::~CTextKeeper() = default;

void CTextKeeper::LoadLanguages(const std::string& languages_file)
{
    // A reload replaces the list; missing attributes read as empty strings and primary id 0.
    _languages.clear();
    CXMLFile xml(languages_file);
    const CXMLNodeList nodes = xml.SelectNodes("//Languages/Language");
    for (int i = 0; i < nodes.GetLength(); ++i) {
        const CXMLNode node = nodes.GetItem(i);
        LanguageDesc lang;
        lang.name = node.GetAttribute("name", "");
        lang.fonts_file = node.GetAttribute("fonts_file", "");
        lang.labels_file = node.GetAttribute("labels_file", "");
        lang.primary_id = node.GetIntAttribute("primary_id", 0);
        _languages.push_back(std::move(lang));
    }
}

void CTextKeeper::SelectLanguage(int index)
{
    // An out-of-range index logs and falls back to the first language; only an empty list throws.
    if (index >= 0 && index < static_cast<int>(_languages.size())) {
        _current = index;
    } else {
        GetLog().Error("Error: incorrect language #%d selected!", index);
        if (_languages.empty()) THROW_ERROR("\"no languages found!\"");
        _current = 0;
    }
    const LanguageDesc& lang = _languages[_current];
    // The chosen language's fonts and labels replace the previous ones wholesale.
    LoadFonts(kSettingsFolder + lang.fonts_file);
    LoadLabels(kSettingsFolder + lang.labels_file);
}

void CTextKeeper::LoadFonts(const std::string& fonts_file)
{
    CXMLFile xml(fonts_file);
    const CXMLNodeList nodes = xml.SelectNodes("//Fonts/Font");
    // Built aside and swapped in; a file with no Font nodes leaves no fonts, and GetFont then
    // throws.
    std::vector<FontDesc> fonts(static_cast<size_t>(std::max(0, nodes.GetLength())));
    for (int i = 0; i < nodes.GetLength(); ++i) fonts[i].Load(nodes.GetItem(i));
    _fonts.swap(fonts);
    // Every screen writes with them: a scene change does not let them go.
    std::set<std::string> textures;
    for (const FontDesc& font : _fonts)
        if (!font.texture.empty()) textures.insert(font.texture);
    // The set keeps each texture once even when several fonts share a picture.
    CTextureCacher::Instance().SetResidentPictures(std::move(textures));
}

void CTextKeeper::LoadLabels(const std::string& labels_file)
{
    CXMLFile xml(labels_file);
    const CXMLNodeList nodes = xml.SelectNodes("//labels/label");
    std::map<std::string, TextLabel> labels;
    for (int i = 0; i < nodes.GetLength(); ++i) {
        TextLabel label = ReadLabel(nodes.GetItem(i));
        labels.emplace(label.alias, std::move(label));   // a repeated alias keeps its first entry
    }
    // The old labels die with the local map when this call returns, so references that GetLabel
    // returned earlier no longer hold.
    _labels.swap(labels);
}

int CTextKeeper::CountParams(const std::string& text)
{
    // '%%' is an escaped percent and counts nothing; every other '%' counts, even one at the end.
    // Example: "Score %d of %d, 50%%" gives 2.
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') { ++i; continue; }
        ++count;
    }
    return count;
}

TextLabel CTextKeeper::ReadLabel(const CXMLNode& node)
{
    TextLabel label;
    label.alias = node.GetAttribute("alias", "");
    label.text = node.GetValue();
    label.font_id = node.GetIntAttribute("font_id", 0);
    const std::string align = node.GetAttribute("align", "");
    // Any align value but RIGHT or CENTER, including none, means left.
    label.align = align == "RIGHT" ? TextLabel::alRight : align == "CENTER" ? TextLabel::alCenter : TextLabel::alLeft;

    // A text of exactly kMaxText characters is warned about too, though resize leaves it
    // unchanged.
    if (label.text.size() >= TextLabel::kMaxText) {
        GetLog().Warning("Warning: Label '%s' is too long! Truncating to %u symbols...", label.alias.c_str(),
                         static_cast<unsigned>(TextLabel::kMaxText));
        label.text.resize(TextLabel::kMaxText);
    }
    label.param_count = CountParams(label.text);
    if (label.param_count > 2) {
        GetLog().Warning("Warning: Label '%s' has %d params! Can be 0, 1 or 2 only. Extra params ignored.",
                         label.alias.c_str(), label.param_count);
        // Format passes at most two parameters, so further ones are never filled.
        label.param_count = 2;
    }

    label.style.height = node.GetFloatAttribute("height", 0.0f);
    label.style.color = static_cast<uint32_t>(HexToInt(node.GetAttribute("color", "FFFFFFFF")));
    label.style.spacing = node.GetIntAttribute("spacing", 0);
    label.style.shadow = node.GetBoolAttribute("shadow", false);
    label.style.shadow_color = static_cast<uint32_t>(HexToInt(node.GetAttribute("shadow_color", "645B5B5B")));
    // Spaces and commas both separate, so "2 3" and "2,3" both give offsets 2 and 3.
    std::vector<int> offset;
    ParseIntList(offset, node.GetAttribute("shadow_offset", "1 1"), " ,");
    // A missing number keeps the default offset of 1.
    label.style.shadow_offset_x = static_cast<float>(offset.size() > 0 ? offset[0] : 1);
    label.style.shadow_offset_y = static_cast<float>(offset.size() > 1 ? offset[1] : 1);
    return label;
}

const TextLabel& CTextKeeper::GetLabel(const std::string& alias) const
{
    const auto it = _labels.find(alias);
    if (it != _labels.end()) return it->second;
    GetLog().Error("Error: text label '%s' not found.", alias.c_str());
    // The caller gets the shared empty label, after the error is logged.
    return GetEmptyLabel();
}

const FontDesc& CTextKeeper::GetFont(int font_id) const
{
    // Having no fonts is fatal; a bad id only logs and falls back to font 0.
    if (_fonts.empty()) THROW_ERROR("\"No fonts found!\"");
    if (font_id < 0 || font_id >= static_cast<int>(_fonts.size())) {
        GetLog().Error("Error: font id %d not found!", font_id);
        return _fonts[0];
    }
    return _fonts[font_id];
}

// ---------------------------------------------------------------------------------------------
// Labels

namespace {

// Pi over 180, used by SetAngle.
constexpr float kDegreesToRadians = 0.017453292f;
// Lines are 1% further apart than the label height: with height 20 the next line sits 20.2 lower.
constexpr float kLineAdvance = 1.0f + 0.01f;

} // namespace

CStaticLabel::CStaticLabel() = default;

CStaticLabel::CStaticLabel(const std::string& alias)
    : _label(CTextKeeper::Instance().GetLabel(alias))
{
}

CStaticLabel::CStaticLabel(float x, float y, const std::string& alias)
    : _label(CTextKeeper::Instance().GetLabel(alias)), _origin_x(x), _origin_y(y)
{
}

// The render object base is built afresh, not copied, so the copy starts outside any renderer
// until CopyFields decides.
CStaticLabel::CStaticLabel(const CStaticLabel& other)
    : ARenderObject(), siv::object_chain<CStaticLabel>(other)
{
    CopyFields(other);
}

CStaticLabel& CStaticLabel::operator=(const CStaticLabel& other)
{
    if (this != &other) {
        // The old renderer is left first, because CopyFields may join the other label's renderer.
        DetachRenderer();
        CopyFields(other);
    }
    return *this;
}

CStaticLabel::~CStaticLabel()
{
    DetachRenderer();
}

void CStaticLabel::CopyFields(const CStaticLabel& other)
{
    _label = other._label;
    _style_from_label = other._style_from_label;
    _param1 = other._param1;
    _param2 = other._param2;
    _text = other._text;
    _origin_x = other._origin_x;
    _origin_y = other._origin_y;
    _bbox = other._bbox;
    _centred = other._centred;
    _rotation = other._rotation;
    _translation = other._translation;
    _inv_tex_height = other._inv_tex_height;
    _inv_tex_width = other._inv_tex_width;
    _pivot_x = other._pivot_x;
    _pivot_y = other._pivot_y;
    _angle = other._angle;
    _flags = other._flags;
    _quads = other._quads;
    _quad_count = other._quad_count;
    _vertices = other._vertices;
    _visible = other._visible;
    // -1 matches no valid font id, so BindFont runs at the next draw unless a shared renderer's
    // binding is taken over below.
    _bound_font = -1;
    // A renderer lists its members: sharing one means joining it. An own renderer is not shared;
    // the copy binds its font texture at its first draw.
    if (other._renderer && !other._owns_renderer) {
        SetRenderer(other._renderer);
        _bound_font = other._bound_font;
    }
}

void CStaticLabel::Changed(uint32_t flags, bool recount)
{
    // Flags add up until a rebuild or vertex pass clears them; recount tells the renderer the quad
    // count may change, which colour and position changes cannot do.
    _flags |= flags;
    MarkRenderer(recount ? (rdRefill | rdRecount) : rdRefill);
}

void CStaticLabel::SetLabel(const TextLabel& label)
{
    // A new alias replaces the whole label, clears both params and marks everything; the same
    // alias only restores the label's style after SetColor changed it, and otherwise does nothing.
    if (label.alias != _label.alias) {
        _label = label;
        _style_from_label = true;
        _param1 = CParamValue();
        _param2 = CParamValue();
        Changed(lfText | lfLayout | lfFont | lfLabel, true);
    } else if (!_style_from_label) {
        _label.style = label.style;
        _style_from_label = true;
        Changed(lfLayout, true);
    }
}

void CStaticLabel::SetLabel(const std::string& alias)
{
    SetLabel(CTextKeeper::Instance().GetLabel(alias));
}

void CStaticLabel::SetParam(int value)
{
    const int kind = _param1.GetKind();
    // A param of the same kind is compared by value; a param of another kind is kept when the new
    // value is 0; an unset param is always set.
    const bool same = kind == CParamValue::pvInt ? _param1.GetInt() == value
                                                 : (kind != CParamValue::pvNone && value == 0);
    if (same) return;
    _param1 = CParamValue(value);
    Changed(lfText, true);
}

void CStaticLabel::SetParam(const std::string& value)
{
    const int kind = _param1.GetKind();
    // As with the int version: the same string, or an empty one over a param of another kind,
    // changes nothing.
    const bool same = kind == CParamValue::pvString ? _param1.GetText() == value
                                                    : (kind != CParamValue::pvNone && value.empty());
    if (same) return;
    _param1 = CParamValue(value);
    Changed(lfText, true);
}

void CStaticLabel::SetParam(const CParamValue& value)
{
    if (_param1 == value) return;
    _param1 = value;
    Changed(lfText, true);
}

void CStaticLabel::SetParams(const CParamValue& first, const CParamValue& second)
{
    // Repeating the same pair costs no rebuild.
    if (_param1 == first && _param2 == second) return;
    _param1 = first;
    _param2 = second;
    Changed(lfText, true);
}

void CStaticLabel::SetTextStyle(const TextStyle& style)
{
    // Height and spacing move letters, hence a relayout; _style_from_label is left as it was.
    _label.style = style;
    Changed(lfLayout, true);
}

void CStaticLabel::SetColor(uint32_t argb)
{
    if (_label.style.color == argb) return;
    _label.style.color = argb;
    // The style now differs from the label's, so a later SetLabel with the same alias restores it;
    // only vertex colours change.
    _style_from_label = false;
    Changed(lfColors, false);
}

void CStaticLabel::SetAlpha(uint32_t alpha)
{
    // Alpha is clamped to 255 and replaces the top byte. Example: 0x80FF0000 with alpha 64 becomes
    // 0x40FF0000; alpha 300 gives 0xFFFF0000.
    SetColor((_label.style.color & 0xFFFFFF) | (std::min<uint32_t>(alpha, 255) << 24));
}

void CStaticLabel::SetAngle(float degrees)
{
    if (_angle == degrees) return;
    _angle = degrees;
    // The quads stay put; GetVertices applies the new rotation to them.
    _rotation = CMatrix4::RotationZ(degrees * kDegreesToRadians);
    Changed(lfPosition, false);
}

void CStaticLabel::Move(float dx, float dy)
{
    // With a current layout the quads move in place; otherwise only the origin changes and the
    // next Layout uses it.
    if (_quad_count > 0 && !(_flags & (lfText | lfLayout))) {
        // The letters go where a new layout would put them: on the whole pixel nearest the line's start.
        const float step_x = std::round(_origin_x + dx) - std::round(_origin_x);
        // Example: origin x 10.4 moved by 0.3 rounds from 10 to 11, so the letters step 1 pixel
        // while the origin holds 10.7; dy is used unrounded.
        _bbox = _bbox.Offset(step_x, dy);
        for (Quad& q : _quads) q.rect = q.rect.Offset(step_x, dy);
        // The pivot rectangles stay as they are; only the translation that places them follows the
        // moved box.
        _translation = CMatrix4::Translation(_bbox.left - _centred.left, _bbox.top - _centred.top);
        Changed(lfPosition, false);
    }
    _origin_x += dx;
    _origin_y += dy;
}

void CStaticLabel::SetPosition(float x, float y)
{
    Move(x - _origin_x, y - _origin_y);
}

void CStaticLabel::BindFont()
{
    // A label without its own renderer sets the texture every time this runs; an owning one only
    // when the font id changed.
    if (_bound_font != _label.font_id || !_owns_renderer) {
        _bound_font = _label.font_id;
        SetTexture(CTextKeeper::Instance().GetFont(_label.font_id).texture);
    }
    _flags &= ~static_cast<uint32_t>(lfFont);
}

void CStaticLabel::Draw()
{
    // A label in a renderer it does not own does not draw itself.
    if (_renderer && !_owns_renderer) return;
    // With no renderer yet, or a font change pending, the texture is set before drawing.
    if (!_renderer || (_flags & lfFont)) BindFont();
    ARenderObject::Draw();
}

void CStaticLabel::DrawAt(float x, float y, const std::string& alias)
{
    SetLabel(alias);
    SetPosition(x, y);
    SetAngle(0.0f);
    Rebuild();
    Draw();
}

void CStaticLabel::Rebuild()
{
    // Format runs first because it marks the layout, so one call takes new text all the way to
    // placed letters.
    if (_flags & lfText) Format();
    if (_flags & lfLayout) Layout();
}

void CStaticLabel::Format()
{
    // With no params the label text is used verbatim, '%' included; the second param goes only to
    // labels that count two. Every flag but lfFont is then replaced by lfLayout.
    if (_label.param_count <= 0)
        _text = _label.text;
    else
        _text = zf::FormatLabelText(_label.text, _param1, _label.param_count >= 2 ? _param2 : CParamValue());
    // The font flag survives until the texture is bound.
    _flags = lfLayout | (_flags & lfFont);
}

namespace {

// How many columns a letter drawn at another size shows blank beside its ink beyond what its cell's blank
// columns become at that size, on the left and on the right (negative: fewer).
struct Trim {
    float left = 0.0f, right = 0.0f;
};

// Drawn a row shorter or taller than its cell, a letter keeps its shape but for a thin tip or bar at an
// edge of its ink (the top of an 's', the end of a 't''s bar), which the smoothing blends with a blank row
// until it fades: the letter is placed by the ink that stays, as the font's own pixels scaled the way the
// renderer scales them show it. Further from its cell's size the bearings scale with the whole letter;
// measured, placing by the scaled ink there made the gaps of the menu's small lines less even, not more.
Trim TrimAtSize(const FontDesc& font, const GlyphRect& g, float width, float height)
{
    const int w = static_cast<int>(g.right - g.left), h = static_cast<int>(g.bottom - g.top);
    const int dw = static_cast<int>(width), dh = static_cast<int>(height);
    // Only a whole height exactly one pixel off the cell's height is measured; the same height, a
    // larger difference, or a font without an ink measurer gives no trim.
    if (!font.ink || dh == h || std::abs(dh - h) > 1 || height != std::floor(height)) return {};
    const int x = static_cast<int>(g.left), y = static_cast<int>(g.top);
    // The cell drawn at its own size gives the reference; CGlyphInk caches both measurements.
    const CGlyphInk::Columns own = font.ink->Ink(x, y, w, h, w, h);
    const CGlyphInk::Columns drawn = font.ink->Ink(x, y, w, h, dw, dh);
    if (own.Empty() || drawn.Empty()) return {};
    const float scale = width / static_cast<float>(w);
    Trim trim;
    // Each side compares the blank columns at the drawn size with the cell's blank columns scaled.
    // Example: a 10-column cell with ink from column 2, drawn 11 wide, scales to round(2.2) = 2;
    // if the drawing's ink starts at 3, trim.left is 1 and the letter moves one column left.
    trim.left = static_cast<float>(drawn.first) - std::round(static_cast<float>(own.first) * scale);
    trim.right = static_cast<float>(dw - 1 - drawn.last) - std::round(static_cast<float>(w - 1 - own.last) * scale);
    return trim;
}

} // namespace

void CStaticLabel::Layout()
{
    // GetFont throws when no fonts are loaded, so a language must be selected first.
    const FontDesc& font = CTextKeeper::Instance().GetFont(_label.font_id);
    const TextStyle& st = _label.style;
    const float h = st.height;
    const bool shadow = st.shadow;

    float pen_x = _origin_x;
    float line_y = _origin_y;
    _bbox = FRect{_origin_x, _origin_y, _origin_x, _origin_y};
    _quads.clear();
    // One quad per character, two with a shadow; '|' and skipped letters leave room unused.
    _quads.reserve(_text.size() * (shadow ? 2 : 1));
    size_t line_start = 0;

    // The loop runs one past the text so the last line is closed like each '|'-ended one.
    for (size_t i = 0; i <= _text.size(); ++i) {
        if (i == _text.size() || _text[i] == '|') {
            float dx = 0.0f, dy = 0.0f;
            // Alignment is applied per line once its width is known: right-aligned lines end at
            // the origin; centred ones are centred on it and also lifted by half the height.
            if (_label.align == TextLabel::alRight) {
                dx = -(pen_x - _origin_x);
            } else if (_label.align == TextLabel::alCenter) {
                dx = -std::floor((pen_x - _origin_x) / 2.0f);
                dy = -h / 2.0f;
            }
            // The line starts on a whole pixel, so that every letter does.
            dx += std::round(_origin_x + dx) - (_origin_x + dx);
            // The line's quads, shadows included, were placed from the origin and now move by the
            // alignment offset.
            for (size_t q = line_start; q < _quads.size(); ++q) _quads[q].rect = _quads[q].rect.Offset(dx, dy);
            _bbox.left = std::min(_bbox.left, _origin_x + dx);
            _bbox.top = std::min(_bbox.top, _origin_y + dy);
            _bbox.right = std::max(_bbox.right, pen_x + dx);
            // The box grows line by line, spanning the widest line and all line heights.
            _bbox.bottom = std::max(_bbox.bottom, line_y + h + dy);
            pen_x = _origin_x;
            line_y += h * kLineAdvance;
            line_start = _quads.size();
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(_text[i]);
        // Spacing goes only between letters, never before a line's first; shadow quads raise the
        // count but only the first letter matters.
        if (_quads.size() > line_start) pen_x += static_cast<float>(st.spacing);
        const GlyphRect& g = font.Glyph(c);
        const float gh = g.bottom - g.top;
        const float gw = g.right - g.left;
        // Zero-height cells, which include undefined codes when the font has no unknown letter,
        // and negative widths are logged and skipped.
        if (!(gh > 0.0f) || gw < 0.0f) {
            GetLog().Error("Error: label '%s'. Symbol '%c' not found or has invalid texture rect.",
                           _label.alias.c_str(), static_cast<char>(c));
            continue;
        }
        // Letters stand on whole pixels and are whole pixels wide: scaled to another height, each keeps the
        // same blank columns beside its ink as every other letter, so the gaps between letters stay even.
        const float width = std::round(h * gw / gh);
        // Example: a cell 8 wide and 12 tall drawn 18 high is round(12) = 12 wide; the trim then
        // adjusts its place by the measured ink.
        const Trim trim = TrimAtSize(font, g, width, h);
        Quad letter;
        // The quad starts trim.left before the pen so the letter's ink, not its cell, sits at the
        // pen; the pen then continues trim.right short of the quad's right edge.
        letter.rect = FRect{pen_x - trim.left, line_y, pen_x - trim.left + width, line_y + h};
        letter.tex = FRect{g.left, g.top, g.right, g.bottom};
        pen_x = letter.rect.right - trim.right;
        if (shadow) {
            // The shadow goes first, so with shadows on every even quad is a shadow, which
            // GetVertices uses for colours.
            Quad sq = letter;
            sq.rect = sq.rect.Offset(st.shadow_offset_x, st.shadow_offset_y);
            _quads.push_back(sq);
        }
        _quads.push_back(letter);
    }

    _quad_count = static_cast<unsigned>(_quads.size());
    const float w = _bbox.Width();
    const float ht = _bbox.Height();
    // _centred is the box's size centred on the origin and shifted by the pivot; cx and cy carry
    // it back onto the laid-out box. The pivot rectangles are the quads relative to that point, so
    // rotation turns the label about the box's centre offset by the pivot.
    _centred = FRect{-w / 2 - _pivot_x, -ht / 2 - _pivot_y, w / 2 - _pivot_x, ht / 2 - _pivot_y};
    const float cx = _bbox.left - _centred.left;
    const float cy = _bbox.top - _centred.top;
    for (Quad& q : _quads) q.pivot = q.rect.Offset(-cx, -cy);
    _translation = CMatrix4::Translation(cx, cy);
    // After layout only vertices are pending, plus a font bind if one was.
    _flags = lfVertices | (_flags & lfFont);
}

void CStaticLabel::SetTextureSize(float width, float height)
{
    // Sizes under 1 are clamped to 1 so nothing divides by zero; texture coordinates are rebuilt
    // at the next vertex pass.
    _inv_tex_width = 1.0f / std::max(width, 1.0f);
    _inv_tex_height = 1.0f / std::max(height, 1.0f);
    _flags |= lfTexCoords;
}

bool CStaticLabel::UpdateAnimation(bool& still_animated)
{
    // Labels never animate.
    still_animated = false;
    return false;
}

unsigned CStaticLabel::GetQuadCount()
{
    // A pending change is applied first, so the count never belongs to stale text.
    if (_flags & (lfText | lfLayout | lfLabel)) Rebuild();
    return _quad_count;
}

const VERTEX_2DPNT1* CStaticLabel::GetVertices()
{
    // Hidden or empty labels give a null pointer, not an empty array.
    if (!_visible) return nullptr;
    if (_flags & (lfText | lfLayout | lfLabel)) Rebuild();
    if (_quad_count == 0) return nullptr;
    if (_vertices.size() < _quad_count * 4u) {
        _vertices.resize(_quad_count * 4u);
        _flags |= lfVertices;
    }
    const bool shadow = _label.style.shadow;
    if (_flags & lfPosition) {
        // With angle 0, m maps each pivot rectangle back onto its laid-out rect; corners go
        // top-left, top-right, bottom-left, bottom-right, each moved half a pixel up and left.
        const CMatrix4 m = _rotation * _translation;
        for (unsigned i = 0; i < _quad_count; ++i) {
            const FRect& r = _quads[i].pivot;
            const CVector2 corners[4] = {
                m.TransformCoord(r.left, r.top), m.TransformCoord(r.right, r.top),
                m.TransformCoord(r.left, r.bottom), m.TransformCoord(r.right, r.bottom)};
            for (int k = 0; k < 4; ++k) {
                _vertices[i * 4 + k].x = corners[k].x - 0.5f;
                _vertices[i * 4 + k].y = corners[k].y - 0.5f;
            }
        }
    }
    if (_flags & lfTexCoords) {
        for (unsigned i = 0; i < _quad_count; ++i) {
            const FRect& t = _quads[i].tex;
            // The cell's pixel coordinates become fractions of the texture size given to
            // SetTextureSize.
            const float l = t.left * _inv_tex_width, r = t.right * _inv_tex_width;
            const float tp = t.top * _inv_tex_height, b = t.bottom * _inv_tex_height;
            SetQuadTexCoords(&_vertices[i * 4], l, tp, r, b);
        }
    }
    if (_flags & lfColors) {
        for (unsigned i = 0; i < _quad_count; ++i) {
            // Relies on the shadow-before-letter order of Layout.
            const uint32_t color = (shadow && i % 2 == 0) ? _label.style.shadow_color : _label.style.color;
            for (int k = 0; k < 4; ++k) _vertices[i * 4 + k].color = color;
        }
    }
    if (_flags & lfDepth)
        for (unsigned i = 0; i < _quad_count * 4; ++i) _vertices[i].z = 0.0f;
    _flags &= ~static_cast<uint32_t>(lfVertices);
    return _vertices.data();
}

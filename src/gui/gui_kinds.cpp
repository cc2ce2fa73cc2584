/*
 * Loads the look descriptions of menu controls (panels, buttons, check boxes, list boxes, track
 * bars, progress bars) from the controls XML, lazily and once per section. CControlKinds is one
 * shared instance. Each accessor asks Need whether its section is still unread; Open then parses
 * the source (the controls file or, after UseText, text held in memory) and returns the matching
 * nodes, which the accessor turns into kind structs in document order. Forget drops every cached
 * section so the next accessor reads again, and Reset also returns to the file.
 */
#include "gui/gui_kinds.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"

#include <exception>

namespace {

FRect ReadRect(const CXMLNode& node, const char* attribute)
{
    FRect r;
    ParseRect(node.GetAttribute(attribute), r.left, r.top, r.right, r.bottom);
    return r;
}

// A look's piece is never larger than the screen it is shown on.
int WidthOf(const CXMLNode& node) { return GetLayoutPixels(node, "width", 0, 0, kLayoutScreenWidth); }
int HeightOf(const CXMLNode& node) { return GetLayoutPixels(node, "height", 0, 0, kLayoutScreenHeight); }

SkinPart ReadPart(const CXMLNode& parent, const char* path)
{
    SkinPart part;
    const CXMLNode node = parent.SelectSingleNode(path);
    // A missing piece comes back with SkinPart's defaults.
    if (!node.IsValid()) return part;
    part.tex = ReadRect(node, "tex_rect");
    part.width = WidthOf(node);
    part.height = HeightOf(node);
    part.dis_x = node.GetIntAttribute("disX", 0);
    part.dis_y = node.GetIntAttribute("disY", 0);
    return part;
}

TrackBarPart ReadTrackPart(const CXMLNode& parent, const char* name)
{
    TrackBarPart part;
    const CXMLNode node = parent.SelectSingleNode(name);
    if (!node.IsValid()) return part;
    // present records that the element existed; without it, the other fields keep their defaults.
    part.present = true;
    part.width = WidthOf(node);
    part.height = HeightOf(node);
    part.mg_top = node.GetIntAttribute("mg_top", 0);
    part.tex_normal = ReadRect(node, "tex_normal");
    part.tex_hover = ReadRect(node, "tex_hover");
    return part;
}

uint32_t ReadColor(const CXMLNode& node, const char* attribute, uint32_t def)
{
    const std::string text = node.GetAttribute(attribute);
    if (text.empty()) return def;
    // The colour is read as hexadecimal: strtoul accepts an optional leading 0x, stops at the
    // first non-hex character and gives 0 when nothing is read, so FF00FF00 gives 0xFF00FF00.
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

template <class F>
void ForEach(const CXMLNodeList& list, F f)
{
    for (int i = 0; i < list.GetLength(); ++i) f(list.GetItem(i));
}

} // namespace

int ParseOrientation(const std::string& text)
{
    if (text == "VERTICAL") return orVertical;
    if (text == "HORIZONTAL") return orHorizontal;
    GetLog().Warning("Warning: unknown orientation '%s'!", text.c_str());
    // An unknown name is logged and treated as horizontal, so a bad file still yields a usable
    // kind.
    return orHorizontal;
}

int ParseIndicatorType(const std::string& text)
{
    static const char* const names[] = {"LINEAR", "DISCRETE_SINGLE", "DISCRETE_MULTIPLE", "MULTI_IMAGE"};
    // The position in names is the type returned, so this order is the numbering of the indicator
    // types; unknown names fall back to pitLinear.
    for (int i = 0; i < 4; ++i)
        if (text == names[i]) return i;
    GetLog().Warning("Warning: Unknown progressbar indicator type '%s'!", text.c_str());
    return pitLinear;
}

int ParseListItemType(const std::string& text)
{
    if (text == "labels") return litLabels;
    if (text == "values") return litValues;
    GetLog().Warning("Warning: Unknown listbox item type '%s'!", text.c_str());
    return litLabels;
}

SkinDesc ReadSkin(const CXMLNode& node)
{
    SkinDesc skin;
    skin.texture = node.GetAttribute("texture");
    // Each border and corner is read on its own; absent ones stay default.
    skin.top = ReadPart(node, "Borders/Top");
    skin.bottom = ReadPart(node, "Borders/Bottom");
    skin.right = ReadPart(node, "Borders/Right");
    skin.left = ReadPart(node, "Borders/Left");
    skin.top_left = ReadPart(node, "Corners/TopLeft");
    skin.top_right = ReadPart(node, "Corners/TopRight");
    skin.bottom_left = ReadPart(node, "Corners/BottomLeft");
    skin.bottom_right = ReadPart(node, "Corners/BottomRight");
    const CXMLNode glass = node.SelectSingleNode("Glass");
    // Without a Glass child, the glass rectangle, margins and tiling keep SkinDesc's defaults.
    if (glass.IsValid()) {
        skin.glass = ReadRect(glass, "tex_rect");
        skin.mg_left = glass.GetIntAttribute("mg_left", 0);
        skin.mg_right = glass.GetIntAttribute("mg_right", 0);
        skin.mg_top = glass.GetIntAttribute("mg_top", 0);
        skin.mg_bottom = glass.GetIntAttribute("mg_bottom", 0);
        skin.glass_tiled = glass.GetBoolAttribute("tiled", false);
    }
    return skin;
}

CControlKinds& CControlKinds::Instance()
{
    // A function-local static, built on first use and shared by every caller.
    static CControlKinds kinds;
    return kinds;
}

void CControlKinds::Forget()
{
    // Clearing the flags makes each accessor read its section again on its next call; _opens, the
    // count of reads, restarts at 0.
    for (bool& l : _loaded) l = false;
    _panel_kinds_s.clear();
    _button_kinds.clear();
    _checkbox_kinds.clear();
    _listbox_kinds.clear();
    _trackbar_kinds.clear();
    _progress_kinds.clear();
    _opens = 0;
}

void CControlKinds::UseText(const std::string& xml)
{
    Forget();
    // Held as a shared string; every later Open parses this text instead of the controls file
    // until Reset.
    _text = std::make_shared<std::string>(xml);
}

void CControlKinds::Reset()
{
    Forget();
    // With no text held, Open goes back to the controls file.
    _text.reset();
}

bool CControlKinds::Need(int section)
{
    // The flag is set before the caller reads, so a section whose read fails stays empty instead
    // of being read again on every call.
    if (_loaded[section]) return false;
    _loaded[section] = true;
    return true;
}

std::vector<CXMLNode> CControlKinds::Open(const char* xpath)
{
    std::vector<CXMLNode> nodes;
    // Every call parses the whole source anew, so each section read costs one parse.
    ++_opens;
    try {
        CXMLFile file;
        // The in-memory text is copied into a byte vector for LoadXml.
        if (_text) file.LoadXml(std::vector<uint8_t>(_text->begin(), _text->end()));
        else file = CXMLFile(kControlsFile);
        ForEach(file.SelectNodes(xpath), [&](const CXMLNode& n) { nodes.push_back(n); });
    } catch (const std::exception& e) {
        // The XML layer has logged why; the section stays empty.
        GetLog().Error("Error: control kinds '%s' not read (%s).", xpath, e.what());
    }
    return nodes;
}

const std::vector<PanelKind>& CControlKinds::Panels()
{
    if (Need(skPanels)) {
        for (const CXMLNode& n : Open("//Controls/Panels/Panel"))
            _panel_kinds_s.push_back(PanelKind{ReadSkin(n), n.GetAttribute("activate_sample")});
        // An empty section is reported, but the empty list is still cached and returned.
        VERIFY_SOFT(!_panel_kinds_s.empty());
    }
    return _panel_kinds_s;
}

const std::vector<ButtonKind>& CControlKinds::Buttons()
{
    if (Need(skButtons)) {
        for (const CXMLNode& n : Open("//Controls/Buttons/Button"))
            _button_kinds.push_back(ButtonKind{ReadSkin(n), n.GetIntAttribute("hover_ani_steps", 20)});
        VERIFY_SOFT(!_button_kinds.empty());
    }
    return _button_kinds;
}

const std::vector<CheckBoxKind>& CControlKinds::CheckBoxes()
{
    if (Need(skCheckBoxes)) {
        for (const CXMLNode& n : Open("//Controls/CheckBoxes/CheckBox")) {
            CheckBoxKind kind;
            ReadGraphics(n.SelectSingleNode("Box"), kind.box);
            ReadGraphics(n.SelectSingleNode("Check"), kind.check);
            _checkbox_kinds.push_back(kind);
        }
        VERIFY_SOFT(!_checkbox_kinds.empty());
    }
    return _checkbox_kinds;
}

const std::vector<ListBoxKind>& CControlKinds::ListBoxes()
{
    if (Need(skListBoxes)) {
        for (const CXMLNode& n : Open("//Controls/ListBoxes/ListBox")) {
            ListBoxKind kind;
            // A missing item_type means labels, and ParseListItemType also turns any unknown name
            // into labels.
            kind.item_type = ParseListItemType(n.GetAttribute("item_type", "labels"));
            kind.item_printer = n.GetAttribute("value_printer");
            kind.item_dis_x = n.GetIntAttribute("item_dis_x", 0);
            kind.item_dis_y = n.GetIntAttribute("item_dis_y", 0);
            const CXMLNode bar = n.SelectSingleNode("ScrollBar");
            // The ScrollBar and Selector fields are read from the node whether or not it exists;
            // has_scroll_bar and has_selector say whether they apply.
            kind.has_scroll_bar = bar.IsValid();
            kind.scroll_left = bar.GetIntAttribute("left", 0);
            kind.scroll_top = bar.GetIntAttribute("top", 0);
            kind.scroll_width = WidthOf(bar);
            kind.scroll_height = HeightOf(bar);
            kind.scroll_kind = bar.GetIntAttribute("kind", 0);
            const CXMLNode selector = n.SelectSingleNode("Selector");
            kind.has_selector = selector.IsValid();
            kind.selector_texture = selector.GetAttribute("texture");
            _listbox_kinds.push_back(kind);
        }
        VERIFY_SOFT(!_listbox_kinds.empty());
    }
    return _listbox_kinds;
}

const std::vector<TrackBarKind>& CControlKinds::TrackBars()
{
    if (Need(skTrackBars)) {
        for (const CXMLNode& n : Open("//Controls/TrackBars/TrackBar")) {
            TrackBarKind kind;
            kind.orientation = ParseOrientation(n.GetAttribute("orientation", "HORIZONTAL"));
            kind.texture = n.GetAttribute("texture");
            kind.left_button = ReadTrackPart(n, "LeftButton");
            kind.right_button = ReadTrackPart(n, "RightButton");
            kind.thumb = ReadTrackPart(n, "Thumb");
            const CXMLNode thumb = n.SelectSingleNode("Thumb");
            // The thumb margins are read separately because ReadTrackPart only knows the fields
            // shared by all three parts.
            kind.thumb_mg_left = thumb.GetIntAttribute("mg_left", 0);
            kind.thumb_mg_right = thumb.GetIntAttribute("mg_right", 0);
            const CXMLNode back = n.SelectSingleNode("Back");
            kind.has_back = back.IsValid();
            kind.back_tex = ReadRect(back, "tex_rect");
            kind.back_width = WidthOf(back);
            kind.back_height = HeightOf(back);
            kind.back_mg_left = back.GetIntAttribute("mg_left", 0);
            kind.back_mg_right = back.GetIntAttribute("mg_right", 0);
            kind.back_mg_top = back.GetIntAttribute("mg_top", 0);
            _trackbar_kinds.push_back(kind);
        }
        VERIFY_SOFT(!_trackbar_kinds.empty());
    }
    return _trackbar_kinds;
}

const std::vector<ProgressBarKind>& CControlKinds::ProgressBars()
{
    if (Need(skProgressBars)) {
        for (const CXMLNode& n : Open("//Controls/ProgressBars/ProgressBar")) {
            ProgressBarKind kind;
            kind.skin = ReadSkin(n);
            kind.orientation = ParseOrientation(n.GetAttribute("orientation", "HORIZONTAL"));
            const CXMLNode ind = n.SelectSingleNode("Indicator");
            // A missing type attribute means LINEAR.
            kind.indicator = ParseIndicatorType(ind.GetAttribute("type", "LINEAR"));
            // Discrete pieces keep document order, each with its own offset and graphics.
            ForEach(ind.SelectNodes("Discrete"), [&](const CXMLNode& d) {
                ProgressDiscrete piece;
                piece.dis_x = d.GetFloatAttribute("dis_x", 0.0f);
                piece.dis_y = d.GetFloatAttribute("dis_y", 0.0f);
                ReadGraphics(d, piece.graphics);
                kind.discretes.push_back(piece);
            });
            ForEach(ind.SelectNodes("ColorMap/Stage"), [&](const CXMLNode& s) {
                // Stages are keyed by their percentage; a stage without a color attribute gets
                // 0xFFFFFFFF.
                kind.color_map[s.GetIntAttribute("percentage", 0)] = ReadColor(s, "color", 0xFFFFFFFF);
            });
            const CXMLNode top = ind.SelectSingleNode("TopBar");
            // Without a TopBar, has_top_bar is not set and the size map gets no stages.
            if (top.IsValid()) {
                kind.has_top_bar = true;
                kind.top_offset_x = top.GetFloatAttribute("offset_x", 0.0f);
                kind.top_offset_y = top.GetFloatAttribute("offset_y", 0.0f);
                ReadGraphics(top, kind.top_bar);
                ForEach(top.SelectNodes("SizeMap/Stage"), [&](const CXMLNode& s) {
                    kind.size_map[s.GetIntAttribute("percentage", 0)] =
                        {s.GetFloatAttribute("width", 0.0f), s.GetFloatAttribute("height", 0.0f)};
                });
            }
            _progress_kinds.push_back(kind);
        }
    }
    return _progress_kinds;
}

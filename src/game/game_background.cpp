// The layered background.
#include "game/game_background.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_xml.h"
#include "engine/core/engine_core.h"
#include "engine/particles/engine_pyro2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

namespace {
// Tile base file that the one-argument CComplexBackground::Create reads again on every call.
const char* const kTileBaseFile = "Settings\\TileBase.xml";
// Depth gap between tiles of one layer: AddTile gives the n-th tile n times this value, so the
// fourth tile added sits at depth 0.00003.
constexpr float kDepthStep = 0.00001f;

// Without an engine core the screen is taken as 800 by 600, so descriptions and visibility tests
// still have a size to work with.
int ScreenWidth() { return g_EngineCore ? g_EngineCore->GetScreenWidth() : 800; }
int ScreenHeight() { return g_EngineCore ? g_EngineCore->GetScreenHeight() : 600; }

// Maps any angle into 0 up to but not including 360. fmod keeps the sign, so -90 gives -90 and
// then 270. The last test catches a tiny negative value that becomes exactly 360 after the
// addition.
float NormalizeAngle(float degrees)
{
    float a = std::fmod(degrees, 360.0f);
    if (a < 0.0f) a += 360.0f;
    if (a >= 360.0f) a = 0.0f;
    return a;
}

// Any other text, including an empty or misspelled one, gives stHorizontalRight.
int ParseScrollType(const std::string& text)
{
    if (text == "VERTICAL_UP") return stVerticalUp;
    if (text == "VERTICAL_DOWN") return stVerticalDown;
    if (text == "HORIZONTAL_LEFT") return stHorizontalLeft;
    return stHorizontalRight;
}

// ARGB hexadecimal digits, with or without a "0x" prefix. False for anything else.
bool ParseColor(std::string text, uint32_t& color)
{
    // The prefix is stripped only when something follows it. "0x" alone stays whole, and strtoul
    // then stops at the 'x' and the text is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = text.substr(2);
    // Eight hex digits at most, so the value fits in 32 bits; empty text is refused.
    if (text.empty() || text.size() > 8) return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    // The whole text must be read as digits: "FF00GG" stops at the first 'G' and is refused.
    if (end == nullptr || *end != '\0') return false;
    color = uint32_t(value);
    return true;
}

// Clamps before truncating, so 300 gives 255, -5 gives 0 and 127.9 gives 127.
uint32_t AlphaByte(float alpha)
{
    return uint32_t(std::clamp(alpha, 0.0f, 255.0f));
}

// A pulsing tile's alpha is shown to the nearest step of this many of 255 (opaque stays opaque):
// a step changes a pixel by a level or two, which no eye tells from a smooth pulse, and the screen
// under the tile is drawn again on one frame of that many instead of on every frame.
constexpr uint32_t kPulseStep = 4;

// Rounds to the nearest multiple of kPulseStep. 130 gives (130 + 2) / 4 * 4 = 132. 254 gives 256,
// which is clamped to 255, so values close to opaque show fully opaque.
uint32_t PulseByte(float alpha)
{
    return std::min((AlphaByte(alpha) + kPulseStep / 2) / kPulseStep * kPulseStep, 255u);
}
} // namespace

// Sizes default to the screen's. The start offsets are clamped so the view never passes the
// picture's far edge. Example: width 1600 on an 800 screen with start_x 1000 gives start_x 800,
// and the picture runs from -800 to 800 on screen.
bool LoadBackgroundDesc(const CXMLNode& node, BackgroundDesc& desc)
{
    const int screen_w = ScreenWidth();
    const int screen_h = ScreenHeight();
    // Resets the output so that layers from an earlier description never remain.
    desc = BackgroundDesc{};
    desc.width = node.GetIntAttribute("width", screen_w);
    desc.height = node.GetIntAttribute("height", screen_h);
    desc.start_x = std::clamp(node.GetIntAttribute("start_x", 0), 0, std::max(0, desc.width - screen_w));
    desc.start_y = std::clamp(node.GetIntAttribute("start_y", 0), 0, std::max(0, desc.height - screen_h));
    // The picture rectangle is kept in screen coordinates: the picture point (start_x, start_y)
    // lands on the screen's top-left corner.
    desc.picture = FRect{float(-desc.start_x), float(-desc.start_y), float(desc.width - desc.start_x),
                         float(desc.height - desc.start_y)};

    const CXMLNodeList layers = node.SelectNodes("Layer");
    for (int i = 0; i < layers.GetLength(); ++i) {
        const CXMLNode ln = layers.GetItem(i);
        BackgroundLayerDesc layer;
        // A negative speed becomes 0, and the layer then treats it as static.
        layer.speed = std::max(0.0f, ln.GetFloatAttribute("speed", 0.0f));
        // Not checked here; CBackgroundLayer raises anything below 1 to 1.
        layer.speed_cycle = ln.GetIntAttribute("speed_cycle", 1);
        layer.is_static = ln.GetBoolAttribute("is_static", false);
        layer.scroll_type = ParseScrollType(ln.GetAttribute("scroll_type", "HORIZONTAL_RIGHT"));

        const CXMLNodeList tiles = ln.SelectNodes("Tile");
        for (int j = 0; j < tiles.GetLength(); ++j) {
            const CXMLNode tn = tiles.GetItem(j);
            BackgroundTileDesc t;
            t.group_id = tn.GetIntAttribute("group_id", 0);
            t.id = tn.GetIntAttribute("id", 0);
            // Tile positions are shifted by the start offsets into the same screen coordinates as
            // the picture.
            t.x = tn.GetIntAttribute("pos_x", 0) - desc.start_x;
            t.y = tn.GetIntAttribute("pos_y", 0) - desc.start_y;
            t.activates_at = tn.GetIntAttribute("activates_at", 0);
            t.cycles = tn.GetIntAttribute("cycles", 9999);
            t.use_twin = tn.GetBoolAttribute("use_twin", false);
            // kBgDefault as the angle means the tile base object's own angle is used.
            t.angle = tn.GetFloatAttribute("angle", float(kBgDefault));
            t.rotate_speed = float(tn.GetIntAttribute("rotate_speed", 0));
            // Read as floats and truncated; kBgDefault keeps the graphic's own size.
            t.width = int(tn.GetFloatAttribute("width", float(kBgDefault)));
            t.height = int(tn.GetFloatAttribute("height", float(kBgDefault)));
            t.flip_x = tn.GetBoolAttribute("flip_x", false);
            t.flip_y = tn.GetBoolAttribute("flip_y", false);
            // A colour that does not parse is logged, and has_color stays false, so the tile gets
            // no colour at all.
            const std::string color = tn.GetAttribute("color", "");
            if (!color.empty()) {
                uint32_t value = 0;
                if (ParseColor(color, value)) {
                    // Stored as int bit for bit; Create turns it back into uint32_t.
                    t.color = int(value);
                    t.has_color = true;
                } else {
                    GetLog().Error("ERROR: Background Tile color '%s' is not a hexadecimal ARGB colour!",
                                   color.c_str());
                }
            }
            // Alpha bounds and speed are read as whole numbers. A speed of 0 means the tile does
            // not pulse.
            t.alpha_min = float(tn.GetIntAttribute("alpha_min", 255));
            t.alpha_max = float(tn.GetIntAttribute("alpha_max", 255));
            t.alpha_speed = float(tn.GetIntAttribute("alpha_speed", 0));
            layer.tiles.push_back(t);
        }
        desc.layers.push_back(std::move(layer));
    }
    // Always true: missing or malformed attributes fall back to their defaults.
    return true;
}

// The group index and object index give the group_id and id that CComplexBackground::Create looks
// tiles up by. An object with a non-empty emitter name becomes an emitter tile.
TileBase LoadTileBase(const std::string& file)
{
    TileBase base;
    // base lives outside the try, so groups pushed before an exception are kept.
    try {
        CXMLFile xml(file);
        const CXMLNodeList groups = xml.SelectNodes("//TileBase/Group");
        for (int i = 0; i < groups.GetLength(); ++i) {
            const CXMLNodeList objects = groups.GetItem(i).SelectNodes("Object");
            std::vector<TileBaseObject> group;
            for (int j = 0; j < objects.GetLength(); ++j) {
                const CXMLNode on = objects.GetItem(j);
                TileBaseObject object;
                ReadGraphics(on, object.graphics);
                object.angle = on.GetFloatAttribute("angle", 0.0f);
                object.emitter = on.GetAttribute("emitter", "");
                group.push_back(std::move(object));
            }
            base.push_back(std::move(group));
        }
    } catch (const std::exception&) {
        // The XML layer has logged what is wrong with the file; the background has no tiles.
    }
    return base;
}

// ---------------------------------------------------------------------------------------------

CBackgroundTile::CBackgroundTile(const BackgroundTileDesc& desc, const TileBaseObject& object,
                                 CBackgroundLayer& layer)
    : _layer(layer), _desc(desc), _graphics(object.graphics), _emitter_name(object.emitter)
{
    // The description's sizes override the base graphic's size unless they are kBgDefault.
    if (desc.width != kBgDefault) _graphics.width = desc.width;
    if (desc.height != kBgDefault) _graphics.height = desc.height;
    // The graphic's own angle is zeroed; the tile applies _angle through SetAngle in Create and
    // Update instead.
    _graphics.angle = 0;
    _width = _graphics.width;
    _height = _graphics.height;
    // The description's angle wins unless it is kBgDefault.
    _angle = NormalizeAngle(desc.angle != float(kBgDefault) ? desc.angle : object.angle);
    _rotate_speed = desc.rotate_speed;
    // A pulse starts at alpha_max and falls first, because the speed is made negative.
    _alpha = desc.alpha_max;
    _alpha_speed = -std::fabs(desc.alpha_speed);
    // Counts the wraps still allowed after the current pass: cycles 3 gives 2 wraps before the
    // tile finishes, and 0 or less gives none.
    _cycles_left = desc.cycles > 0 ? desc.cycles - 1 : 0;
    _x = float(desc.x);
    _y = float(desc.y);

    // On a moving layer, a non-zero activates_at places the tile just outside the picture on the
    // side it enters from, replacing its described position along the scroll axis. A positive
    // value delays creation through the countdown. A negative value moves the tile on by
    // -activates_at times the layer speed.
    if (layer.IsMoving() && desc.activates_at != 0) {
        const FRect& pic = layer.GetPicture();
        // EntrySize reads _angle and _width, so it must be called after they are set above.
        const float size = float(EntrySize());
        switch (layer.GetScrollType()) {
        case stVerticalUp: _y = pic.bottom; break;
        case stVerticalDown: _y = pic.top - size; break;
        case stHorizontalLeft: _x = pic.right; break;
        default: _x = pic.left - size; break;
        }
        if (desc.activates_at < 0) {
            const float advance = float(-desc.activates_at) * layer.GetSpeed();
            // Relies on the enum order: the two vertical kinds are 0 and 1.
            const bool vertical = layer.GetScrollType() <= stVerticalDown;
            // One span plus the tile size plus one pixel. Example: a left scroll with the picture
            // at 0..800, size 100 and advance 1000. The tile starts at 800 and moves to -200.
            // Since -200 + 100 < 0, it is moved to 701, back inside the picture.
            const float wrap = (vertical ? pic.Height() : pic.Width()) + size + 1.0f;
            switch (layer.GetScrollType()) {
            case stVerticalUp:
                _y -= advance;
                while (_y + size < pic.top) _y += wrap;
                break;
            case stVerticalDown:
                _y += advance;
                while (_y >= pic.bottom) _y -= wrap;
                break;
            case stHorizontalLeft:
                _x -= advance;
                while (_x + size < pic.left) _x += wrap;
                break;
            default:
                _x += advance;
                while (_x >= pic.right) _x -= wrap;
                break;
            }
        }
        _countdown.Start(desc.activates_at);
    }
    // When the countdown is already done, the sprite or emitter is made now; otherwise Update
    // makes it once the countdown ends.
    if (_countdown.Done()) Create();
}

CBackgroundTile::~CBackgroundTile()
{
    // Gives the renderers back to the layer's keeper before the sprites are destroyed.
    Release();
}

// Extent used to place a delayed tile just outside the picture. A tile that is or may be turned
// uses its larger side; any other tile uses its length along the scroll axis.
int CBackgroundTile::EntrySize() const
{
    const bool turns = _desc.angle != float(kBgDefault) || _rotate_speed != 0.0f || _angle != 0.0f;
    if (turns) return std::max(_width, _height);
    return _layer.GetScrollType() <= stVerticalDown ? _height : _width;
}

void CBackgroundTile::Create()
{
    _created = true;
    // Set first, so Update stops ticking the countdown for emitter tiles too.
    if (IsEmitter()) {
        _pyro = std::make_unique<CPyro2>();
        _emitter_id = _pyro->AddEmitter(_emitter_name, _x, _y);
        return;
    }
    _sprite = std::make_unique<CSprite>(_x, _y, _graphics, _layer.GetKeeper());
    VERIFY(_sprite->GetRenderer() != nullptr);
    _sprite->SetFlip(_desc.flip_x, _desc.flip_y);
    if (_angle != 0.0f) _sprite->SetAngle(_angle);
    if (_desc.has_color) _sprite->SetColor(uint32_t(_desc.color));
    // A pulsing tile starts at its rounded pulse alpha. A tile that does not pulse gets a fixed
    // alpha only when alpha_max is below opaque.
    if (_desc.alpha_speed != 0.0f)
        _sprite->SetAlpha(PulseByte(_alpha));
    else if (_desc.alpha_max < 255.0f)
        _sprite->SetAlpha(AlphaByte(_alpha));
    _sprite->SetDepth(_z);
    // A twin is made only for a sprite tile that scrolls and wraps at least once; emitter tiles
    // never get one.
    if (_layer.IsMoving() && _desc.cycles > 1 && _desc.use_twin) {
        _twin = std::make_unique<CSprite>(_x, _y, _graphics, _layer.GetKeeper());
        _twin->SetFlip(_desc.flip_x, _desc.flip_y);
        if (_angle != 0.0f) _twin->SetAngle(_angle);
        // The twin copies the colour the sprite now has, so both halves match.
        _twin->SetColor(_sprite->GetColor());
        _twin->SetDepth(_z);
        PlaceTwin();
    }
    // New sprites are shown or hidden by their screen position at once.
    ShowIfOnScreen();
}

// Each renderer goes back to the shared keeper and is detached before its sprite is destroyed.
// Slots already emptied are skipped, so a later call, such as the destructor's after a finish,
// touches nothing.
void CBackgroundTile::Release()
{
    for (auto* sprite : {&_sprite, &_twin}) {
        if (*sprite) {
            if ((*sprite)->GetRenderer()) _layer.GetKeeper().ReleaseRenderer((*sprite)->GetRenderer());
            (*sprite)->DetachRenderer();
            sprite->reset();
        }
    }
    if (_pyro) {
        _pyro->Clear();
        _pyro.reset();
    }
}

// Puts the twin one picture span behind the sprite, against the direction of motion. Example: a
// left scroll with the sprite at x 100 and a picture 800 wide puts the twin at 900.
void CBackgroundTile::PlaceTwin()
{
    if (!_twin) return;
    const FRect& pic = _layer.GetPicture();
    float x = _x, y = _y;
    switch (_layer.GetScrollType()) {
    case stVerticalUp: y += pic.Height(); break;
    case stVerticalDown: y -= pic.Height(); break;
    case stHorizontalLeft: x += pic.Width(); break;
    default: x -= pic.Width(); break;
    }
    _twin->SetPosition(x, y);
}

void CBackgroundTile::SetDepth(float z)
{
    // Kept in _z so that a tile created later by its countdown still gets its depth in Create.
    _z = z;
    if (_sprite) _sprite->SetDepth(z);
    if (_twin) _twin->SetDepth(z);
}

// Used both for scroll steps and for view scrolling. Visibility is tested again after every move.
void CBackgroundTile::Move(float dx, float dy)
{
    _x += dx;
    _y += dy;
    if (_sprite) _sprite->Move(dx, dy);
    if (_twin) _twin->Move(dx, dy);
    if (_pyro) _pyro->MoveEmitter(_emitter_id, dx, dy);
    ShowIfOnScreen();
}

void CBackgroundTile::ShowIfOnScreen()
{
    for (CSprite* sprite : {_sprite.get(), _twin.get()}) {
        if (!sprite) continue;
        const FRect& r = sprite->GetRect();
        // A turned picture may reach out of its box by up to its larger side.
        const float reach = _angle != 0.0f || _rotate_speed != 0.0f ? std::max(r.Width(), r.Height()) : 0.0f;
        // A sprite is visible when its (widened) rectangle touches the screen anywhere; touching
        // an edge counts.
        sprite->SetVisible(r.right + reach >= 0.0f && r.left - reach <= float(ScreenWidth()) &&
                           r.bottom + reach >= 0.0f && r.top - reach <= float(ScreenHeight()));
    }
}

// A tile has left once it lies wholly past the picture edge it moves toward, for example its
// bottom above pic.top on an up scroll. The test uses the tile's _width and _height, not the
// sprite rectangle.
bool CBackgroundTile::HasLeftPicture()
{
    const FRect& pic = _layer.GetPicture();
    float x = _x, y = _y;
    if (IsEmitter()) {
        VERIFY(_pyro != nullptr);
        // Both coordinates of the emitter are read; a lost emitter is judged by the tile's place.
        if (!_pyro->GetEmitterPosition(_emitter_id, x, y)) {
            ::zf::ReportFailedCheck("_pyro->GetEmitterPosition(_emitter_id, x, y)", __FILE__, __LINE__);
            // On failure, the tile's own position stands in for the emitter's.
            x = _x;
            y = _y;
        }
    }
    switch (_layer.GetScrollType()) {
    case stVerticalUp: return y + float(_height) < pic.top;
    case stVerticalDown: return y >= pic.bottom;
    case stHorizontalLeft: return x + float(_width) < pic.left;
    default: return x >= pic.right;
    }
}

void CBackgroundTile::Step()
{
    // The tile moves only once every speed_cycle calls: with speed_cycle 3 and speed 2, it moves 2
    // pixels on every third Update.
    if (++_step < _layer.GetSpeedCycle()) return;
    _step = 0;
    if (!IsEmitter()) VERIFY(_sprite != nullptr);
    const float speed = _layer.GetSpeed();
    switch (_layer.GetScrollType()) {
    case stVerticalUp: Move(0.0f, -speed); break;
    case stVerticalDown: Move(0.0f, speed); break;
    case stHorizontalLeft: Move(-speed, 0.0f); break;
    default: Move(speed, 0.0f); break;
    }
    // Keeps the twin exactly one span behind the sprite after the move.
    PlaceTwin();
    if (!HasLeftPicture()) return;

    // After the last pass the tile finishes and frees its sprite, twin or emitter; Update and
    // DrawParticles then do nothing.
    if (_cycles_left <= 0) {
        _finished = true;
        Release();
        return;
    }
    --_cycles_left;
    if (_twin) {
        // The twin, one span behind, now covers the picture and leads; the sprite that left goes
        // one span behind it, so the pair never leaves a gap.
        std::swap(_sprite, _twin);
        // The tile's position follows the new leading sprite.
        _x = _sprite->GetX();
        _y = _sprite->GetY();
        PlaceTwin();
        return;
    }
    // Without a twin, the tile jumps back two spans against its motion. Example: a left scroll
    // over a picture 800 wide sends a tile that left at x -101 to x 1499.
    const FRect& pic = _layer.GetPicture();
    switch (_layer.GetScrollType()) {
    case stVerticalUp: Move(0.0f, 2.0f * pic.Height()); break;
    case stVerticalDown: Move(0.0f, -2.0f * pic.Height()); break;
    case stHorizontalLeft: Move(2.0f * pic.Width(), 0.0f); break;
    default: Move(-2.0f * pic.Width(), 0.0f); break;
    }
}

// Order each frame: count down until created, then step when the layer moves, then turn and pulse
// the sprite.
void CBackgroundTile::Update()
{
    if (_finished) return;
    if (!_created) {
        _countdown.Tick();
        if (_countdown.Done()) Create();
        return;
    }
    if (IsEmitter()) VERIFY(_pyro != nullptr);
    if (_layer.IsMoving()) {
        Step();
        if (_finished) return;
    }
    // Emitter tiles have no sprite, so turning and pulsing apply to sprite tiles only.
    if (!_sprite) return;
    if (_rotate_speed != 0.0f) {
        // The current angle is shown before the next is computed, so the first frame shows the
        // start angle.
        _sprite->SetAngle(_angle);
        if (_twin) _twin->SetAngle(_angle);
        _angle = NormalizeAngle(_angle + _rotate_speed);
    }
    if (_alpha_speed != 0.0f) {
        _sprite->SetAlpha(PulseByte(_alpha));
        if (_twin) _twin->SetAlpha(PulseByte(_alpha));
        _alpha += _alpha_speed;
        // The direction flips only after alpha passes a bound, so it overshoots by up to one step.
        // Example: bounds 100..255 and speed 10 run 255, 245, ... 105, 95, then turn; 95 shows as
        // 96, and 265 shows as 255.
        if (_alpha < _desc.alpha_min || _alpha > _desc.alpha_max) _alpha_speed = -_alpha_speed;
    }
}

void CBackgroundTile::DrawParticles()
{
    // Particles are drawn only between creation and finish.
    if (_created && !_finished && _pyro) _pyro->RenderEmitter(_emitter_id);
}

// ---------------------------------------------------------------------------------------------

CBackgroundLayer::CBackgroundLayer(const BackgroundLayerDesc& desc, const FRect& picture, CRenderKeeper& keeper)
    : _speed(std::max(0.0f, desc.speed)),
      _speed_cycle(std::max(1, desc.speed_cycle)),
      _static(desc.is_static || desc.speed <= 0.0f),
      _scroll_type(desc.scroll_type),
      _picture(picture),
      _keeper(keeper)
{
}

CBackgroundLayer::~CBackgroundLayer()
{
    // Each tile is destroyed here and gives its renderers back to the keeper.
    _tiles.clear();
}

void CBackgroundLayer::AddTile(std::unique_ptr<CBackgroundTile> tile)
{
    // Depth follows the order tiles are added: the first tile added gets 0.
    tile->SetDepth(kDepthStep * float(_tiles.size()));
    _tiles.push_back(std::move(tile));
}

void CBackgroundLayer::Update()
{
    for (auto& tile : _tiles) tile->Update();
}

void CBackgroundLayer::DrawParticles()
{
    for (auto& tile : _tiles) tile->DrawParticles();
}

void CBackgroundLayer::Move(float dx, float dy)
{
    // The picture moves with the tiles, so the entry and leave tests stay in screen coordinates.
    _picture = _picture.Offset(dx, dy);
    for (auto& tile : _tiles) tile->Move(dx, dy);
}

// ---------------------------------------------------------------------------------------------

CComplexBackground::CComplexBackground() : _keeper(std::make_unique<CRenderKeeper>()) {}

CComplexBackground::~CComplexBackground()
{
    // Layers are dropped while the keeper their tiles give renderers back to still exists.
    Clear();
}

std::shared_ptr<CComplexBackground> CreateComplexBackground()
{
    return std::make_shared<CComplexBackground>();
}

bool CComplexBackground::Create(const BackgroundDesc& desc)
{
    // The tile base file is read again on each call.
    return Create(desc, LoadTileBase(kTileBaseFile));
}

bool CComplexBackground::Create(const BackgroundDesc& desc, const TileBase& base)
{
    // Old layers go first. Each new layer gets its own copy of the picture rectangle.
    Clear();
    _width = desc.width;
    _height = desc.height;
    _view_x = float(desc.start_x);
    _view_y = float(desc.start_y);
    _picture = desc.picture;
    for (const auto& ld : desc.layers) {
        auto layer = std::make_unique<CBackgroundLayer>(ld, _picture, *_keeper);
        for (const auto& td : ld.tiles) {
            // A tile whose group_id or id lies outside the base is logged and skipped, so an
            // unreadable tile base file leaves every layer empty.
            if (td.group_id < 0 || size_t(td.group_id) >= base.size()) {
                GetLog().Error("ERROR: Background Tile group_id=%d doesn't exist!", td.group_id);
                continue;
            }
            const auto& group = base[size_t(td.group_id)];
            if (td.id < 0 || size_t(td.id) >= group.size()) {
                GetLog().Error("ERROR: Background Tile group_id=%d and id=%d doesn't exist!", td.group_id, td.id);
                continue;
            }
            // The tile is built after its layer, because its constructor reads the layer's
            // picture, speed and scroll type.
            layer->AddTile(std::make_unique<CBackgroundTile>(td, group[size_t(td.id)], *layer));
        }
        _layers.push_back(std::move(layer));
    }
    return true;
}

void CComplexBackground::Update(bool step_tiles)
{
    // The keeper draws the sprites as they stand after the last update, then the emitters draw.
    // Tiles step only afterwards, so their changes show on the next frame. With step_tiles false
    // the frame is drawn without advancing.
    _keeper->BeginFrame();
    _keeper->Draw();
    for (auto& layer : _layers) layer->DrawParticles();
    if (!step_tiles) return;
    for (auto& layer : _layers) layer->Update();
}

void CComplexBackground::Scroll(float dx, float dy)
{
    // The view stays within 0..(size - screen); a picture no larger than the screen cannot scroll.
    // Example: width 1600 on an 800 screen, view 700 and dx 300 give view 800, and everything
    // moves by -100.
    const float max_x = float(std::max(0, _width - ScreenWidth()));
    const float max_y = float(std::max(0, _height - ScreenHeight()));
    const float nx = std::clamp(_view_x + dx, 0.0f, max_x);
    const float ny = std::clamp(_view_y + dy, 0.0f, max_y);
    const float ax = nx - _view_x;
    const float ay = ny - _view_y;
    _view_x = nx;
    _view_y = ny;
    // When the clamp leaves the view where it was, nothing moves.
    if (ax == 0.0f && ay == 0.0f) return;
    _picture = _picture.Offset(-ax, -ay);
    for (auto& layer : _layers) layer->Move(-ax, -ay);
}

void CComplexBackground::Clear()
{
    // Only the layers go; the keeper is kept for the next Create.
    _layers.clear();
}

// ---------------------------------------------------------------------------------------------

int ChooseLevelBackground(BackgroundChoice& choice, bool bonus_level, bool all_epochs_complete,
                          int node_count, int first_background, int first_bonus_background)
{
    // With no nodes, or an id outside 0..node_count-1, logs and gives 0.
    auto checked = [node_count](int id) {
        if (node_count <= 0) {
            GetLog().Error("ERROR: no background is defined!");
            return 0;
        }
        if (id < 0 || id >= node_count) {
            GetLog().Error("ERROR: Background id=%d doesn't exist, the first background is shown!", id);
            return 0;
        }
        return id;
    };

    if (bonus_level) {
        // A bonus level leaves the ordinary id and its count untouched.
        if (choice.bonus_background == kBgDefault) choice.bonus_background = first_bonus_background;
        return checked(choice.bonus_background);
    }
    // A game with no ordinary background yet starts on first_background with a fresh count.
    if (choice.background == kBgDefault) {
        choice.background = first_background;
        choice.shows = 0;
    }
    // The last node is never drawn; with fewer than two other nodes there is nothing to change to.
    if (all_epochs_complete && choice.shows >= 3 && node_count - 1 >= 2) {
        const int previous = choice.background;
        int id = previous;
        while (id == previous) id = RandomInt(0, node_count - 2);
        choice.background = id;
        choice.shows = 0;
    }
    // Counts the level just chosen. A new background is shown on counts 1, 2 and 3, and the fourth
    // call changes it when all epochs are complete.
    ++choice.shows;
    return checked(choice.background);
}

bool LoadLevelBackgroundDesc(const std::string& file, int index, BackgroundDesc& desc)
{
    // Any exception from reading the file gives false.
    try {
        CXMLFile xml(file);
        const CXMLNodeList nodes = xml.SelectNodes("//Game/Background");
        // An index outside the node list is logged, and desc is left as it was.
        if (index < 0 || index >= nodes.GetLength()) {
            GetLog().Error("ERROR: Background id=%d doesn't exist!", index);
            return false;
        }
        return LoadBackgroundDesc(nodes.GetItem(index), desc);
    } catch (const std::exception&) {
        // The XML layer has logged what is wrong with the file.
        return false;
    }
}

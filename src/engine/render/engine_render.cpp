/*
 * Draws textured quads in batches, one batch per texture. A CRenderer holds one texture from the
 * texture cache, the sprites and render objects that use it, and a vertex buffer. On Draw it steps
 * the animations, rebuilds the buffer when something is marked dirty and sends all its quads in
 * one call. An ARenderObject either owns a private renderer made from a texture name and draws it
 * itself, or joins a shared renderer that its holder draws. CRenderKeeper hands out shared
 * renderers by normalized texture name and gray flag, counts their uses and draws them all, plain
 * ones before grayed ones.
 */
#include "engine/render/engine_render.h"
#include "engine/core/engine_core_internal.h"
#include "engine/render/engine_texture_internal.h"

#include "engine/base/engine_filesys.h"
#include "engine/base/engine_layout.h"
#include "engine/base/engine_log.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr unsigned kVertexBytes = sizeof(VERTEX_2DPNT1);
constexpr unsigned kQuadBytes = 4 * kVertexBytes;
// Creation flags of a renderer's buffer: write-only, no clipping; the managed pool.
constexpr unsigned kBufferUsage = 40;
constexpr unsigned kManagedPool = 1;

// Names are compared after NormalizePath, so two spellings of one path find the same renderer.
std::string NormalizedName(const std::string& name)
{
    std::string key = name;
    NormalizePath(key);
    return key;
}

const std::string& EmptyName()
{
    // A static string, so that GetTextureName can return a reference even when there is no
    // texture.
    static const std::string empty;
    return empty;
}

} // namespace

// ---- ARenderObject ----

ARenderObject::~ARenderObject()
{
    if (_renderer) _renderer->RemoveObject(this);
}

void ARenderObject::SetTexture(const std::string& name)
{
    // Nothing is done when the private renderer already shows this texture; a shared renderer is
    // replaced even when the name is the same.
    if (_owns_renderer && _renderer && _renderer->GetTextureName() == NormalizedName(name)) return;
    // The new renderer is built before the old one is left: when the texture cannot be created the
    // constructor throws, and the object keeps its old renderer.
    auto renderer = std::make_shared<CRenderer>(name, false);
    if (_renderer) _renderer->RemoveObject(this);
    _renderer = renderer;
    _renderer->AddObject(this);
    _owns_renderer = true;
}

void ARenderObject::SetRenderer(const std::shared_ptr<CRenderer>& renderer)
{
    if (renderer == _renderer) return;
    if (_renderer) _renderer->RemoveObject(this);
    _renderer = renderer;
    if (_renderer) _renderer->AddObject(this);
    _owns_renderer = false;
}

void ARenderObject::DetachRenderer()
{
    if (_renderer) _renderer->RemoveObject(this);
    _renderer.reset();
    _owns_renderer = false;
}

void ARenderObject::Draw()
{
    // Only a private renderer is drawn here; a shared one, given through SetRenderer, is drawn
    // once by its holder rather than once per object.
    if (_owns_renderer && _renderer) _renderer->Draw();
}

void ARenderObject::SetVisible(bool visible)
{
    if (visible == _visible) return;
    _visible = visible;
    MarkRenderer(visible ? (rdRefill | rdRecount) : rdRefill);
}

void ARenderObject::MarkRenderer(uint32_t flags)
{
    if (_renderer) _renderer->SetDirty(flags);
}

// ---- CRenderer ----

CRenderer::CRenderer() = default;

CRenderer::CRenderer(const std::string& name, bool grayed)
{
    Init(name, grayed);
}

CRenderer::CRenderer(const CTexturePtr& texture)
{
    Init(texture);
}

CRenderer::~CRenderer()
{
    for (CSprite* s : _sprites)
        if (s->_renderer.get() == this) s->_owns_renderer = false;
    _sprites.clear();
    _objects.clear();
    CTextureCacher::Instance().Release(_texture);
    _texture.reset();
    _vertex_buffer.reset();
}

const std::string& CRenderer::GetTextureName() const
{
    return _texture ? _texture->GetName() : EmptyName();
}

float CRenderer::GetTextureWidth() const
{
    // The width is at least 1, so the 1 / width scale in AddSprite cannot divide by zero: a
    // texture that reports width 0 gives a scale of 1.
    return _texture ? std::max(1.0f, _texture->GetWidth()) : 1.0f;
}

float CRenderer::GetTextureHeight() const
{
    return _texture ? std::max(1.0f, _texture->GetHeight()) : 1.0f;
}

bool CRenderer::Init(const std::string& name, bool grayed)
{
    auto& cache = CTextureCacher::Instance();
    // The old texture goes back to the cache first, so a reinit that throws leaves the renderer
    // with no texture.
    cache.Release(_texture);
    _texture.reset();
    CTexturePtr texture = cache.GetTexture(name);
    if (grayed && texture) {
        CTexturePtr gray = cache.GetGrayTexture(texture);
        if (gray) {
            cache.Release(texture);
            texture = gray;
        } else {
            // A texture that cannot be grayed is drawn as it is rather than ending the game.
            GetLog().Error("Error: can't create grayed texture %s.", name.c_str());
        }
    }
    if (!texture) {
        GetLog().Error("Error: can't create%s texture %s.", grayed ? " grayed" : "", name.c_str());
        throw std::runtime_error("Can't create texture");
    }
    _texture = texture;  // the cache counted this use
    return FinishInit();
}

bool CRenderer::Init(const CTexturePtr& texture)
{
    if (!texture) {
        GetLog().Error("Error: can't create%s texture %s.", "", "");
        throw std::runtime_error("Can't create texture");
    }
    // Binding the same texture again keeps its one counted use, while a new texture gets its own
    // AddUse.
    if (_texture != texture) {
        CTextureCacher::Instance().Release(_texture);
        _texture = texture;
        _texture->AddUse();
    }
    return FinishInit();
}

bool CRenderer::FinishInit()
{
    auto self = weak_from_this().lock();  // members may hold the last reference
    const std::string& name = _texture->GetName();
    if (!_texture->IsLoaded()) GetLog().Error("Error: texture %s not found.", name.c_str());
    if (_texture->GetWidth() < 1)
        GetLog().Error("Error: texture %s width less then 1 (%s)", name.c_str(), "CRenderer::Init");
    if (_texture->GetHeight() < 1)
        GetLog().Error("Error: texture %s height less then 1 (%s)", name.c_str(), "CRenderer::Init");
    // Every sprite and object is unlinked, so after a reinit they must be added again; the texture
    // problems above are only logged, and the result is true.
    DetachAll();
    return true;
}

void CRenderer::DetachAll()
{
    auto self = weak_from_this().lock();
    // The lists are moved out before the loops, so resetting a link cannot change the vectors
    // being walked.
    auto sprites = std::move(_sprites);
    auto objects = std::move(_objects);
    _sprites.clear();
    _objects.clear();
    for (CSprite* s : sprites) {
        // Only links that still point at this renderer are cleared; a sprite already moved to
        // another renderer keeps its link.
        if (s->_renderer.get() == this) {
            s->_renderer.reset();
            s->_owns_renderer = false;
        }
    }
    for (ARenderObject* o : objects) {
        if (o->_renderer.get() == this) {
            o->_renderer.reset();
            o->_owns_renderer = false;
        }
    }
    _dirty = rdAll;
}

void CRenderer::AddSprite(CSprite* sprite)
{
    if (!sprite) return;
    if (std::find(_sprites.begin(), _sprites.end(), sprite) != _sprites.end()) return;
    const float w = GetTextureWidth();
    const float h = GetTextureHeight();
    // The shadow goes in just before its sprite, so its quad is written, and drawn, beneath the
    // sprite.
    if (sprite->_shadow) {
        _sprites.push_back(sprite->_shadow);
        // The scale is 1 / size on each axis: a 256 by 128 texture gives 1/256 and 1/128.
        sprite->_shadow->SetTextureScale(1.0f / w, 1.0f / h);
    }
    _sprites.push_back(sprite);
    sprite->SetTextureScale(1.0f / w, 1.0f / h);
    _dirty = rdAll;
    if (sprite->IsPlaying() || (sprite->_shadow && sprite->_shadow->IsPlaying())) _animated = true;
}

void CRenderer::RemoveSprite(CSprite* sprite)
{
    if (!sprite) return;
    CSprite* shadow = sprite->_shadow;
    _sprites.erase(std::remove_if(_sprites.begin(), _sprites.end(),
                                  [&](CSprite* s) { return s == sprite || (shadow && s == shadow); }),
                   _sprites.end());
    _dirty = rdAll;
}

void CRenderer::AddObject(ARenderObject* object)
{
    if (!object) return;
    if (std::find(_objects.begin(), _objects.end(), object) != _objects.end()) return;
    _objects.push_back(object);
    object->SetTextureSize(GetTextureWidth(), GetTextureHeight());
    _dirty = rdAll;
    if (object->IsAnimated()) _animated = true;
}

void CRenderer::RemoveObject(ARenderObject* object)
{
    _objects.erase(std::remove(_objects.begin(), _objects.end(), object), _objects.end());
    _dirty = rdAll;
}

void CRenderer::Clear()
{
    auto self = weak_from_this().lock();
    CTextureCacher::Instance().Release(_texture);
    _texture.reset();
    _vertex_buffer.reset();
    _capacity = 0;
    _quad_count = 0;
    DetachAll();
}

void CRenderer::MakeGray()
{
    if (!_texture || _texture->IsGrayed()) return;
    auto& cache = CTextureCacher::Instance();
    CTexturePtr gray = cache.GetGrayTexture(_texture);
    if (!gray) {
        GetLog().Error("Error: can't create grayed texture %s.", _texture->GetName().c_str());
        return;
    }
    cache.Release(_texture);
    _texture = gray;
    _dirty = rdAll;
}

void CRenderer::StepAnimations()
{
    // When frame-gated, only the first call steps the animations, and later calls return until
    // _stepped is cleared, so drawing the renderer twice does not move them twice.
    if (_frame_gated) {
        if (_stepped) return;
        _stepped = true;
    }
    bool changed = false;
    bool any_playing = false;
    for (CSprite* s : _sprites) {
        if (!s->_animation.IsPlaying()) continue;
        any_playing = true;
        if (s->_animation.Step()) {
            s->_dirty |= dfTexCoords;
            changed = true;
        }
    }
    for (ARenderObject* o : _objects) {
        bool still = false;
        if (o->UpdateAnimation(still)) changed = true;
        any_playing = any_playing || still;
    }
    if (changed) _dirty |= rdRefill;
    // The renderer stays animated only while some sprite or object still plays, so Draw stops
    // stepping once all of them have ended.
    _animated = any_playing;
}

void CRenderer::Rebuild()
{
    // Hidden sprites are counted as well: capacity is kept for every sprite, though Rebuild writes
    // only the visible ones.
    const unsigned sprite_quads = static_cast<unsigned>(_sprites.size());
    // The objects' quads are always counted again: a count taken from the last build could let
    // a grown object write past the buffer.
    unsigned object_quads = 0;
    for (ARenderObject* o : _objects) object_quads += o->GetQuadCount();
    const unsigned needed = object_quads + sprite_quads;
    // The buffer only grows, to exactly what this build needs; Rebuild never shrinks it.
    if (needed > _capacity) {
        _capacity = needed;
        _vertex_buffer.reset();
        VertexBufferPtr buffer;
        if (g_EngineCore) {
            g_EngineCore->CreateVertexBuffer(_capacity * kQuadBytes, kBufferUsage, ZF_FVF_2DPNT1, kManagedPool, &buffer);
        } else {
            buffer = std::make_shared<CVertexBuffer>(size_t(_capacity) * 4);
        }
        if (!buffer || buffer->size() < size_t(_capacity) * 4) {
            _capacity = 0;
            VERIFY(!"Fail to create vertex buffer.");
        }
        _vertex_buffer = buffer;
    }
    // With nothing to write, the renderer is marked clean with no quads, so Draw returns at once
    // until something marks it dirty again.
    if (needed == 0) {
        _quad_count = 0;
        _dirty = 0;
        return;
    }
    VERTEX_2DPNT1* out = _vertex_buffer->data();
    const size_t limit = size_t(_capacity) * 4;
    size_t written = 0;
    for (CSprite* s : _sprites) {
        if (s->_dirty) s->UpdateVertices();
        if (!s->_visible) continue;
        std::copy(std::begin(s->_vertices), std::end(s->_vertices), out + written);
        written += 4;
    }
    for (ARenderObject* o : _objects) {
        const VERTEX_2DPNT1* v = o->GetVertices();
        if (!v) continue;
        size_t n = size_t(o->GetQuadCount()) * 4;
        // This clamps an object that reports more quads now than when it was counted: with room
        // for 10 quads (40 vertices) and 32 vertices written, an object of 3 quads writes only 8
        // vertices.
        if (written + n > limit) n = limit - written;
        std::copy(v, v + n, out + written);
        written += n;
    }
    _quad_count = static_cast<unsigned>(written / 4);
    _dirty = 0;
}

void CRenderer::Draw()
{
    if (_quad_count == 0 && _dirty == 0) return;
    // Animations step before the rebuild, so the frames they move go out in this same frame.
    if (_animated) StepAnimations();
    if (_dirty) Rebuild();
    if (_quad_count == 0 || !g_EngineCore) return;
    // A texture that could not be loaded is drawn as nothing.
    if (!_texture || !_texture->IsLoaded()) return;
    IEnginePlatform* platform = g_EngineCore->GetPlatform();
    // One opaque colour over every vertex is a tint that a copy of the texture may hold.
    const VERTEX_2DPNT1* v = _vertex_buffer->data();
    const uint32_t colour = v[0].color;
    const size_t vertices = size_t(_quad_count) * 4;
    // Worked: when every vertex is 0xFF808080, a tinted copy of the texture is drawn; plain white
    // 0xFFFFFFFF, a colour that is not fully opaque, or two different colours all draw the texture
    // itself.
    const bool tint = colour >> 24 == 0xFF && (colour & 0xFFFFFFu) != 0xFFFFFFu &&
                      std::all_of(v, v + vertices, [colour](const VERTEX_2DPNT1& p) { return p.color == colour; });
    SDL_Texture* texture = tint ? CTexture::DeviceCopy::GetTinted(*_texture, EngineDevice(), colour)
                                : GetD3DTexture(*_texture);
    // With a device present, a missing texture skips the draw; without a device the draw goes
    // ahead.
    if (!texture && platform->GetDevice()) return;
    platform->SetTexture(0, texture);
    g_EngineCore->DrawQuads(_vertex_buffer->data(), _quad_count, kVertexBytes, _blend);
}

// ---- CRenderKeeper ----

CRenderKeeper::~CRenderKeeper()
{
    Clear();
}

CRendererPtr CRenderKeeper::Insert(const std::string& name, bool grayed)
{
    Entry entry;
    entry.grayed_key = grayed ? 1u : 0u;
    entry.name = NormalizedName(name);
    // The constructor throws when the texture cannot be made, and the list is then left unchanged.
    entry.renderer = std::make_shared<CRenderer>(name, grayed);
    entry.use_count = 1;
    // A new entry goes before the first entry with a higher key, so plain renderers stay ahead of
    // grayed ones, each group in the order it was created, and Draw follows that order.
    auto pos = std::find_if(_entries.begin(), _entries.end(),
                            [&](const Entry& e) { return e.grayed_key > entry.grayed_key; });
    CRendererPtr renderer = entry.renderer;
    _entries.insert(pos, std::move(entry));
    return renderer;
}

CRendererPtr CRenderKeeper::GetRenderer(const std::string& name, bool grayed)
{
    // One grayed request switches the keeper until Clear: from then on the name-only lookup finds
    // plain renderers only.
    if (grayed) _grayed = true;
    const uint32_t key = grayed ? 1u : 0u;
    const std::string norm = NormalizedName(name);
    for (auto& e : _entries) {
        if (e.grayed_key == key && e.name == norm) {
            ++e.use_count;
            CTextureCacher::Instance().NoteCollected(e.renderer->GetTexture());
            return e.renderer;
        }
    }
    return Insert(name, grayed);
}

CRendererPtr CRenderKeeper::GetRenderer(const std::string& name)
{
    if (_grayed) return GetRenderer(name, false);
    const std::string norm = NormalizedName(name);
    // Before any grayed request, all entries are plain, so matching the name alone finds the plain
    // renderer.
    for (auto& e : _entries) {
        if (e.name == norm) {
            ++e.use_count;
            CTextureCacher::Instance().NoteCollected(e.renderer->GetTexture());
            return e.renderer;
        }
    }
    return Insert(name, false);
}

CRendererPtr CRenderKeeper::GetRenderer(const GraphicsDesc& desc)
{
    return desc.grayed ? GetRenderer(desc.texture, true) : GetRenderer(desc.texture);
}

void CRenderKeeper::ReleaseRenderer(const CRendererPtr& renderer)
{
    // The count goes down to 0 at most; the entry stays, and its renderer is still drawn until
    // Clear.
    for (auto& e : _entries)
        if (e.renderer == renderer && e.use_count > 0) --e.use_count;
}

void CRenderKeeper::Draw()
{
    for (auto& e : _entries) e.renderer->Draw();
}

void CRenderKeeper::BeginFrame()
{
    for (auto& e : _entries) e.renderer->BeginFrame();
}

void CRenderKeeper::Clear()
{
    _entries.clear();
    _grayed = false;
}

int CRenderKeeper::GetUseCount(const std::string& name, bool grayed) const
{
    const std::string norm = NormalizedName(name);
    for (const auto& e : _entries)
        if (e.grayed_key == (grayed ? 1u : 0u) && e.name == norm) return e.use_count;
    return 0;
}

/*
 * Keeps each sprite's quad in step with its setters. Each setter stores the new place, size,
 * angle, pivot, colour, flip or frame state, ORs a df flag into _dirty and, through MarkRenderer
 * or the renderer directly, marks the attached renderer for a refill. UpdateVertices later
 * rebuilds only the parts of the four vertices those flags name. An optional shadow sprite repeats
 * most setters, offset by _shadow_dx and _shadow_dy. A sprite either owns a renderer made for its
 * own texture (_owns_renderer) or joins a shared one, and leaves its list on detach, copy or
 * destruction.
 */
#include "engine/render/engine_render.h"
#include "engine/render/engine_texture_internal.h"

#include "engine/base/engine_filesys.h"
#include "engine/base/engine_layout.h"

#include <algorithm>

// Sprites: one textured quad each, with its own place, size, turn, colour and frame animation
// (the renderers that draw them in batches are in engine_render.cpp).

namespace {
// Turns degrees into the radians CMatrix4::RotationZ takes: 90 degrees gives about 1.5708.
constexpr float kDegToRad = 0.017453292f;
} // namespace

// ---- CSprite ----

CSprite::CSprite()
    : _rotation(CMatrix4::Identity()), _translation(CMatrix4::Identity()), _pre_transform(CMatrix4::Identity())
{
}

CSprite::CSprite(const FRect& rect, const FRect& tex_rect) : CSprite()
{
    _rect = rect;
    _animation.SetStill(tex_rect.left, tex_rect.top, tex_rect.right, tex_rect.bottom);
    // ComputeLocalRect must come before SetPosition, whose translation is the rect's top-left
    // minus _local_rect's top-left.
    ComputeLocalRect();
    SetPosition(rect.left, rect.top);
}

// A null source leaves a default sprite; copy_renderer false gives a copy with no renderer, as
// CreateShadow needs.
CSprite::CSprite(const CSprite* source, bool copy_renderer) : CSprite()
{
    if (source) CopyFrom(source, copy_renderer);
}

CSprite::CSprite(const CSprite& source) : CSprite(&source, true) {}

CSprite::CSprite(float x, float y, const GraphicsDesc& desc, CRenderKeeper& keeper, bool grayed) : CSprite()
{
    _rect = FRect{x, y, x + float(desc.width), y + float(desc.height)};
    _animation.Setup(desc);
    _animation.FitPolygon(_rect.left, _rect.top, _rect.right, _rect.bottom);
    ComputeLocalRect();
    SetPosition(x, y);
    // A zero angle is skipped because the rotation is already the identity.
    if (desc.angle != 0) SetAngle(float(desc.angle));
    SetColor(desc.color);
    SetRenderer((grayed || desc.grayed) ? keeper.GetRenderer(desc.texture, true) : keeper.GetRenderer(desc.texture));
}

CSprite::~CSprite()
{
    // The sprite leaves its renderer's sprite list before the object goes away.
    DetachRenderer();
    delete _shadow;
    _shadow = nullptr;
}

void CSprite::CopyFrom(const CSprite* source, bool copy_renderer)
{
    if (!source) {
        VERIFY_SOFT(source != nullptr && "&obj");
        return;
    }
    // Copying onto itself must stop here: DetachRenderer and deleting _shadow below would destroy
    // the data being copied.
    if (source == this) return;
    DetachRenderer();
    _animation = source->_animation;
    _rect = source->_rect;
    _local_rect = source->_local_rect;
    _z = source->_z;
    std::copy(std::begin(source->_colors), std::end(source->_colors), std::begin(_colors));
    _inv_tex_height = source->_inv_tex_height;
    _inv_tex_width = source->_inv_tex_width;
    _angle = source->_angle;
    _pivot_x = source->_pivot_x;
    _pivot_y = source->_pivot_y;
    _rotation = source->_rotation;
    _translation = source->_translation;
    _pre_transform = source->_pre_transform;
    std::copy(std::begin(source->_vertices), std::end(source->_vertices), std::begin(_vertices));
    // Every part is marked dirty so the next UpdateVertices rebuilds the whole quad, whatever the
    // source had pending.
    _dirty = dfAll;
    _shadow_dx = source->_shadow_dx;
    _shadow_dy = source->_shadow_dy;
    _visible = source->_visible;
    _flip_x = source->_flip_x;
    _flip_y = source->_flip_y;
    delete _shadow;
    // The shadow is copied deeply, without a renderer.
    _shadow = source->_shadow ? new CSprite(source->_shadow, false) : nullptr;
    if (copy_renderer && source->_renderer) {
        // An owned renderer is not shared: the copy gets its own renderer on the same texture,
        // while a shared renderer is joined through SetRenderer, which leaves _owns_renderer
        // false.
        if (source->_owns_renderer && !source->_renderer->GetTexture()) {
            // A cleared renderer has no texture to share: the copy stays without one.
        } else if (source->_owns_renderer) {
            auto renderer = std::make_shared<CRenderer>(source->_renderer->GetTexture());
            _renderer = renderer;
            _renderer->AddSprite(this);
            _owns_renderer = true;
        } else {
            SetRenderer(source->_renderer);
        }
    }
}

void CSprite::ComputeLocalRect()
{
    const float w = _rect.Width();
    const float h = _rect.Height();
    // The rect is centred on the origin and shifted by minus the pivot. Example: 40 x 20 with
    // pivot 0 gives -20..20 by -10..10, and SetPosition(100, 50) then translates by (120, 60),
    // taking corner (-20, -10) to (100, 50).
    _local_rect.left = -w / 2 - _pivot_x;
    _local_rect.right = w / 2 - _pivot_x;
    _local_rect.top = -h / 2 - _pivot_y;
    _local_rect.bottom = h / 2 - _pivot_y;
    _dirty |= dfPosition;
}

void CSprite::MarkRenderer(uint32_t flags)
{
    if (_renderer) _renderer->SetDirty(flags);
}

void CSprite::CreateShadow()
{
    // The shadow is a renderer-less copy with no polygon, placed at the offset, coloured 0x202020
    // with alpha 100 of 255.
    _shadow = new CSprite(this, false);
    _shadow->EnablePolygon(false);
    _shadow->SetPosition(_rect.left + _shadow_dx, _rect.top + _shadow_dy);
    _shadow->SetRGB(0x202020);
    _shadow->SetAlpha(100);
}

void CSprite::Init(float x, float y, const GraphicsDesc& desc, bool with_shadow)
{
    _rect = FRect{x, y, x + float(desc.width), y + float(desc.height)};
    _animation.Setup(desc);
    _animation.FitPolygon(_rect.left, _rect.top, _rect.right, _rect.bottom);
    ComputeLocalRect();
    SetPosition(x, y);
    // Unlike the desc constructor, the angle is always set, so an earlier turn is reset to
    // desc.angle.
    SetAngle(float(desc.angle));
    SetColor(desc.color);

    // The renderer lists the shadow just before its sprite: take both out while the shadow changes.
    const auto renderer = _renderer;
    if (renderer) renderer->RemoveSprite(this);
    delete _shadow;
    _shadow = nullptr;
    if (with_shadow) CreateShadow();
    if (renderer) renderer->AddSprite(this);

    // This returns early when the owned renderer already holds the same normalized name.
    SetTexture(desc.texture, desc.grayed);
}

void CSprite::SetRects(const FRect& rect, const FRect& tex_rect)
{
    _rect = rect;
    _animation.SetStill(tex_rect.left, tex_rect.top, tex_rect.right, tex_rect.bottom);
    ComputeLocalRect();
    SetPosition(rect.left, rect.top);
    _dirty |= dfTexCoords;
    // The shadow copies the new frame, rect and pivot so it keeps the sprite's shape.
    SyncShadowShape();
    MarkRenderer(rdRefill);
}

void CSprite::SyncShadowShape()
{
    if (!_shadow) return;
    _shadow->_animation = _animation;
    _shadow->_animation.EnablePolygon(false);
    _shadow->_rect = _rect;
    _shadow->_pivot_x = _pivot_x;
    _shadow->_pivot_y = _pivot_y;
    _shadow->ComputeLocalRect();
    _shadow->SetPosition(_rect.left + _shadow_dx, _rect.top + _shadow_dy);
    _shadow->SetAngle(_angle);
    _shadow->_dirty |= dfTexCoords;
}

void CSprite::SetRectGraphics(const FRect& rect, const GraphicsDesc& desc)
{
    _rect = rect;
    _animation.Setup(desc);
    _animation.FitPolygon(rect.left, rect.top, rect.right, rect.bottom);
    ComputeLocalRect();
    SetPosition(rect.left, rect.top);
    SetAngle(float(desc.angle));
    SetColor(desc.color);
    _dirty |= dfTexCoords;
    SyncShadowShape();
    MarkRenderer(rdRefill);
}

void CSprite::SetPosition(float x, float y)
{
    // The shadow moves first, by the same offset. The size is kept: only left and top change.
    if (_shadow) _shadow->SetPosition(x + _shadow_dx, y + _shadow_dy);
    const float w = _rect.Width();
    const float h = _rect.Height();
    _rect = FRect{x, y, x + w, y + h};
    _translation = CMatrix4::Translation(_rect.left - _local_rect.left, _rect.top - _local_rect.top, 0.0f);
    _dirty |= dfPosition;
    MarkRenderer(rdRefill);
}

void CSprite::Move(float dx, float dy)
{
    SetPosition(_rect.left + dx, _rect.top + dy);
}

void CSprite::SetAngle(float degrees)
{
    // The turn is about the local origin, which sits _pivot_x, _pivot_y away from the rect's
    // centre.
    if (_shadow) _shadow->SetAngle(degrees);
    _angle = degrees;
    _rotation = CMatrix4::RotationZ(degrees * kDegToRad);
    _dirty |= dfPosition;
    MarkRenderer(rdRefill);
}

void CSprite::SetPivot(float x, float y)
{
    if (_shadow) _shadow->SetPivot(x, y);
    _pivot_x = x;
    _pivot_y = y;
    ComputeLocalRect();
    _animation.GetPolygon().SetPivot(x, y);
    MarkRenderer(rdRefill);
}

void CSprite::Resize(float dw, float dh)
{
    if (_shadow) _shadow->Resize(dw, dh);
    const float w = _rect.Width();
    const float h = _rect.Height();
    // A zero width or height cannot be scaled, because the polygon's scale divides by w and h.
    if (w == 0.0f || h == 0.0f) return;
    // A negative result is refused, and the negated test also refuses NaN.
    if (!(w + dw >= 0.0f && h + dh >= 0.0f)) return;
    // The rect grows about its centre. Example: w 40, dw 10 moves left by -5 and right by +5, and
    // the polygon scales by 1.25.
    _rect.left -= dw / 2;
    _rect.right += dw / 2;
    _rect.top -= dh / 2;
    _rect.bottom += dh / 2;
    ComputeLocalRect();
    _animation.GetPolygon().Scale((w + dw) / w, (h + dh) / h);
    _dirty |= dfPosition;
    MarkRenderer(rdRefill);
}

void CSprite::SetSize(float w, float h)
{
    // Through Resize, the size changes about the centre, and a zero-sized sprite stays as it is.
    Resize(w - _rect.Width(), h - _rect.Height());
}

void CSprite::SetDepth(float z)
{
    if (_shadow) _shadow->SetDepth(z);
    _z = z;
    _dirty |= dfDepth;
    MarkRenderer(rdRefill);
}

void CSprite::SetFlip(bool flip_x, bool flip_y)
{
    if (_shadow) _shadow->SetFlip(flip_x, flip_y);
    // Unchanged flags return without marking anything dirty.
    if (flip_x == _flip_x && flip_y == _flip_y) return;
    _flip_x = flip_x;
    _flip_y = flip_y;
    _dirty |= dfTexCoords;
    MarkRenderer(rdRefill);
}

void CSprite::SetColor(uint32_t argb)
{
    for (auto& c : _colors) c = argb;
    _dirty |= dfColors;
    MarkRenderer(rdRefill);
}

void CSprite::SetRGB(uint32_t rgb)
{
    // Each vertex keeps its own alpha byte; only the RGB bytes are replaced.
    for (auto& c : _colors) c = (c & 0xFF000000u) | (rgb & 0x00FFFFFFu);
    _dirty |= dfColors;
    MarkRenderer(rdRefill);
}

void CSprite::SetAlpha(uint32_t alpha)
{
    // Clamped: SetAlpha(300) puts 0xFF in the top byte.
    const uint32_t a = std::min<uint32_t>(alpha, 255u);
    for (auto& c : _colors) c = (c & 0x00FFFFFFu) | (a << 24);
    _dirty |= dfColors;
    MarkRenderer(rdRefill);
}

uint32_t CSprite::GetAlpha(unsigned n_vertex) const
{
    // An index outside 0..3 gives 0 after a soft check.
    if (n_vertex >= 4) {
        VERIFY_SOFT(n_vertex < 4);
        return 0;
    }
    return _colors[n_vertex] >> 24;
}

uint32_t CSprite::GetColor(unsigned n_vertex) const
{
    if (n_vertex >= 4) {
        VERIFY_SOFT(n_vertex < 4);
        return 0;
    }
    return _colors[n_vertex];
}

void CSprite::SetVisible(bool visible)
{
    // The shadow goes with its sprite.
    if (_shadow) _shadow->SetVisible(visible);
    if (visible == _visible) return;
    _visible = visible;
    // Becoming visible also asks the renderer to recount; hiding only needs a refill.
    MarkRenderer(visible ? (rdRefill | rdRecount) : rdRefill);
}

void CSprite::RestartAnimation()
{
    if (_shadow) _shadow->RestartAnimation();
    _animation.Restart();
    _dirty |= dfTexCoords;
    MarkRenderer(rdRefill);
}

bool CSprite::PlayAnimation(uint32_t loops)
{
    if (_shadow) _shadow->PlayAnimation(loops);
    // Zero loops or a frameless animation stops play; the result says whether it plays.
    const bool playing = loops != 0 && _animation.GetFrameCount() > 0;
    _animation.SetPlaying(playing);
    if (playing) {
        _animation.Restart();
        _animation.SetLoopsLimit(loops);
        _dirty |= dfTexCoords;
    }
    if (_renderer) {
        _renderer->SetDirty(rdRefill);
        if (playing) _renderer->SetAnimated();
    }
    return playing;
}

bool CSprite::ResumeAnimation()
{
    if (_shadow) _shadow->ResumeAnimation();
    // Resume keeps the current frame and loop limit, unlike PlayAnimation's restart.
    const bool playing = _animation.GetFrameCount() > 0;
    _animation.SetPlaying(playing);
    if (playing) _dirty |= dfTexCoords;
    if (_renderer) {
        _renderer->SetDirty(rdRefill);
        if (playing) _renderer->SetAnimated();
    }
    return playing;
}

void CSprite::FinishAnimation()
{
    if (_shadow) _shadow->FinishAnimation();
    // The loop in progress becomes the last: after 3 loops done, the limit becomes 4.
    if (_animation.IsPlaying()) _animation.SetLoopsLimit(_animation.GetLoopsDone() + 1);
}

void CSprite::SetTexture(const std::string& name, bool grayed)
{
    if (_owns_renderer && _renderer) {
        std::string key = name;
        NormalizePath(key);
        if (grayed) key += "(gray)";
        // Only an owned renderer can be kept. The key is the normalized name plus "(gray)" when
        // grayed, compared with the renderer's texture name; a shared renderer is always replaced.
        if (_renderer->GetTextureName() == key) return;
    }
    auto renderer = std::make_shared<CRenderer>(name, grayed);
    if (_renderer) _renderer->RemoveSprite(this);
    _renderer = renderer;
    _renderer->AddSprite(this);
    _owns_renderer = true;
}

void CSprite::SetTexture(const CTexturePtr& texture)
{
    // The check compares texture pointers, not names.
    if (_owns_renderer && _renderer && _renderer->GetTexture() == texture) return;
    auto renderer = std::make_shared<CRenderer>(texture);
    if (_renderer) _renderer->RemoveSprite(this);
    _renderer = renderer;
    _renderer->AddSprite(this);
    _owns_renderer = true;
}

void CSprite::SetRenderer(const std::shared_ptr<CRenderer>& renderer)
{
    // Passing null detaches the sprite, like DetachRenderer.
    if (renderer == _renderer) return;
    if (_renderer) _renderer->RemoveSprite(this);
    _renderer = renderer;
    if (_renderer) _renderer->AddSprite(this);
    _owns_renderer = false;
}

void CSprite::DetachRenderer()
{
    if (_renderer) _renderer->RemoveSprite(this);
    _renderer.reset();
    _owns_renderer = false;
}

void CSprite::MakeGray()
{
    if (_owns_renderer && _renderer) _renderer->MakeGray();
}

void CSprite::Draw()
{
    // Only an owned renderer is drawn from here; a shared one is drawn by whoever holds it.
    if (_owns_renderer && _renderer) _renderer->Draw();
}

void CSprite::SetTextureScale(float inv_width, float inv_height)
{
    // These inverses turn frame texel coordinates into UVs: left 64 with inv_width 1/256 gives u
    // 0.25.
    _inv_tex_width = inv_width;
    _inv_tex_height = inv_height;
    _dirty |= dfTexCoords;
}

void CSprite::UpdateVertices()
{
    const uint32_t dirty = _dirty;
    if (dirty & dfPosition) {
        // Matrix order: pre-transform, then rotation, then translation.
        const CMatrix4 m = _pre_transform * _rotation * _translation;
        // Corners in vertex order: top-left, top-right, bottom-left, bottom-right.
        const float xs[4] = {_local_rect.left, _local_rect.right, _local_rect.left, _local_rect.right};
        const float ys[4] = {_local_rect.top, _local_rect.top, _local_rect.bottom, _local_rect.bottom};
        for (int i = 0; i < 4; ++i) {
            const CVector2 p = m.TransformCoord(xs[i], ys[i]);
            // Each corner is shifted half a pixel up and left.
            _vertices[i].x = p.x - 0.5f;
            _vertices[i].y = p.y - 0.5f;
        }
        if (_animation.IsPolygonEnabled()) _animation.GetPolygon().Transform(_rotation, _pre_transform, _translation);
    }
    if (dirty & dfTexCoords) {
        const AnimationFrame& f = _animation.GetCurrentFrame();
        float ul = f.left * _inv_tex_width, ur = f.right * _inv_tex_width;
        float vt = f.top * _inv_tex_height, vb = f.bottom * _inv_tex_height;
        // Flipping swaps the edge coordinates, so the frame is mirrored inside the same quad.
        if (_flip_x) std::swap(ul, ur);
        if (_flip_y) std::swap(vt, vb);
        SetQuadTexCoords(_vertices, ul, vt, ur, vb);
    }
    if (dirty & dfColors) {
        for (int i = 0; i < 4; ++i) _vertices[i].color = _colors[i];
    }
    // _dirty is cleared before the depth step, which still runs because it tests the local copy.
    _dirty = 0;
    if (dirty & dfDepth) {
        for (auto& v : _vertices) v.z = _z;
    }
}

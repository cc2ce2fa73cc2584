// The texture cache: sharing by name, the colour key, gray copies, the own DDS reader, failures
// and render resets.
#include "engine/render/engine_texture_internal.h"
#include "support/render_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace rendertest;

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A DDS file: header fields as given, then the image bytes.
std::vector<uint8_t> MakeDds(uint32_t width, uint32_t height, uint32_t pf_flags, const char* fourcc,
                             const uint32_t masks[4], const std::vector<uint8_t>& image,
                             uint32_t flags = 0x1007, uint32_t pitch = 0, uint32_t mips = 0)
{
    std::vector<uint8_t> b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    Put32(b, 4, 124);
    Put32(b, 8, flags);
    Put32(b, 12, height);
    Put32(b, 16, width);
    Put32(b, 20, pitch);
    Put32(b, 28, mips);
    Put32(b, 76, 32);
    Put32(b, 80, pf_flags);
    if (fourcc) std::memcpy(b.data() + 84, fourcc, 4);
    if (masks) {
        Put32(b, 88, 32);
        for (int i = 0; i < 4; ++i) Put32(b, 92 + 4 * i, masks[i]);
    }
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

const uint32_t kMasks8888[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
const uint32_t kMasks4444[4] = {0x0F00, 0x00F0, 0x000F, 0xF000};
const uint32_t kMasks565[4] = {0xF800, 0x07E0, 0x001F, 0};

std::vector<uint8_t> Le32(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> b;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

class TextureCache : public ::testing::Test {
protected:
    TextureCache() : _dir(kFixtureDir) { CTextureCacher::Instance().Clear(); }
    ~TextureCache() override { CTextureCacher::Instance().Clear(); }
    ScopedChdir _dir;
    RecordingEngine _engine;
};

TEST_F(TextureCache, OneTexturePerNormalisedName)
{
    auto& cache = CTextureCacher::Instance();
    CTexturePtr a = cache.GetTexture("Textures\\Keyed.png");
    CTexturePtr b = cache.GetTexture("textures\\\\KEYED.PNG");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetUseCount(), 2);
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_FLOAT_EQ(a->GetWidth(), 4.0f);
    EXPECT_FLOAT_EQ(a->GetHeight(), 2.0f);
    cache.Release(a);
    EXPECT_EQ(a->GetUseCount(), 1);
    cache.Release(CTexturePtr());  // nothing happens
}

TEST_F(TextureCache, ColourKeyMakesOpaqueBlackTransparent)
{
    for (const char* name : {"Textures\\Keyed.png", "Textures\\Keyed.tga"}) {
        CTexturePtr t = CTextureCacher::Instance().GetTexture(name);
        ASSERT_TRUE(t->IsLoaded()) << name;
        ASSERT_TRUE(t->RestorePixels()) << name;
        const auto& p = t->GetPixels();
        ASSERT_EQ(p.size(), 8u);
        EXPECT_EQ(p[0], 0x00000000u) << name;  // opaque black
        EXPECT_EQ(p[1], 0xFF010101u) << name;  // near black stays
        EXPECT_EQ(p[2], 0x80000000u) << name;  // half-transparent black stays
        EXPECT_EQ(p[3], 0xFFFFFFFFu) << name;
        EXPECT_EQ(p[4], 0x4DC8150Au) << name;
    }
}

TEST_F(TextureCache, MissingAndBrokenFilesAreLoggedOnceAndCachedEmpty)
{
    auto& cache = CTextureCacher::Instance();
    LogWatch log;
    CTexturePtr missing = cache.GetTexture("Textures\\Nowhere.png");
    CTexturePtr again = cache.GetTexture("Textures\\NOWHERE.png");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing, again);
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_FLOAT_EQ(missing->GetWidth(), 0.0f);
    EXPECT_EQ(log.Count("Error: failed to open texture file 'TEXTURES\\NOWHERE.PNG'!"), 1u);

    CTexturePtr broken = cache.GetTexture("Textures\\Broken.png");
    EXPECT_FALSE(broken->IsLoaded());
    EXPECT_TRUE(log.Has("Error: failed to create texture TEXTURES\\BROKEN.PNG (error code: 0x80004005)"));

    // No gray copy of nothing, and nothing cached under its gray name.
    LogWatch gray_log;
    EXPECT_FALSE(cache.GetGrayTexture(missing));
    EXPECT_TRUE(gray_log.Has("Creating clone texture TEXTURES\\NOWHERE.PNG failed."));
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_FALSE(cache.GetGrayTexture(CTexturePtr()));
}

TEST_F(TextureCache, GrayCopies)
{
    auto& cache = CTextureCacher::Instance();
    CTexturePtr plain = cache.GetTexture("Textures\\Keyed.png");
    CTexturePtr gray = cache.GetGrayTexture(plain);
    ASSERT_TRUE(gray);
    EXPECT_NE(gray, plain);
    EXPECT_TRUE(gray->IsGrayed());
    EXPECT_EQ(gray->GetName(), "TEXTURES\\KEYED.PNG(gray)");
    EXPECT_FLOAT_EQ(gray->GetWidth(), plain->GetWidth());
    EXPECT_FALSE(gray->HoldsPixels()) << "read from the source's file when first needed";
    ASSERT_TRUE(gray->RestorePixels());
    // blue 10, green 21, red 200 -> 15 in all three; alpha kept
    EXPECT_EQ(gray->GetPixels()[4], 0x4D0F0F0Fu);
    EXPECT_EQ(gray->GetPixels()[6], 0xFF000000u);  // pure red has no blue or green
    ASSERT_TRUE(plain->RestorePixels());
    EXPECT_EQ(plain->GetPixels()[4], 0x4DC8150Au); // the source is untouched

    EXPECT_EQ(cache.GetGrayTexture(plain), gray);
    EXPECT_EQ(cache.GetGrayTexture(gray), gray);  // a gray texture is its own gray copy
    EXPECT_EQ(gray->GetUseCount(), 3);
    EXPECT_FALSE(gray->Load());                   // a gray copy is never reloaded from a file
}

TEST_F(TextureCache, DeviceTexturesAreDroppedOnResetAndUploadedAgain)
{
    DeviceRecordingEngine engine;
    CTexturePtr t = CTextureCacher::Instance().GetTexture("Textures\\Keyed.png");
    ASSERT_NE(GetD3DTexture(*t), nullptr);
    EXPECT_TRUE(t->HasDeviceTexture());
    engine.SimulateDeviceReset();
    EXPECT_FALSE(t->HasDeviceTexture());
    EXPECT_NE(GetD3DTexture(*t), nullptr);
    EXPECT_TRUE(t->IsLoaded());
}

// A texture read from a file holds its CPU pixels only between its first need and its upload; they
// come back from the file when a gray copy or a new upload needs them. Pixels with no file behind
// them stay.
// A level's pictures are read and uploaded before it starts: those handed out while a set collects
// them (again-asked ones too), not those handed out before or after.
TEST_F(TextureCache, PicturesCollectedWhileLoadingArePreparedBeforeTheFirstDraw)
{
    DeviceRecordingEngine engine;
    auto& cache = CTextureCacher::Instance();
    CTexturePtr before = cache.GetTexture("Textures\\Square.png");
    CTextureCacher::PictureSet set;
    CTexturePtr keyed, again;
    {
        const CPictureCollector collect(set);
        keyed = cache.GetTexture("Textures\\Keyed.png");
        again = cache.GetTexture("Textures\\Square.png");
    }
    CTexturePtr after = cache.GetTexture("Textures\\Atlas.png");
    CTexturePtr broken;
    {
        const CPictureCollector collect(set);
        broken = cache.GetTexture("Textures\\Broken.png");
    }
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(CTextureCacher::Prepare(set), 2u) << "a picture that did not load is not prepared";
    EXPECT_TRUE(keyed->HasDeviceTexture());
    EXPECT_TRUE(again->HasDeviceTexture());
    EXPECT_FALSE(after->HasDeviceTexture());
    EXPECT_EQ(CTextureCacher::Prepare(set), 0u) << "prepared pictures are not read again";
    // A picture that went meanwhile is passed over.
    keyed.reset();
    cache.ReleaseUnused();
    EXPECT_EQ(CTextureCacher::Prepare(set), 0u);
}

// A gray copy asked for while a set collects (made then, or found made) belongs to the set: it is
// decoded and uploaded with it, not on its first draw.
TEST_F(TextureCache, AGrayCopyAskedForWhileCollectingIsPreparedWithTheSet)
{
    DeviceRecordingEngine engine;
    auto& cache = CTextureCacher::Instance();
    CTexturePtr plain = cache.GetTexture("Textures\\Keyed.png");
    CTextureCacher::PictureSet made, found;
    CTexturePtr gray, again;
    {
        const CPictureCollector collect(made);
        gray = cache.GetGrayTexture(plain);
    }
    {
        const CPictureCollector collect(found);
        again = cache.GetGrayTexture(plain);
    }
    ASSERT_EQ(again, gray);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(CTextureCacher::Prepare(made), 1u);
    EXPECT_TRUE(gray->HasDeviceTexture());
    EXPECT_FALSE(plain->HasDeviceTexture()) << "only what the set asked for";
}

TEST_F(TextureCache, PixelsFromAFileAreDroppedOnceUploadedAndReadAgainWhenNeeded)
{
    DeviceRecordingEngine engine;
    auto& cache = CTextureCacher::Instance();
    CTexturePtr plain = cache.GetTexture("Textures\\Keyed.png");
    EXPECT_FALSE(plain->HoldsPixels()) << "the header gives the size; the pixels wait for the first draw";
    EXPECT_FLOAT_EQ(plain->GetHeight(), 2.0f);
    ASSERT_NE(GetD3DTexture(*plain), nullptr);
    EXPECT_FALSE(plain->HoldsPixels());
    EXPECT_TRUE(plain->IsLoaded());
    EXPECT_FLOAT_EQ(plain->GetWidth(), 4.0f);

    // The gray copy is made from the file when first drawn, and drops its pixels in turn once uploaded.
    CTexturePtr gray = cache.GetGrayTexture(plain);
    ASSERT_TRUE(gray);
    EXPECT_FALSE(gray->HoldsPixels());
    ASSERT_NE(GetD3DTexture(*gray), nullptr);
    EXPECT_FALSE(gray->HoldsPixels());
    ASSERT_TRUE(gray->RestorePixels());
    EXPECT_EQ(gray->GetPixels()[4], 0x4D0F0F0Fu);   // read again and grayed again
    ASSERT_TRUE(plain->RestorePixels());
    EXPECT_EQ(plain->GetPixels()[0], 0x00000000u);   // the colour key applied again
    EXPECT_EQ(plain->GetPixels()[4], 0x4DC8150Au);

    // After a reset the next upload reads the file again.
    engine.SimulateDeviceReset();
    ASSERT_NE(GetD3DTexture(*plain), nullptr);
    EXPECT_FALSE(plain->HoldsPixels());

    const uint32_t made[2] = {0xFF102030u, 0x80405060u};
    CTexture created("created");
    ASSERT_TRUE(created.Create(2, 1, made));
    ASSERT_NE(GetD3DTexture(created), nullptr);
    EXPECT_TRUE(created.HoldsPixels());
    EXPECT_EQ(created.GetPixels()[1], 0x80405060u);
}

// A texture drawn with a tint that stays gets a tinted copy made from its pixels, read from its
// file for each copy (a few at most) and not kept: the renderer holds the plain and the tinted
// picture, nothing else. The file is decoded beside the frames, which draw the plain texture (the
// renderer tints it) meanwhile, never waiting for the decode. Pixels without a file behind them stay.
TEST_F(TextureCache, ATintedCopyIsMadeFromTheFileAndKeepsNoPixels)
{
    DeviceRecordingEngine engine;
    auto& cache = CTextureCacher::Instance();
    CTexturePtr tinted = cache.GetTexture("Textures\\Keyed.png");
    ASSERT_NE(GetD3DTexture(*tinted), nullptr);
    std::mutex watched;
    std::vector<std::thread::id> decoded_on;
    struct WatchEnd {
        ~WatchEnd() { SetPictureDecodeWatcher(nullptr); }
    } watch_end;
    SetPictureDecodeWatcher([&](const std::string&) {
        std::lock_guard<std::mutex> lock(watched);
        decoded_on.push_back(std::this_thread::get_id());
    });
    // Frames drawn with the tint until one draws a copy (the plain texture before); null when
    // none comes within a few seconds.
    auto tint_over_frames = [&](CTexture& t, uint32_t rgb) -> SDL_Texture* {
        for (int frame = 0; frame < 2000; ++frame, ++engine.frame_count) {
            SDL_Texture* drawn = CTexture::DeviceCopy::GetTinted(t, engine.GetDevice(), rgb);
            if (drawn != GetD3DTexture(t)) return drawn;
            if (frame >= 4) SDL_Delay(1);
        }
        return nullptr;
    };
    // A tint that stays over a few frames is drawn from a copy.
    SDL_Texture* copy = tint_over_frames(*tinted, 0x808080u);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(tinted->HoldsPixels());
    // Another tint reads the file again for its copy.
    SDL_Texture* second = tint_over_frames(*tinted, 0x404040u);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(tinted->HoldsPixels());
    EXPECT_EQ(decoded_on.size(), 2u) << "one decode for each copy";
    for (const std::thread::id& thread : decoded_on) EXPECT_NE(thread, std::this_thread::get_id());
    ASSERT_TRUE(tinted->RestorePixels());
    EXPECT_EQ(tinted->GetPixels()[4], 0x4DC8150Au) << "the file's pixels, untinted";

    const uint32_t made[2] = {0xFF102030u, 0x80405060u};
    CTexture created("created");
    ASSERT_TRUE(created.Create(2, 1, made));
    ASSERT_NE(tint_over_frames(created, 0x808080u), nullptr);
    ASSERT_TRUE(created.HoldsPixels());
    EXPECT_EQ(created.GetPixels()[0], 0xFF102030u) << "the tint went into the copy only";
}

// A tinted copy whose decoding fails on its thread (it throws) is not made: the plain texture is
// drawn on, the renderer tinting it, the failure is logged once and the file not decoded again.
TEST_F(TextureCache, ATintedCopyWhoseDecodingFailsLeavesThePlainTexture)
{
    DeviceRecordingEngine engine;
    CTexturePtr t = CTextureCacher::Instance().GetTexture("Textures\\Keyed.png");
    SDL_Texture* plain = GetD3DTexture(*t);
    ASSERT_NE(plain, nullptr);
    std::atomic<int> decodes{0};
    struct WatchEnd {
        ~WatchEnd() { SetPictureDecodeWatcher(nullptr); }
    } watch_end;
    SetPictureDecodeWatcher([&](const std::string&) {
        ++decodes;
        throw std::runtime_error("the decoder broke");
    });
    const LogWatch log;
    const std::string failed = "Error: failed to create texture TEXTURES\\KEYED.PNG (error code: 0x80004005)";
    // Frames drawn with one tint until the decode has failed (a few seconds at most), and a few more.
    int after = -1;
    for (int frame = 0; frame < 5000 && after < 10; ++frame, ++engine.frame_count) {
        EXPECT_EQ(CTexture::DeviceCopy::GetTinted(*t, engine.GetDevice(), 0x808080u), plain) << frame;
        if (after >= 0) ++after;
        else if (frame % 10 == 0 && log.Has(failed)) after = 0;
        if (frame >= 4) SDL_Delay(1);
    }
    EXPECT_GE(after, 0) << "the decode did not end";
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(log.Count("Error: a job failed (the decoder broke)."), 1u) << log.Text();
    EXPECT_EQ(log.Count(failed), 1u);
    EXPECT_EQ(GetD3DTexture(*t), plain);
}

TEST_F(TextureCache, AFileThatCannotBeReadAgainIsLoggedAndDrawnAsNothing)
{
    namespace fs = std::filesystem;
    DeviceRecordingEngine engine;
    const fs::path copy = fs::temp_directory_path() / "zf-texture-reread.png";
    fs::copy_file("Textures/Keyed.png", copy, fs::copy_options::overwrite_existing);
    CTexture t(copy.string());
    ASSERT_TRUE(t.Load());
    ASSERT_NE(GetD3DTexture(t), nullptr);
    fs::remove(copy);
    t.ReleaseDeviceTexture();   // as a render reset does
    LogWatch log;
    EXPECT_EQ(GetD3DTexture(t), nullptr);
    EXPECT_EQ(GetD3DTexture(t), nullptr);
    EXPECT_EQ(log.Count("Error: failed to open texture file '" + copy.string() + "'!"), 1u);
    EXPECT_TRUE(t.IsLoaded());   // the layout keeps its size
}

TEST_F(TextureCache, UnusedTexturesAreReleased)
{
    auto& cache = CTextureCacher::Instance();
    CTexturePtr kept = cache.GetTexture("Textures\\Keyed.png");
    cache.GetTexture("Textures\\Keyed.tga");
    CTexturePtr gray = cache.GetGrayTexture(kept);
    ASSERT_EQ(cache.GetCount(), 3u);
    EXPECT_EQ(cache.ReleaseUnused(), 1u);   // only the TGA was held by nothing
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_EQ(cache.GetTexture("Textures\\Keyed.png"), kept);
    gray.reset();
    kept.reset();
    EXPECT_EQ(cache.ReleaseUnused(), 2u);
    EXPECT_EQ(cache.GetCount(), 0u);
}

// Scenes taking turns over three pictures of the fixture folder: `first` and `second` as large as
// the size limit, `small` (8 x 8) below it; `At` draws some of them on a frame.
class SceneTurns : public TextureCache {
protected:
    void At(uint32_t frame, std::initializer_list<CTexture*> drawn)
    {
        engine.frame_count = frame;
        for (CTexture* t : drawn) ASSERT_NE(GetD3DTexture(*t), nullptr);
    }
    DeviceRecordingEngine engine;
    CTextureCacher& cache = CTextureCacher::Instance();
    CTexturePtr first = cache.GetTexture("Textures\\Keyed.png");
    CTexturePtr second = cache.GetTexture("Textures\\Keyed.tga");
    CTexturePtr small = cache.GetTexture("Textures\\Square.png");
    const size_t limit = size_t(first->GetWidth() * first->GetHeight());
};

// Scenes taking turns: entering a scene releases the pictures drawn neither in the scene left nor
// in the entered one's last visit (their uploads and kept pixels); they come back from their files
// when drawn again. Pictures under the size limit, and pictures without a file, stay.
TEST_F(SceneTurns, EnteringASceneReleasesWhatNeitherItNorTheSceneLeftShowed)
{
    CTexturePtr &menu = first, &game = second, &city = small;
    const auto at = [this](uint32_t frame, std::initializer_list<CTexture*> drawn) { At(frame, drawn); };

    cache.EnterScene("Menu", 0, true, limit);
    at(5, {menu.get()});
    cache.EnterScene("Game", 10, true, limit);
    at(12, {game.get()});
    EXPECT_TRUE(menu->HasDeviceTexture()) << "the scene left";
    cache.EnterScene("City", 20, true, limit);
    EXPECT_FALSE(menu->HasDeviceTexture()) << "shown neither by the level nor by the city";
    EXPECT_FALSE(menu->HoldsPixels());
    EXPECT_TRUE(game->HasDeviceTexture()) << "the scene left";
    at(25, {city.get()});
    cache.EnterScene("Game", 30, true, limit);
    EXPECT_TRUE(game->HasDeviceTexture() && city->HasDeviceTexture()) << "the game's last visit, the scene left";
    at(35, {game.get()});
    cache.EnterScene("Menu", 40, true, limit);
    EXPECT_FALSE(city->HasDeviceTexture()) << "shown neither by the level nor by the menu's last visit";
    EXPECT_TRUE(game->HasDeviceTexture());

    // Drawn again, a released picture is read from its file: the colour key applied again.
    at(45, {menu.get()});
    ASSERT_TRUE(menu->RestorePixels());
    EXPECT_EQ(menu->GetPixels()[0], 0x00000000u);

    // A renderer made again counts its frames from 0 again: nothing is taken for undrawn then.
    EXPECT_EQ(cache.EnterScene("Game", 3, true, limit), 0u);
    EXPECT_TRUE(menu->HasDeviceTexture());

    // A picture without a file keeps its upload: nothing could make it again.
    CTexture created("created");
    const std::vector<uint32_t> pixels(limit, 0xFF102030u);
    ASSERT_TRUE(created.Create(int(menu->GetWidth()), int(menu->GetHeight()), pixels.data()));
    ASSERT_NE(GetD3DTexture(created), nullptr);
    size_t bytes = 0;
    EXPECT_FALSE(created.ReleaseToFile(bytes));
    EXPECT_TRUE(created.HasDeviceTexture());
    EXPECT_EQ(bytes, 0u);

    // Only pictures of the given size or larger go: here the city's 8 x 8 one.
    at(50, {city.get()});
    EXPECT_EQ(cache.ReleaseDrawnOutside({}, {}, 64), size_t(64 * 4));
    EXPECT_FALSE(city->HasDeviceTexture());
    EXPECT_TRUE(menu->HasDeviceTexture() && game->HasDeviceTexture());
}

// A scene that keeps only what it showed itself: entering it releases what the scene left showed
// too. Once it has drawn its screen, what its last visit showed and this one did not goes; inside
// it, what it drew and then left out of view for a while goes.
TEST_F(SceneTurns, AScenesOwnPicturesOnlyAndWhatItStoppedShowing)
{
    CTexturePtr &level = first, &earlier = second, &city = small;
    const auto at = [this](uint32_t frame, std::initializer_list<CTexture*> drawn) { At(frame, drawn); };

    cache.EnterScene("Game", 0, false, limit);
    at(5, {level.get(), earlier.get()});
    cache.EnterScene("City", 10, true, limit);
    at(15, {city.get()});
    EXPECT_TRUE(level->HasDeviceTexture() && earlier->HasDeviceTexture()) << "kept for the next level";
    cache.EnterScene("Game", 20, false, limit);
    EXPECT_FALSE(city->HasDeviceTexture()) << "the city's pictures are not kept through a level";
    EXPECT_TRUE(level->HasDeviceTexture() && earlier->HasDeviceTexture()) << "the game's last visit";
    at(25, {level.get()});
    EXPECT_EQ(cache.SettleScene(26, limit), size_t(limit * 4));
    EXPECT_FALSE(earlier->HasDeviceTexture()) << "the last level's, not shown by this one";
    EXPECT_TRUE(level->HasDeviceTexture());

    // The city keeps the level's pictures; settling there leaves them alone.
    cache.EnterScene("City", 30, true, limit);
    at(32, {city.get()});
    EXPECT_EQ(cache.SettleScene(33, limit), 0u);
    EXPECT_TRUE(level->HasDeviceTexture());
    // Scrolled out of view: gone once not drawn for the idle frames, and only what this visit drew.
    at(40, {city.get()});
    EXPECT_EQ(cache.ReleaseIdle(45, 10, limit), 0u);
    EXPECT_EQ(cache.ReleaseIdle(51, 10, limit), size_t(64 * 4));
    EXPECT_FALSE(city->HasDeviceTexture());
    EXPECT_TRUE(level->HasDeviceTexture()) << "drawn before the visit: the kept level's";
}

// A resident picture (a font every screen writes with) keeps its upload through every sweep of
// the scene changes, where a picture of the same size drawn at the same frames goes.
TEST_F(SceneTurns, AResidentPictureStaysThroughEverySweep)
{
    CTexturePtr &font = first, &other = second;
    cache.SetResidentPictures({font->GetName()});
    cache.EnterScene("Menu", 0, true, limit);
    At(5, {font.get(), other.get()});
    cache.EnterScene("Game", 10, false, limit);
    EXPECT_TRUE(font->HasDeviceTexture());
    EXPECT_FALSE(other->HasDeviceTexture()) << "shown neither by the game's last visit nor kept";
    At(12, {font.get(), other.get()});
    EXPECT_EQ(cache.SettleScene(20, limit), 0u);
    EXPECT_EQ(cache.ReleaseIdle(40, 10, limit), size_t(limit * 4));
    EXPECT_TRUE(font->HasDeviceTexture());
    EXPECT_FALSE(other->HasDeviceTexture()) << "not drawn for the idle frames";
    cache.SetResidentPictures({});
    EXPECT_EQ(cache.ReleaseIdle(40, 10, limit), size_t(limit * 4)) << "resident no longer";
}

// An engine core with a software renderer that, like the real core, tells its reset listeners
// before its renderer goes.
class AnnouncingEngine : public RecordingEngine {
public:
    AnnouncingEngine()
    {
        _surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
        _device = _surface ? SDL_CreateSoftwareRenderer(_surface) : nullptr;
    }
    ~AnnouncingEngine() override
    {
        auto listeners = reset_listeners;
        for (auto& l : listeners) l.second(false);
        if (_device) SDL_DestroyRenderer(_device);
        if (_surface) SDL_FreeSurface(_surface);
    }
    SDL_Renderer* GetDevice() const override { return _device; }

private:
    SDL_Surface* _surface = nullptr;
    SDL_Renderer* _device = nullptr;
};

TEST_F(TextureCache, ListensToEveryEngineItUploadsTo)
{
    // Two engine cores one after the other at the same address: the cache hears the resets of
    // the second one too, and leaves it without a listener once the cache is emptied and gone.
    alignas(AnnouncingEngine) unsigned char storage[sizeof(AnnouncingEngine)];
    CTexturePtr t = CTextureCacher::Instance().GetTexture("Textures\\Keyed.png");

    auto* first = new (storage) AnnouncingEngine;
    ASSERT_NE(first->GetDevice(), nullptr);
    ASSERT_NE(GetD3DTexture(*t), nullptr);
    EXPECT_EQ(first->reset_listeners.size(), 1u);
    first->~AnnouncingEngine();
    EXPECT_FALSE(t->HasDeviceTexture());

    auto* second = new (storage) AnnouncingEngine;
    ASSERT_NE(GetD3DTexture(*t), nullptr);
    ASSERT_NE(GetD3DTexture(*t), nullptr);     // one upload, one listener
    EXPECT_EQ(second->reset_listeners.size(), 1u);
    second->SimulateDeviceReset();
    EXPECT_FALSE(t->HasDeviceTexture());

    // Emptying the cache drops uploads even of textures held elsewhere.
    ASSERT_NE(GetD3DTexture(*t), nullptr);
    CTextureCacher::Instance().Clear();
    EXPECT_FALSE(t->HasDeviceTexture());
    second->~AnnouncingEngine();
}

TEST(DdsReader, DecodesTheAcceptedFormats)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int width, height;
        CTexture::EFormat format;
        std::vector<uint32_t> pixels;
    };
    // DXT1 four-colour block: red, blue and the two thirds between them.
    std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
    // DXT1 three-colour block (c0 <= c1): index 3 is transparent.
    std::vector<uint8_t> dxt1a = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00};
    // DXT3: explicit alpha nibbles 0, F, 8, ... then a white colour block.
    std::vector<uint8_t> dxt3 = {0xF0, 0x08, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // DXT5: alpha 255 and 0 with indices 0, 1, 2; white colour block.
    std::vector<uint8_t> dxt5 = {0xFF, 0x00, 0x88, 0x00, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    std::vector<uint8_t> a4r4g4b4 = {0x2F, 0xF1, 0x00, 0x80};
    // Rows padded to a pitch of 12 bytes.
    std::vector<uint8_t> padded = Le32({0xFF102030, 0x80405060, 0xDEADBEEF, 0x01020304, 0xFFFFFFFF, 0});

    Case cases[] = {
        {"A8R8G8B8", MakeDds(2, 2, 0x41, nullptr, kMasks8888, Le32({0xFF112233, 0x00000000, 0x80FF0000, 0xFF000000})),
         2, 2, CTexture::fmtA8R8G8B8, {0xFF112233, 0x00000000, 0x80FF0000, 0xFF000000}},
        {"A8R8G8B8 with pitch", MakeDds(2, 2, 0x41, nullptr, kMasks8888, padded, 0x100F, 12),
         2, 2, CTexture::fmtA8R8G8B8, {0xFF102030, 0x80405060, 0x01020304, 0xFFFFFFFF}},
        {"A4R4G4B4", MakeDds(2, 1, 0x41, nullptr, kMasks4444, a4r4g4b4),
         2, 1, CTexture::fmtA4R4G4B4, {0xFF1122FF, 0x88000000}},
        {"DXT1", MakeDds(4, 1, 4, "DXT1", nullptr, dxt1), 4, 1, CTexture::fmtDXT1,
         {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
        {"DXT1 one-bit alpha", MakeDds(4, 1, 4, "DXT1", nullptr, dxt1a), 4, 1, CTexture::fmtDXT1,
         {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000}},
        {"DXT3", MakeDds(4, 1, 4, "DXT3", nullptr, dxt3), 4, 1, CTexture::fmtDXT3,
         {0x00FFFFFF, 0xFFFFFFFF, 0x88FFFFFF, 0x00FFFFFF}},
        {"DXT5", MakeDds(4, 1, 4, "DXT5", nullptr, dxt5), 4, 1, CTexture::fmtDXT5,
         {0xFFFFFFFF, 0x00FFFFFF, 0xDAFFFFFF, 0xFFFFFFFF}},
        // A mip-map count without a linear size: the top level is read, the rest ignored.
        {"mip-mapped", MakeDds(1, 1, 0x41, nullptr, kMasks8888, Le32({0xFF445566, 0x11111111}), 0x21007, 0, 2),
         1, 1, CTexture::fmtA8R8G8B8, {0xFF445566}},
    };
    for (const auto& c : cases) {
        DdsImage image;
        ASSERT_TRUE(ReadDdsImage(c.file, image)) << c.what;
        EXPECT_EQ(image.width, c.width) << c.what;
        EXPECT_EQ(image.height, c.height) << c.what;
        EXPECT_EQ(image.format, c.format) << c.what;
        ASSERT_EQ(image.pixels.size(), c.pixels.size()) << c.what;
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(image.pixels[i], c.pixels[i]) << c.what << " pixel " << i;
    }
}

TEST(DdsReader, RefusesWhatItCannotUse)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* log;  // null: not a DDS file, no message
    } cases[] = {
        {"empty", {}, nullptr},
        {"a PNG", {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, nullptr},
        {"header only", std::vector<uint8_t>(MakeDds(2, 2, 0x41, nullptr, kMasks8888, {})), "Error: corrupted dds file!"},
        {"short image", MakeDds(2, 2, 0x41, nullptr, kMasks8888, Le32({1, 2, 3})), "Error: corrupted dds file!"},
        {"R5G6B5", MakeDds(1, 1, 0x40, nullptr, kMasks565, {1, 2, 3, 4}), "Error: unknown dds format!"},
        {"unknown four-cc", MakeDds(4, 4, 4, "ATI2", nullptr, std::vector<uint8_t>(16)), "Error: unknown dds format!"},
        {"huge", MakeDds(1u << 30, 1u << 30, 0x41, nullptr, kMasks8888, {1, 2, 3, 4}), "Error: corrupted dds file!"},
        {"zero width", MakeDds(0, 4, 0x41, nullptr, kMasks8888, {1, 2, 3, 4}), "Error: corrupted dds file!"},
    };
    for (const auto& c : cases) {
        LogWatch log;
        DdsImage image;
        EXPECT_FALSE(ReadDdsImage(c.file, image)) << c.what;
        if (c.log) {
            EXPECT_TRUE(log.Has(c.log)) << c.what;
        }
        else EXPECT_EQ(log.Text().find("Error"), std::string::npos) << c.what;
    }
}

TEST(DdsReader, UnknownFormatFallsBackToTheGeneralDecoder)
{
    RecordingEngine engine;
    const std::string path = std::filesystem::temp_directory_path() / "zf-render-565.dds";
    {
        auto bytes = MakeDds(1, 1, 0x40, nullptr, kMasks565, {1, 2, 3, 4});
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    LogWatch log;
    CTexture t(path);
    EXPECT_FALSE(t.Load());
    EXPECT_TRUE(log.Has("Error: unknown dds format!"));
    EXPECT_TRUE(log.Has("Error: failed to create texture " + path + " (error code: 0x80004005)"));
    std::filesystem::remove(path);
}

} // namespace

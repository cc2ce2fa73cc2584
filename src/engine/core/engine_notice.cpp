/*
 * Shows a note to the player in a window of its own, lettered with the game's bitmap font instead
 * of a system message box. ReadFont turns the first language's font XML into a glyph rectangle and
 * an advance per byte. LayNoticeLines wraps the text to the column by those advances.
 * ShowNoticeWindow opens a software-rendered window, redraws the lines with DrawLine on each pass
 * of its loop, and frees everything in reverse order. It starts SDL's video only when video is not
 * yet running, and stops it only in that case.
 */
#include "engine/core/engine_notice.h"

#include <SDL.h>
#include <SDL_image.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "engine/core/engine_core.h"

namespace {

// How often an open note asks whether what it tells still holds.
constexpr uint32_t kAskEveryMs = 250;

// A letter's rectangle in the font texture, in pixels; a zero width draws nothing.
struct Glyph {
    int x = 0, y = 0, w = 0, h = 0;
};

// The first font of the first language's fonts file, as its letters' rectangles.
struct NoticeFont {
    std::string texture;
    std::array<Glyph, 256> glyphs {};
    // Each byte's step to the right, equal to its glyph width; zero marks a byte the font has no
    // letter for.
    int advance[256] {};
    int height = 0;
};

// Backslashes in paths from the XML become slashes, so the path works under the game folder on
// this host.
std::string HostPathIn(const std::string& folder, std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return folder + "/" + path;
}

bool LoadXml(pugi::xml_document& doc, const std::string& path)
{
    return bool(doc.load_file(path.c_str()));
}

// Each letter runs from its pos_x to one pixel before the next letter's pos_x. With 'a' at 10, 'b'
// at 17 and x_right 25, 'a' is 7 wide and 'b' is 9.
bool ReadFont(const std::string& folder, NoticeFont& font)
{
    pugi::xml_document languages, fonts;
    if (!LoadXml(languages, HostPathIn(folder, "Settings/Languages.xml"))) return false;
    const std::string file = languages.child("Languages").child("Language").attribute("fonts_file").as_string();
    if (file.empty() || !LoadXml(fonts, HostPathIn(folder, "Settings/" + file))) return false;
    const pugi::xml_node node = fonts.child("Fonts").child("Font");
    font.texture = HostPathIn(folder, node.attribute("texture").as_string());
    for (const pugi::xml_node line : node.children("Line")) {
        const int top = line.attribute("y_top").as_int(), bottom = line.attribute("y_bottom").as_int();
        font.height = std::max(font.height, bottom - top + 1);
        // A previous of -1 means no letter is open to close.
        int previous = -1, previous_x = 0;
        auto close = [&](int right) {
            if (previous < 0) return;
            font.glyphs[previous] = Glyph {previous_x, top, std::max(0, right - previous_x + 1), bottom - top + 1};
            font.advance[previous] = font.glyphs[previous].w;
        };
        for (const pugi::xml_node letter : line.children("Letter")) {
            const int code = letter.attribute("ascii").as_int(-1), x = letter.attribute("pos_x").as_int();
            close(x - 1);
            // A code outside 1..255 gets no glyph, but its pos_x still ends the letter before it.
            previous = code >= 1 && code <= 255 ? code : -1;
            previous_x = x;
        }
        // The line's last letter runs to the line's x_right.
        close(line.attribute("x_right").as_int());
    }
    const int unknown = node.attribute("unknown_letter").as_int(-1);
    // From byte 32 up, every byte left without a letter borrows the unknown_letter glyph; control
    // bytes stay empty.
    for (int c = 32; c < 256; ++c)
        if (font.advance[c] == 0 && unknown > 0 && unknown < 256) {
            font.glyphs[c] = font.glyphs[unknown];
            font.advance[c] = font.advance[unknown];
        }
    // A font without a height or a letter for 'a' counts as unreadable.
    return font.height > 0 && font.advance[int('a')] > 0;
}

void DrawLine(SDL_Renderer* renderer, SDL_Texture* texture, const NoticeFont& font, const std::string& line, int x, int y)
{
    // Reading through unsigned char makes bytes above 127 index 128..255 instead of going
    // negative.
    for (unsigned char c : line) {
        const Glyph& g = font.glyphs[c];
        const SDL_Rect from {g.x, g.y, g.w, g.h}, to {x, y, g.w, g.h};
        if (g.w > 0) SDL_RenderCopy(renderer, texture, &from, &to);
        x += font.advance[c];
    }
}

} // namespace

// Each newline starts a paragraph, and an empty paragraph yields an empty line, so "\n\n" leaves a
// blank line. Runs of spaces collapse to one.
std::vector<std::string> LayNoticeLines(const std::string& text, int width, const int (&advance)[256])
{
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        std::istringstream words(paragraph);
        std::string line;
        int line_w = 0;
        for (std::string word; words >> word;) {
            int word_w = 0;
            for (unsigned char c : word) word_w += advance[c];
            const int space = line.empty() ? 0 : advance[static_cast<unsigned char>(' ')];
            // With width 100, line_w 90, space 5 and a word of 10: 105 > 100, so the word starts a
            // new line. The non-empty test lets an overlong word stand alone.
            if (!line.empty() && line_w + space + word_w > width) {
                lines.push_back(line);
                line.clear();
                line_w = 0;
            }
            line_w += (line.empty() ? 0 : advance[static_cast<unsigned char>(' ')]) + word_w;
            line += (line.empty() ? "" : " ") + word;
        }
        lines.push_back(line);
    }
    return lines;
}

bool ShowNoticeWindow(const std::string& title, const std::string& text, const std::string& game_folder,
                      uint32_t timeout_ms, const std::function<bool()>& still_true)
{
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (!CanShowMessageBox(asked, SDL_getenv("DISPLAY"), SDL_getenv("WAYLAND_DISPLAY"))) return false;
    NoticeFont font;
    if (!ReadFont(game_folder, font)) return false;
    // Records whether this call started video, so that only then is it stopped at the end.
    const bool started = !SDL_WasInit(SDL_INIT_VIDEO);
    if (started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    bool shown = false;
    constexpr int kWidth = 600, kMargin = 24;
    const std::vector<std::string> lines = LayNoticeLines(text + "\n\nClick or press a key to close this note.",
                                                          kWidth - 2 * kMargin, font.advance);
    // Each line takes the font height plus 2 pixels. Three lines of a 20-pixel font give 48 + 66 =
    // 114.
    const int height = 2 * kMargin + int(lines.size()) * (font.height + 2);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, height,
                                          SDL_WINDOW_ALWAYS_ON_TOP);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Surface* surface = renderer ? IMG_Load(font.texture.c_str()) : nullptr;
    SDL_Texture* letters = surface ? SDL_CreateTextureFromSurface(renderer, surface) : nullptr;
    // Counts as shown once the letters' texture exists, even if the player closes the note at
    // once.
    if (letters) {
        shown = true;
        SDL_SetTextureBlendMode(letters, SDL_BLENDMODE_BLEND);
        // The colour mod tints the glyphs dark brown; blending keeps their transparent parts.
        SDL_SetTextureColorMod(letters, 0x3A, 0x26, 0x18);
        SDL_RaiseWindow(window);
        const uint32_t since = SDL_GetTicks();
        uint32_t asked = since;
        // Unsigned tick differences stay correct when SDL_GetTicks wraps.
        for (bool open = true; open && SDL_GetTicks() - since < timeout_ms;) {
            // still_true is asked at most every kAskEveryMs; a false answer closes the note.
            if (still_true && SDL_GetTicks() - asked >= kAskEveryMs) {
                asked = SDL_GetTicks();
                if (!still_true()) break;
            }
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                const bool closed = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE;
                // A button's release, not its press, closes the note.
                if (e.type == SDL_QUIT || closed || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_KEYDOWN) open = false;
            }
            // A warm paper with a dark frame, the lines on it in the game's letters.
            SDL_SetRenderDrawColor(renderer, 0x5A, 0x3C, 0x22, 0xFF);
            SDL_RenderClear(renderer);
            const SDL_Rect paper {4, 4, kWidth - 8, height - 8};
            SDL_SetRenderDrawColor(renderer, 0xF6, 0xEB, 0xD2, 0xFF);
            SDL_RenderFillRect(renderer, &paper);
            int y = kMargin;
            for (const std::string& line : lines) {
                DrawLine(renderer, letters, font, line, kMargin, y);
                y += font.height + 2;
            }
            SDL_RenderPresent(renderer);
            SDL_Delay(30);
        }
    }
    // Freed in reverse order of creation, each only if it was made, so a failure at any step still
    // cleans up.
    if (letters) SDL_DestroyTexture(letters);
    if (surface) SDL_FreeSurface(surface);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shown;
}

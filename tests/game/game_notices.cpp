// The notice of a failed save on the shipped game folder: over each screen it is shown on, grown to
// its full height, it covers none of the controls that screen or the dialogs it opens offer.
#include "support/recording_engine.h"
#include "support/test_support.h"

#include "engine/base/engine_xml.h"
#include "engine/render/engine_texture.h"
#include "engine/text/engine_langtext.h"
#include "game/game_panels.h"
#include "settings/main_userfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct ControlSpot {
    std::string where;   // dialog / id
    FRect rect;
};

// The controls that take input (not the panels, pictures and texts they lie on) of the dialogs of a
// layout file; `dialogs` names those the screen shows, none: all of the file.
std::vector<ControlSpot> InputControls(const std::string& file, const std::vector<std::string>& dialogs)
{
    std::vector<ControlSpot> spots;
    const CXMLFile layout("Settings\\" + file);
    const CXMLNodeList all = layout.SelectNodes("/Dialogs/*");
    for (int d = 0; d < all.GetLength(); ++d) {
        const CXMLNode dialog = all.GetItem(d);
        if (!dialogs.empty() && std::find(dialogs.begin(), dialogs.end(), dialog.GetName()) == dialogs.end()) continue;
        const CXMLNodeList controls = dialog.SelectNodes(".//Control");
        for (int c = 0; c < controls.GetLength(); ++c) {
            const CXMLNode control = controls.GetItem(c);
            const std::string type = control.GetAttribute("type");
            if (type == "PANEL" || type == "IMAGE" || type == "LABEL") continue;
            const float left = control.GetFloatAttribute("left"), top = control.GetFloatAttribute("top");
            spots.push_back({dialog.GetName() + "/" + control.GetAttribute("id"),
                             FRect{left, top, left + control.GetFloatAttribute("width"),
                                   top + control.GetFloatAttribute("height")}});
        }
    }
    return spots;
}

bool Overlap(const FRect& a, const FRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(SaveFailureNotice, CoversNoControlOfTheScreenItIsShownOn)
{
    zftest::ScopedChdir dir(ZF_GAME_DATA_DIR);
    CTextureCacher::Instance().Clear();
    RecordingEngine engine;
    CTextKeeper::Instance().SelectLanguage(0);
    struct Layout {
        const char* file;
        std::vector<std::string> dialogs;
    };
    struct Screen {
        const char* scene;
        std::vector<Layout> layouts;
    };
    // The city shows the game screen's top panel, pause and help.
    const Screen screens[] = {
        {"Menu", {{"DialogsMenu.xml", {}}}},
        {"Selector", {{"DialogsSelector.xml", {}}}},
        {"Game", {{"DialogsGame.xml", {}}}},
        {"City", {{"DialogsCity.xml", {}}, {"DialogsGame.xml", {"GameTopDialog", "PauseDialog", "HelpDialog"}}}},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.scene);
        NoteUserFileSave(true);
        NoteUserFileSave(false);
        CSaveFailureNotice notice;
        // Grown to its full height.
        for (int frame = 0; frame < 60; ++frame) notice.Draw(screen.scene);
        ASSERT_TRUE(notice.IsShowing());
        CStaticLabel text = notice.GetMessage();
        ASSERT_FLOAT_EQ(text.GetHeight(), 30.0f);
        text.Rebuild();
        const TextStyle& style = text.GetLabel().style;
        FRect box = text.GetBoundingBox();
        box.right += std::max(0.0f, float(style.shadow_offset_x));
        box.bottom += std::max(0.0f, float(style.shadow_offset_y));
        EXPECT_GT(box.Width(), 300.0f) << "both lines laid out";
        EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= 800 && box.bottom <= 600)
            << "off the screen: " << box.left << "," << box.top << " - " << box.right << "," << box.bottom;
        size_t controls = 0;
        for (const Layout& layout : screen.layouts)
            for (const ControlSpot& spot : InputControls(layout.file, layout.dialogs)) {
                ++controls;
                EXPECT_FALSE(Overlap(box, spot.rect))
                    << "covers " << spot.where << " (notice " << box.left << "," << box.top << " - " << box.right
                    << "," << box.bottom << ")";
            }
        EXPECT_GT(controls, 5u) << "the layouts were not read";
    }
    NoteUserFileSave(true);
}

} // namespace

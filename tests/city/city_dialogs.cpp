// The city's dialogs: the shop's pages of items, buy buttons, selection, prices and blink; the result
// codes of every dialog; the game won pages; the epoch ring; the relax screen's fade; the shipped
// layouts against the code, and pictures drawn by the real engine core (ZF_CITY_SHOTS=<folder>
// writes them as PNG).
#include "support/gui_test_util.h"

#include "city/city_dialogs.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_xml.h"
#include "engine/core/engine_core_internal.h"
#include "engine/sound/engine_soundqueue.h"
#include "engine/text/engine_langtext.h"
#include "game/game_panels.h"
#include "gui/gui_kinds.h"
#include "player/player_gamevalues.h"
#include "player/player_prices.h"
#include "player/player_profiles.h"
#include "player/player_resources.h"
#include "player/player_user.h"
#include "settings/main_userfiles.h"
#include "support/dialog_shots.h"
#include "support/pixel_compare.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace guitest;

namespace {

// Builds the layout the fixture parses. Each of the four shop slots stacks its image, its mark and
// its three buy buttons on one rectangle, so what a slot shows depends only on which controls are
// visible. The page control opens with an empty page 0, which is the page the shop shows when no
// mark is hovered. After it come six description pages for the six items of SixItems.
std::string ShopLayout()
{
    std::ostringstream s;
    s << "<Dialogs><ShopDialog>";
    for (int i = 0; i < 4; ++i) {
        // Slot x positions are 100, 250, 400 and 550. Each slot is 112 wide, so a pointer at a
        // slot's centre touches no other slot.
        const int x = 100 + i * 150;
        s << "<Control type=\"IMAGE\" id=\"ID_IMAGE_" << i << "\" left=\"" << x << "\" top=\"400\" width=\"112\" height=\"84\"/>"
          << "<Control type=\"IMAGE\" id=\"ID_MARK_" << i << "\" left=\"" << x << "\" top=\"400\" width=\"112\" height=\"84\"/>";
        // Buy buttons are named ID_BUY_<R|G|B>_<slot>. Buttons() below reads back which of the
        // three is visible in each slot.
        for (const char* b : {"R", "G", "B"})
            s << "<Control type=\"BUTTON\" id=\"ID_BUY_" << b << "_" << i << "\" left=\"" << x
              << "\" top=\"500\" width=\"112\" height=\"30\"/>";
    }
    // Continue and finish-game share one rectangle, and finish-game starts hidden. The last-level
    // test expects the shop to show exactly one of the two. The shop's page control begins with
    // its empty page 0 here.
    s << R"(<Control type="BUTTON" id="ID_CONTINUE" left="300" top="550" width="100" height="30"/>
        <Control type="BUTTON" id="ID_FINISH_GAME" left="300" top="550" width="100" height="30" visible="0"/>
        <Control type="BUTTON" id="ID_SHOP_LEFT" left="20" top="420" width="40" height="40"/>
        <Control type="BUTTON" id="ID_SHOP_RIGHT" left="740" top="420" width="40" height="40"/>
        <Control type="PAGECONTROL" id="ID_PAGES" left="500" top="150" width="296" height="200"><Page/>)";
    // Pages 1..6 match the help_page values 1..6 that SixItems assigns, so item i is described on
    // page i + 1.
    for (int p = 1; p <= 6; ++p) {
        s << "<Page>";
        // Each description page holds the three price labels at one spot. The hover test relies on
        // page 3, the page of item 2, having no staff label.
        for (const char* id : {"ID_MONEY", "ID_STAFF", "ID_FOOD"}) {
            if (p == 3 && std::string(id) == "ID_STAFF") continue;   // a page without a staff price
            s << "<Control type=\"LABEL\" id=\"" << id << "\" caption=\"Dlg_value\" left=\"510\" top=\"300\"/>";
        }
        s << "</Page>";
    }
    // These are the other dialogs. The epoch dialog has three pages, a ring growing from 16 to 40
    // and the sound name the test reads back through GetSound. The game won dialog has three pages
    // for the arrow test. The relax dialog's two labels are the lines whose fade is timed.
    s << R"(</Control></ShopDialog>
      <EpochCompleteDialog sound="episode_complete">
        <Control type="PAGECONTROL" id="ID_PAGES" left="200" top="290" width="400" height="90"><Page/><Page/><Page/></Control>
        <Control type="BUTTON" id="ID_OK" left="350" top="400" width="100" height="30"/>
        <Ring id="ID_EPOCH_RING" centre_x="400" centre_y="190" begin="16" end="40" speed="4">
          <graphics texture="Textures\Menu\Button.png" tex_rect="0 0 16 16" width="16" height="16"/></Ring>
      </EpochCompleteDialog>
      <EpochAllCompleteDialog><Control type="BUTTON" id="ID_OK" left="350" top="400" width="100" height="30"/></EpochAllCompleteDialog>
      <GameEndWarningDialog>
        <Control type="BUTTON" id="ID_YES" left="200" top="400" width="100" height="30"/>
        <Control type="BUTTON" id="ID_NO" left="400" top="400" width="100" height="30"/>
      </GameEndWarningDialog>
      <GameCompleteFailDialog><Control type="BUTTON" id="ID_OK" left="350" top="400" width="100" height="30"/></GameCompleteFailDialog>
      <GameCompleteWonDialog>
        <Control type="PAGECONTROL" id="ID_PAGES" left="200" top="200" width="400" height="120"><Page/><Page/><Page/></Control>
        <Control type="BUTTON" id="ID_BACKWARD" left="200" top="350" width="40" height="40"/>
        <Control type="BUTTON" id="ID_FORWARD" left="560" top="350" width="40" height="40"/>
        <Control type="BUTTON" id="ID_CONTINUE" left="200" top="420" width="100" height="30"/>
        <Control type="BUTTON" id="ID_EXIT" left="400" top="420" width="100" height="30"/>
      </GameCompleteWonDialog>
      <RelaxDialog>
        <Control type="LABEL" id="ID_OWNER" caption="Dlg_text" left="400" top="100"/>
        <Control type="LABEL" id="ID_MESSAGE" caption="Dlg_option" left="400" top="140"/>
        <Control type="BUTTON" id="ID_RELAX" left="700" top="20" width="40" height="40"/>
      </RelaxDialog>
    </Dialogs>)";
    return s.str();
}

// Six constructions of one epoch: two pages of items. States: affordable, bought, too expensive ...
const int kStates[6] = {sisAffordable, sisBought, sisTooExpensive, sisAffordable, sisTooExpensive, sisBought};

// Builds six items with ids 101..106 and states from kStates; bought is true only for sisBought.
// help_page i + 1 links each item to its description page. The texture parameter lets the drawing
// test use another picture.
std::vector<ShopItem> SixItems(const std::string& icon_texture = "Textures\\Menu\\Button.png")
{
    std::vector<ShopItem> items;
    for (int i = 0; i < 6; ++i) {
        ShopItem item;
        item.construct_id = 101 + i;
        item.state = kStates[i];
        item.bought = item.state == sisBought;
        item.description.help_page = i + 1;
        item.description.icon.texture = icon_texture;
        // Each item gets its own 10-pixel-wide strip of the texture. For example, item 2 gets {20,
        // 0, 30, 10}.
        const float rect[4] = {float(i * 10), 0.0f, float(i * 10 + 10), 10.0f};
        std::copy(rect, rect + 4, item.description.icon.tex_rect);
        items.push_back(item);
    }
    return items;
}

// Every construction costs 100 money, 50 staff and 30 food.
void LoadPrices(const std::string& dir)
{
    // Writes a construction price table for the ids 101..106 that SixItems uses, so every hovered
    // item has a price.
    std::ostringstream s;
    s << "<Resources>";
    for (int id = 101; id <= 106; ++id)
        s << "<ResConstructoin type=\"" << id << "\" update_id=\"0\"><Resource type=\"1\" amount=\"100\"/>"
          << "<Resource type=\"2\" amount=\"50\"/><Resource type=\"3\" amount=\"30\"/></ResConstructoin>";
    s << "</Resources>";
    // The file goes to the fixture's temporary folder. It is then loaded into the global
    // construction price table that the shop reads when a mark is hovered.
    const std::string path = dir + "/ConstructionRes.xml";
    zftest::WriteText(path, s.str());
    GetConstructionRes().Load(path);
}

// Rebuilds the label before reading it. The price checks compare this rebuilt text, such as "100"
// or "30".
std::string Text(CMenuLabel* label)
{
    label->GetLabel().Rebuild();
    return label->GetLabel().GetText();
}

// Each test gets the parsed test layout, a fresh GUI environment and a temporary folder. The
// fixture also resets two pieces of global state that some tests change: the is_last_level flag
// and the assigned resources.
class CityDialogs : public ::testing::Test {
protected:
    CityDialogs()
    {
        const std::string text = ShopLayout();
        layout.LoadXml(std::vector<uint8_t>(text.begin(), text.end()));
        // Registers the flag so it exists before any shop reads it. It is then set to false,
        // because an earlier test may have left it true.
        GetGlobalVars().RegisterBool("is_last_level", false);
        GetGlobalVars().SetBool("is_last_level", false);
    }
    ~CityDialogs() override
    {
        // Turns the flag off again and empties the resources that the hover test assigned, so the
        // next test starts from none.
        GetGlobalVars().SetBool("is_last_level", false);
        GetResources().Assign({});
    }

    // Finds a dialog's node in the test layout by its element name under Dialogs.
    CXMLNode Dialog(const std::string& name) const { return layout.SelectSingleNode("//Dialogs/" + name); }

    // One frame with the pointer at (x, y) and the left button held or not.
    void Frame(CBaseDialog& d, int x = 0, int y = 0, bool down = false)
    {
        // Input is set before Process so the dialog reads this frame's pointer and keys. The sound
        // queue is then updated so a sample queued during this frame reaches env.sound, which the
        // epoch test counts.
        env.mouse.Frame(x, y, down);
        env.keyboard.Frame({});
        d.Process();
        g_SoundQueue.Update();
    }
    bool RunUntil(CBaseDialog& d, const std::function<bool()>& done, int limit = 300)
    {
        // Runs frames with the pointer at (0, 0) and the button up, for at most `limit` frames. A
        // dialog that never reaches the condition then fails the caller's ASSERT instead of
        // hanging. The result is the condition itself, not the frame count.
        for (int i = 0; i < limit && !done(); ++i) Frame(d);
        return done();
    }
    void Click(CBaseDialog& d, const std::string& id)
    {
        const CBaseControlPtr c = d.GetControl(id);
        // Aims at the control's centre. For example, ID_CONTINUE at left 300 and width 100 gives x
        // = 350.
        const int x = int(c->GetX() + c->GetWidth() / 2), y = int(c->GetY() + c->GetHeight() / 2);
        // Three frames give one full press-and-release cycle over the control, starting from a
        // button that is up.
        for (bool down : {false, true, false}) Frame(d, x, y, down);
    }
    void Hover(CBaseDialog& d, const std::string& id)
    {
        const CBaseControlPtr c = d.GetControl(id);
        // A single frame with the button up, so the pointer enters the control without clicking
        // it.
        Frame(d, int(c->GetX() + c->GetWidth() / 2), int(c->GetY() + c->GetHeight() / 2));
    }
    bool Visible(const CBaseDialog& d, const std::string& id) { return d.GetControl(id)->IsVisible(); }
    // The visible buy button of each slot ("R", "G", "B", "-" for none, "+" for several).
    std::string Buttons(const CBaseDialog& d)
    {
        // One character per slot. The first page of SixItems, for example, gives "RGBR":
        // affordable, bought, too expensive, affordable.
        std::string out;
        for (int i = 0; i < 4; ++i) {
            std::string shown;
            for (const char* b : {"R", "G", "B"})
                if (Visible(d, std::string("ID_BUY_") + b + "_" + std::to_string(i))) shown += b;
            out += shown.empty() ? "-" : shown.size() > 1 ? "+" : shown;
        }
        return out;
    }
    std::string Marks(const CBaseDialog& d)
    {
        std::string out;
        // "M" where the slot's mark is visible. On the first page of SixItems this gives "M-MM",
        // because the bought item has no mark.
        for (int i = 0; i < 4; ++i) out += Visible(d, "ID_MARK_" + std::to_string(i)) ? "M" : "-";
        return out;
    }

    GuiEnvironment env{kCatalogue};
    CXMLFile layout;
    // The folder where LoadPrices and the relax test write their XML files.
    zftest::TempDir dir;
};

TEST_F(CityDialogs, ShopPagesItsItemsFourAtATimeWithTheButtonOfEachState)
{
    CShopPanel shop;
    ASSERT_TRUE(shop.Load(Dialog("ShopDialog")));
    shop.SetItems(SixItems());
    // Six items at four per page make two pages: items 0..3 on page 0 and items 4..5 on page 1.
    EXPECT_EQ(shop.GetItemPageCount(), 2);
    EXPECT_EQ(shop.GetShownCount(), 4u);
    // affordable: R and a mark; bought: G and no mark; too expensive: B and a mark.
    EXPECT_EQ(Buttons(shop), "RGBR");
    EXPECT_EQ(Marks(shop), "M-MM");
    EXPECT_EQ(shop.GetItems()[0].button_id, "ID_BUY_R_0");
    EXPECT_EQ(shop.GetItems()[1].button_id, "ID_BUY_G_1");
    EXPECT_EQ(shop.GetItems()[2].button_id, "ID_BUY_B_2");
    EXPECT_TRUE(Visible(shop, "ID_SHOP_RIGHT"));
    // On the first page the left arrow is disabled and only the right arrow leads anywhere.
    EXPECT_FALSE(shop.GetControl("ID_SHOP_LEFT")->IsEnabled());
    EXPECT_TRUE(shop.GetControl("ID_SHOP_RIGHT")->IsEnabled());

    // The second page shows the last two; the slots without an item keep nothing of the first page.
    shop.ShowItemPage(1);
    // Page 1 holds items 4 and 5: too expensive ("B", with a mark) and bought ("G", no mark). That
    // gives "BG--" and "M---".
    EXPECT_EQ(shop.GetShownCount(), 2u);
    EXPECT_EQ(Buttons(shop), "BG--");
    EXPECT_EQ(Marks(shop), "M---");
    EXPECT_TRUE(Visible(shop, "ID_IMAGE_1"));
    EXPECT_FALSE(Visible(shop, "ID_IMAGE_2"));
    EXPECT_FALSE(Visible(shop, "ID_IMAGE_3"));
    // Item 4 is shown in slot 0, so its button id names slot 0, not 4.
    EXPECT_EQ(shop.GetItems()[4].button_id, "ID_BUY_B_0");
    EXPECT_TRUE(shop.GetControl("ID_SHOP_LEFT")->IsEnabled());
    EXPECT_FALSE(shop.GetControl("ID_SHOP_RIGHT")->IsEnabled());
    // A page past the end is clamped to the last page, 1, rather than rejected.
    shop.ShowItemPage(7);
    EXPECT_EQ(shop.GetItemPage(), 1) << "clamped to the last page";

    // A new offer (after a purchase) keeps the page; a shorter one turns back to the pages there are.
    std::vector<ShopItem> items = SixItems();
    // Item 4 becomes affordable, so slot 0 of page 1 now shows "R", while the page stays at 1.
    items[4].state = sisAffordable;
    shop.SetItems(items);
    EXPECT_EQ(shop.GetItemPage(), 1);
    EXPECT_EQ(Buttons(shop), "RG--");
    // With three items there is only page 0. The shop falls back to that page and hides both
    // arrows.
    items.resize(3);
    shop.SetItems(items);
    EXPECT_EQ(shop.GetItemPage(), 0);
    EXPECT_EQ(Buttons(shop), "RGB-");
    EXPECT_FALSE(Visible(shop, "ID_SHOP_LEFT")) << "one page: no arrows";
    EXPECT_FALSE(Visible(shop, "ID_SHOP_RIGHT"));
}

TEST_F(CityDialogs, ShopSelectsOnlyAnAffordableItemAndOnlyWhileShown)
{
    CShopPanel shop;
    ASSERT_TRUE(shop.Load(Dialog("ShopDialog")));
    shop.SetItems(SixItems());
    // ShowModal starts the slide-in. The direct click below falls inside that phase and must leave
    // no result.
    shop.ShowModal();
    shop.OnClick(shop.GetControl("ID_BUY_R_0").get());
    EXPECT_EQ(shop.GetResult(), 0) << "nothing while it rises";
    ASSERT_TRUE(RunUntil(shop, [&] { return shop.IsShown(); }));

    // Bought and too expensive buttons do nothing (their buttons are hidden, a direct call neither).
    for (const char* id : {"ID_BUY_G_1", "ID_BUY_B_2", "ID_BUY_R_1"}) {
        shop.OnClick(shop.GetControl(id).get());
        EXPECT_EQ(shop.GetResult(), 0) << id;
    }
    // Slot 3 of page 0 holds item 3, which is affordable, so the shop selects index 3.
    Click(shop, "ID_BUY_R_3");
    EXPECT_EQ(shop.GetResult(), CShopPanel::srBuy);
    EXPECT_EQ(shop.GetSelected(), 3u);
    // Clears the result so that the next checks see only what the later clicks leave.
    shop.SetResult(0);

    // On the second page the slots stand for items 4 and 5.
    Click(shop, "ID_SHOP_RIGHT");
    EXPECT_EQ(shop.GetItemPage(), 1);
    EXPECT_EQ(shop.GetResult(), 0);
    // Item 5 is made affordable while the shop stays on page 1. Slot 1 then stands for item 5 (4 ×
    // 1 + 1).
    std::vector<ShopItem> items = SixItems();
    items[5].state = sisAffordable;
    items[5].bought = false;
    shop.SetItems(items);
    Click(shop, "ID_BUY_R_1");
    EXPECT_EQ(shop.GetResult(), CShopPanel::srBuy);
    EXPECT_EQ(shop.GetSelected(), 5u);
    shop.SetResult(0);
    Click(shop, "ID_SHOP_LEFT");
    EXPECT_EQ(shop.GetItemPage(), 0);
    Click(shop, "ID_CONTINUE");
    EXPECT_EQ(shop.GetResult(), CShopPanel::srContinue);
}

TEST_F(CityDialogs, TheLastLevelOffersToFinishTheGame)
{
    // A new shop is built for each flag value, after the flag is set. Both the continue and
    // finish-game buttons give srContinue.
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last);
        GetGlobalVars().SetBool("is_last_level", last);
        CShopPanel shop;
        ASSERT_TRUE(shop.Load(Dialog("ShopDialog")));
        shop.SetItems(SixItems());
        shop.ShowModalImmediately();
        EXPECT_EQ(Visible(shop, "ID_CONTINUE"), !last);
        EXPECT_EQ(Visible(shop, "ID_FINISH_GAME"), last);
        Click(shop, last ? "ID_FINISH_GAME" : "ID_CONTINUE");
        EXPECT_EQ(shop.GetResult(), CShopPanel::srContinue);
    }
}

TEST_F(CityDialogs, HoveringAMarkShowsTheDescriptionAndPriceAndBlinksWhatIsShort)
{
    // Every item costs 100 money, 50 staff and 30 food. With 200 money, 10 staff and 30 food, only
    // the staff is short; 30 food exactly covers 30.
    LoadPrices(dir.path());
    GetResources().Assign({{1, 200}, {2, 10}, {3, 30}});
    CGameTopPanel top;
    CShopPanel shop;
    ASSERT_TRUE(shop.Load(Dialog("ShopDialog")));
    shop.SetTopPanel(&top);
    shop.SetItems(SixItems());
    shop.ShowModalImmediately();
    Frame(shop);

    // Mark 2 belongs to item 2, whose description is page 3. That page has no staff label, yet the
    // top panel still blinks the staff.
    Hover(shop, "ID_MARK_2");
    EXPECT_EQ(shop.GetHoveredMark(), "ID_MARK_2");
    EXPECT_EQ(shop.GetPage(), 3);
    ASSERT_NE(shop.GetPriceLabel(1), nullptr);
    EXPECT_EQ(shop.GetPriceLabel(2), nullptr) << "page 3 has no staff label";
    EXPECT_EQ(Text(shop.GetPriceLabel(1)), "100");
    EXPECT_EQ(shop.GetPriceLabel(1)->GetLabel().GetColor(), CShopPanel::kPriceColor);
    EXPECT_EQ(Text(shop.GetPriceLabel(3)), "30");
    EXPECT_EQ(shop.GetPriceLabel(3)->GetLabel().GetColor(), CShopPanel::kPriceColor) << "30 of 30 is enough";
    // The blink is advanced 100 times so that a blinking resource has visibly turned on before its
    // state is read.
    for (int i = 0; i < 100; ++i) top.UpdateBlink();
    EXPECT_EQ(top.GetBlinkState(1), 0);
    EXPECT_EQ(top.GetBlinkState(2), 1) << "only the staff is short";
    EXPECT_EQ(top.GetBlinkState(3), 0);

    // Another mark: its own page, staff short in red.
    Hover(shop, "ID_MARK_0");
    // Mark 0 shows page 1, which does have a staff label. There the staff price of 50 against 10
    // available is drawn in the short color.
    EXPECT_EQ(shop.GetPage(), 1);
    ASSERT_NE(shop.GetPriceLabel(2), nullptr);
    EXPECT_EQ(Text(shop.GetPriceLabel(2)), "50");
    EXPECT_EQ(shop.GetPriceLabel(2)->GetLabel().GetColor(), CShopPanel::kShortColor);

    // Leaving the mark: no description, no blink.
    Frame(shop, 5, 5);
    EXPECT_EQ(shop.GetPage(), 0);
    EXPECT_EQ(shop.GetPriceLabel(1), nullptr);
    EXPECT_EQ(top.GetBlinkState(2), 0);
    for (int i = 0; i < 100; ++i) top.UpdateBlink();
    EXPECT_EQ(top.GetBlinkState(2), 0);

    // Buying the hovered item hides its mark: the blink stops with the new offer.
    Hover(shop, "ID_MARK_2");
    for (int i = 0; i < 100; ++i) top.UpdateBlink();
    ASSERT_EQ(top.GetBlinkState(2), 1);
    std::vector<ShopItem> items = SixItems();
    // Buying item 2 hides its mark. SetItems alone, without any frame, has to clear the hovered
    // mark and stop the blink.
    items[2].state = sisBought;
    items[2].bought = true;
    shop.SetItems(items);
    EXPECT_EQ(top.GetBlinkState(2), 0);
    EXPECT_EQ(shop.GetHoveredMark(), "");
    // The pointer resting on a slot whose item changed shows the new item at the next frame.
    items[2].state = sisTooExpensive;
    items[2].bought = false;
    // The pointer rests on mark 0 while the offer changes. SetItems drops the description to page
    // 0, and the next frame on the same spot shows page 1 again.
    Hover(shop, "ID_MARK_0");
    shop.SetItems(items);
    EXPECT_EQ(shop.GetPage(), 0);
    Hover(shop, "ID_MARK_0");
    EXPECT_EQ(shop.GetPage(), 1);
    EXPECT_EQ(shop.GetHoveredMark(), "ID_MARK_0");
    Frame(shop, 5, 5);

    // A bought item has no mark to hover; a hidden shop ignores the pointer.
    Hover(shop, "ID_MARK_1");
    EXPECT_EQ(shop.GetPage(), 0);
    shop.HideImmediately();
    // This enter event is called directly on a hidden shop and must be ignored.
    shop.OnMouseEnter(shop.GetControl("ID_MARK_0").get());
    EXPECT_EQ(shop.GetPage(), 0);
    // The description pages are 0..6, so 99 is clamped to 6.
    shop.ShowPage(99);
    EXPECT_EQ(shop.GetPage(), 6) << "clamped to the last description";
    shop.ResetPage();
    EXPECT_EQ(shop.GetPage(), 0);
}

TEST_F(CityDialogs, AMissingControlIsReportedAtLoadAndSkipped)
{
    std::string text = ShopLayout();
    // Renames the first occurrence of each id. ShopDialog comes first in the layout, so the one
    // changed ID_PAGES is the shop's.
    for (const char* id : {"\"ID_BUY_G_1\"", "\"ID_MARK_2\"", "\"ID_PAGES\""}) {
        const size_t at = text.find(id);
        text.replace(at, std::string(id).size(), "\"ID_GONE\"");
    }
    CXMLFile broken;
    broken.LoadXml(std::vector<uint8_t>(text.begin(), text.end()));
    LogWatch log;
    CShopPanel shop;
    // Load still succeeds. Each missing control is expected in the log by its id.
    ASSERT_TRUE(shop.Load(broken.SelectSingleNode("//Dialogs/ShopDialog")));
    for (const char* id : {"ID_BUY_G_1", "ID_MARK_2", "ID_PAGES"}) EXPECT_TRUE(log.Has(id)) << log.Text();
    EXPECT_NO_THROW(shop.SetItems(SixItems()));
    // Item 1 is bought and needs the G button of slot 1, which is missing, so the item gets no
    // button id.
    EXPECT_EQ(shop.GetItems()[1].button_id, "") << "no button to show for the bought item";
    shop.ShowModalImmediately();
    // Without the page control, asking for a description page leaves the page at 0.
    EXPECT_NO_THROW(shop.ShowPage(2));
    EXPECT_EQ(shop.GetPage(), 0);
    EXPECT_NO_THROW(Hover(shop, "ID_MARK_0"));

    // A dialog whose node is missing loads nothing and says so.
    CShopPanel none;
    LogWatch log2;
    // A null node makes Load fail. The log entry is expected to name the class's own node,
    // "ShopDialog".
    EXPECT_FALSE(none.Load(broken.SelectSingleNode("//Dialogs/NoSuchDialog")));
    EXPECT_NO_THROW(none.SetItems(SixItems()));
    EXPECT_TRUE(log2.Has("ShopDialog")) << log2.Text();
}

TEST_F(CityDialogs, EveryDialogLeavesItsResultOnlyWhileShown)
{
    // Each row is a dialog node, the button to press and the result that pressing it must leave.
    // The plain 1 rows check dialogs whose result is the literal 1.
    const struct {
        const char* node;
        const char* button;
        int result;
    } cases[] = {
        {"EpochCompleteDialog", "ID_OK", CEpochCompletePanel::erOk},
        {"EpochAllCompleteDialog", "ID_OK", 1},
        {"GameCompleteFailDialog", "ID_OK", 1},
        {"GameEndWarningDialog", "ID_YES", CWarningDialog::wrYes},
        {"GameEndWarningDialog", "ID_NO", CWarningDialog::wrNo},
        {"GameCompleteWonDialog", "ID_CONTINUE", CGameWonDialog::gwContinue},
        {"GameCompleteWonDialog", "ID_EXIT", CGameWonDialog::gwExit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " " + c.button);
        std::unique_ptr<CSlideableBaseDialog> d;
        const std::string node = c.node;
        // Chooses the class that belongs to the node. The last branch covers
        // GameCompleteWonDialog.
        if (node == "EpochCompleteDialog") d = std::make_unique<CEpochCompletePanel>();
        else if (node == "EpochAllCompleteDialog") d = std::make_unique<CEpochAllCompletePanel>();
        else if (node == "GameCompleteFailDialog") d = std::make_unique<CGameCompleteDialog>();
        else if (node == "GameEndWarningDialog") d = std::make_unique<CWarningDialog>();
        else d = std::make_unique<CGameWonDialog>();
        LogWatch log;
        ASSERT_TRUE(d->Load(Dialog(c.node)));
        EXPECT_FALSE(log.Has("Error")) << log.Text();
        d->ShowModal();
        // The click comes during the slide-in and must be ignored.
        d->OnClick(d->GetControl(c.button).get());
        EXPECT_EQ(d->GetResult(), 0) << "no result while sliding in";
        ASSERT_TRUE(RunUntil(*d, [&] { return d->IsShown(); }));
        // Once the dialog is shown, a real click sets the result and starts the dialog's closing.
        Click(*d, c.button);
        EXPECT_EQ(d->GetResult(), c.result);
        EXPECT_TRUE(d->GetState() & dsClosing) << "the button hides its dialog";
        // With the result cleared, a second press while dsClosing is set must stay without effect.
        d->SetResult(0);
        d->OnClick(d->GetControl(c.button).get());
        EXPECT_EQ(d->GetResult(), 0) << "nothing while closing";
    }
}

TEST_F(CityDialogs, GameWonTurnsItsPagesWithinTheirRange)
{
    CGameWonDialog won;
    ASSERT_TRUE(won.Load(Dialog("GameCompleteWonDialog")));
    const auto pages = won.GetControl<CMenuPageControl>("ID_PAGES");
    // Leaves the dialog on page 2 and hides it, to check that the next show starts on page 0
    // again.
    won.ShowModalImmediately();
    won.SetPage(2);
    won.HideImmediately();
    won.ShowModal();
    EXPECT_EQ(won.GetPage(), 0) << "every show starts on the first page";
    ASSERT_TRUE(RunUntil(won, [&] { return won.IsShown(); }));
    auto arrows = [&] {
        // "<" when backward is enabled and ">" when forward is enabled, "." otherwise. The three
        // pages are 0..2, so only the middle page enables both arrows.
        return std::string(won.GetControl("ID_BACKWARD")->IsEnabled() ? "<" : ".") +
               (won.GetControl("ID_FORWARD")->IsEnabled() ? ">" : ".");
    };
    EXPECT_EQ(arrows(), ".>");
    const struct {
        const char* button;
        int page;
        const char* arrows;
    } steps[] = {{"ID_FORWARD", 1, "<>"}, {"ID_FORWARD", 2, "<."}, {"ID_BACKWARD", 1, "<>"}, {"ID_BACKWARD", 0, ".>"}};
    for (const auto& s : steps) {
        won.OnClick(won.GetControl(s.button).get());
        EXPECT_EQ(won.GetPage(), s.page) << s.button;
        EXPECT_EQ(int(pages->GetPage()), s.page);
        EXPECT_EQ(arrows(), s.arrows) << s.button;
    }
    // SetPage clamps to the range: 9 becomes 2 and -3 becomes 0.
    won.SetPage(9);
    EXPECT_EQ(won.GetPage(), 2);
    EXPECT_EQ(arrows(), "<.");
    won.SetPage(-3);
    EXPECT_EQ(won.GetPage(), 0);
    EXPECT_EQ(won.GetResult(), 0) << "turning pages leaves no result";
}

TEST_F(CityDialogs, EpochRingStartsOncePerShowWithItsSound)
{
    CEpochCompletePanel epoch;
    ASSERT_TRUE(epoch.Load(Dialog("EpochCompleteDialog")));
    EXPECT_EQ(epoch.GetSound(), "episode_complete");
    // The sound log is cleared at each show, so the count below covers one show only. Two shows
    // check that the ring and its sound start again every time.
    for (int show = 0; show < 2; ++show) {
        SCOPED_TRACE(show);
        env.sound.Clear();
        epoch.ShowModal();
        // The ring does not start on ShowModal itself, only on the first frame after the dialog is
        // fully shown.
        EXPECT_FALSE(epoch.IsStarted());
        ASSERT_TRUE(RunUntil(epoch, [&] { return epoch.IsShown(); }));
        Frame(epoch);
        EXPECT_TRUE(epoch.IsStarted());
        EXPECT_TRUE(epoch.GetRing().IsRunning());
        // Twenty more frames take the ring from 16 to its end of 40. It then stops running.
        for (int i = 0; i < 20; ++i) Frame(epoch);
        EXPECT_FALSE(epoch.GetRing().IsRunning()) << "grown to its end";
        EXPECT_NEAR(epoch.GetRing().GetSize(), 40.0f, 0.5f);
        EXPECT_EQ(env.sound.Count("PlaySample episode_complete"), 1u);
        epoch.HideImmediately();
    }
    const auto pages = epoch.GetControl<CMenuPageControl>("ID_PAGES");
    // Each pair is an epoch number and the page expected for it. Epochs in range 0..2 show their
    // own page, while 3 and -1 both show page 0 rather than being clamped.
    const std::pair<int, size_t> epochs[] = {{2, 2}, {0, 0}, {3, 0}, {-1, 0}};
    for (const auto& [n, page] : epochs) {
        epoch.SetEpochPage(n);
        EXPECT_EQ(pages->GetPage(), page) << n;
    }
}

TEST_F(CityDialogs, RelaxLinesFadeInTurnAndCloseWhenFadedOut)
{
    CRelaxDialog relax;
    ASSERT_TRUE(relax.Load(Dialog("RelaxDialog")));
    // Taking a profile's game reads the game's configuration and the title ladder.
    CVariableRegistry cfg;
    // Loading a profile's game reads these configuration values. The pointer is cleared again
    // further down, before the fade part.
    cfg.Register("start_lives", 3);
    cfg.Register("score_for_life", 20000);
    SetUserGameConfig(&cfg);
    // A title ladder with two titles, at scores 0 and 100. The loaded game's title index selects
    // the text.
    zftest::WriteText(dir.path() + "/Promotions.xml", R"(<Promotions>
        <Promotion title_alias="Title_01" score="0"/><Promotion title_alias="Title_02" score="100"/></Promotions>)");
    GetPromotions().Load(dir.path() + "/Promotions.xml");
    CProfile profile("Mira");
    CGameSlot game;
    profile.SetGame("current_game", game);
    CUser user;
    user.LoadFromProfile(profile, "current_game");
    // A default game has title 0. The owner label then shows the profile name alone.
    relax.UpdateOwner(user);
    EXPECT_EQ(Text(relax.GetOwnerLabel()), "Mira") << "no title: the name alone";
    // Title 1 makes the label "<title text> <name>", with a single space between them.
    game.title = 1;
    profile.SetGame("current_game", game);
    user.LoadFromProfile(profile, "current_game");
    ASSERT_FALSE(user.GetTitleText().empty());
    relax.UpdateOwner(user);
    EXPECT_EQ(Text(relax.GetOwnerLabel()), user.GetTitleText() + " Mira");
    // Restores the global promotions and configuration so that later tests do not see this ladder.
    GetPromotions() = CPromotions();
    SetUserGameConfig(nullptr);

    relax.Show();
    auto owner = [&] { return relax.GetOwnerLabel()->GetLabel().GetAlpha(); };
    auto message = [&] { return relax.GetMessageLabel()->GetLabel().GetAlpha(); };
    // On Show both lines start fully transparent, and the owner line is the first one to fade.
    EXPECT_EQ(owner(), 0u);
    EXPECT_EQ(message(), 0u);
    int frame = 0;
    // Advances the dialog up to an absolute frame count. The timeline below therefore counts
    // frames from Show, not from the previous row.
    auto run_to = [&](int target) {
        while (frame < target) {
            Frame(relax);
            ++frame;
        }
    };
    EXPECT_EQ(relax.GetCurrentLabel(), relax.GetOwnerLabel());
    // (frame, owner alpha, message alpha): 200 frames out, 255 up, 200 at full, 255 down, then the message.
    const struct {
        int frame;
        uint32_t owner, message;
    } timeline[] = {{199, 0, 0},   {200, 1, 0},   {454, 255, 0}, {653, 255, 0}, {654, 254, 0},
                    {907, 1, 0},   {908, 0, 0},   {1107, 0, 0},  {1108, 0, 1},  {1362, 0, 255}};
    for (const auto& t : timeline) {
        run_to(t.frame);
        EXPECT_EQ(owner(), t.owner) << "frame " << t.frame;
        EXPECT_EQ(message(), t.message) << "frame " << t.frame;
    }
    EXPECT_EQ(relax.GetCurrentLabel(), relax.GetMessageLabel());
    EXPECT_TRUE(relax.IsShown());
    EXPECT_EQ(relax.GetResult(), 0);

    // Closing fades the line out by 10 a frame and hides the dialog when it is gone.
    run_to(1400);
    // Called after the message line has held 255 for a while, so the fade-out starts from full.
    relax.Hide();
    EXPECT_EQ(relax.GetStep(), -10.0f);
    int frames = 0;
    // Capped at 100 frames so that a dialog that never hides fails the check instead of looping
    // forever.
    while (relax.IsVisible() && frames < 100) {
        Frame(relax);
        ++frames;
    }
    // Twenty-five steps of 10 leave 5. The 26th step brings the alpha to 0 and the dialog hides.
    EXPECT_EQ(frames, 26) << "255 down by 10 a frame";
    EXPECT_EQ(message(), 0u);
}

TEST_F(CityDialogs, RelaxClosesOnAClickAKeyOrItsButton)
{
    CRelaxDialog relax;
    ASSERT_TRUE(relax.Load(Dialog("RelaxDialog")));
    // Both calls come while the dialog is hidden and must leave no result.
    relax.OnKey(kSpace);
    relax.OnClick(relax.GetControl("ID_RELAX").get());
    EXPECT_EQ(relax.GetResult(), 0) << "hidden: nothing";

    relax.Show();
    // The point (300, 300) is away from ID_RELAX. A press there on a dialog that is not modal is
    // ignored.
    Frame(relax, 300, 300, true);
    EXPECT_EQ(relax.GetResult(), 0) << "a click closes it only while it is modal";
    // Releases the button, so the next frame is a new press once the dialog is modal.
    Frame(relax, 300, 300, false);
    relax.SetModal(true);
    Frame(relax, 300, 300, true);
    EXPECT_EQ(relax.GetResult(), CRelaxDialog::rrClosed);
    // The result is cleared before each of the three ways to close, so that each one proves
    // itself.
    relax.SetResult(0);
    relax.OnKey(kSpace);
    EXPECT_EQ(relax.GetResult(), CRelaxDialog::rrClosed);
    relax.SetResult(0);
    relax.OnClick(relax.GetControl("ID_RELAX").get());
    EXPECT_EQ(relax.GetResult(), CRelaxDialog::rrClosed);

    // Without its labels it still opens, fades and closes.
    CXMLFile bare;
    // A relax node without any controls. Load still succeeds and reports the missing ID_OWNER.
    const std::string text = "<Dialogs><RelaxDialog/></Dialogs>";
    bare.LoadXml(std::vector<uint8_t>(text.begin(), text.end()));
    CRelaxDialog empty;
    LogWatch log;
    ASSERT_TRUE(empty.Load(bare.SelectSingleNode("//Dialogs/RelaxDialog")));
    EXPECT_TRUE(log.Has("ID_OWNER")) << log.Text();
    // Updating the owner, fading for 500 frames and closing must all work without the labels.
    empty.UpdateOwner(CUser());
    empty.Show();
    for (int i = 0; i < 500; ++i) Frame(empty);
    empty.Hide();
    EXPECT_TRUE(RunUntil(empty, [&] { return !empty.IsVisible(); }));
}

// ---- The shipped layouts, on the real engine core

class CityDialogsContent : public ::testing::Test {
protected:
    // Asks SDL for its software renderer, so that the core can open its device without a hardware
    // renderer.
    static void SetUpTestSuite() { SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software"); }

    // _dir is the first member, so the process changes into the game folder before the constructor
    // body runs. Relative paths such as "Settings\\DialogsCity.xml" and
    // "Textures/CityDialogs/Ring.png" then resolve against the game data.
    CityDialogsContent() : _dir(ZF_GAME_DATA_DIR)
    {
        CEngineCore& core = CEngineCore::Instance();
        // The core is one shared instance and is initialised only when it has no device yet. When
        // initialisation fails, _ready is false and each test stops at its first ASSERT, showing
        // SDL_GetError.
        _ready = core.GetDevice() || core.Init("ZerafineTest", "Zerafine city dialogs", true);
        // The previous global core is saved here and put back by the destructor. Tests that run
        // after this fixture then keep their own engine.
        _previous = g_EngineCore;
        g_EngineCore = &core;
        CTextKeeper::Instance().SelectLanguage(0);
        CControlKinds::Instance().Reset();
        RegisterGameValues();
        // Loads the shipped city dialog layout, which every Node() lookup reads.
        file = std::make_unique<CXMLFile>("Settings\\DialogsCity.xml");
        GetGlobalVars().RegisterBool("is_last_level", false);
    }
    ~CityDialogsContent() override
    {
        g_EngineCore = _previous;
        GetResources().Assign({});
    }

    CXMLNode Node(const std::string& name) const { return file->SelectSingleNode("//Dialogs/" + name); }

    zftest::SurfacePtr Draw(CBaseDialog& dialog, int frames) { return zftest::DrawDialog(dialog, frames, 0xFF6A8CA8); }
    void Save(const zftest::SurfacePtr& shot, const char* name) { zftest::KeepPicture(shot, "ZF_CITY_SHOTS", name); }

    zftest::ScopedChdir _dir;
    bool _ready = false;
    IEngineCore* _previous = nullptr;
    std::unique_ptr<CXMLFile> file;
};

enum Kind { kButton, kImage, kLabel, kPages };

// Looks up the control with the class the dialogs need. The caller wraps the lookup in
// EXPECT_NO_THROW, so a missing id or a control of another class has to show as an exception.
void CheckClass(const CBaseDialog& dialog, const std::string& id, Kind kind)
{
    switch (kind) {
    case kButton: dialog.GetControl<CMenuButton>(id); break;
    case kImage: dialog.GetControl<CMenuImage>(id); break;
    case kLabel: dialog.GetControl<CMenuLabel>(id); break;
    case kPages: dialog.GetControl<CMenuPageControl>(id); break;
    }
}

TEST_F(CityDialogsContent, ShippedLayoutsLoadWithEveryControlTheDialogsUse)
{
    ASSERT_TRUE(_ready) << SDL_GetError();
    // The shop list holds 5 fixed ids plus 5 per slot, so 25 ids in all.
    std::vector<std::pair<std::string, Kind>> shop_ids{{"ID_CONTINUE", kButton}, {"ID_FINISH_GAME", kButton},
                                                       {"ID_SHOP_LEFT", kButton}, {"ID_SHOP_RIGHT", kButton},
                                                       {"ID_PAGES", kPages}};
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        for (const char* b : {"ID_BUY_R_", "ID_BUY_G_", "ID_BUY_B_"}) shop_ids.emplace_back(b + n, kButton);
        shop_ids.emplace_back("ID_IMAGE_" + n, kImage);
        shop_ids.emplace_back("ID_MARK_" + n, kImage);
    }
    const struct {
        const char* node;
        std::vector<std::pair<std::string, Kind>> ids;
        std::function<std::unique_ptr<CBaseDialog>()> make;
    } dialogs[] = {
        {"ShopDialog", shop_ids, [] { return std::make_unique<CShopPanel>(); }},
        {"EpochCompleteDialog", {{"ID_OK", kButton}, {"ID_PAGES", kPages}}, [] { return std::make_unique<CEpochCompletePanel>(); }},
        {"EpochAllCompleteDialog", {{"ID_OK", kButton}}, [] { return std::make_unique<CEpochAllCompletePanel>(); }},
        {"GameEndWarningDialog", {{"ID_YES", kButton}, {"ID_NO", kButton}}, [] { return std::make_unique<CWarningDialog>(); }},
        {"GameCompleteFailDialog", {{"ID_OK", kButton}}, [] { return std::make_unique<CGameCompleteDialog>(); }},
        {"GameCompleteWonDialog",
         {{"ID_PAGES", kPages}, {"ID_FORWARD", kButton}, {"ID_BACKWARD", kButton}, {"ID_EXIT", kButton}, {"ID_CONTINUE", kButton}},
         [] { return std::make_unique<CGameWonDialog>(); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.node);
        LogWatch log;
        std::unique_ptr<CBaseDialog> dialog = d.make();
        // Loading must succeed, find each id with its class and leave no Error, Verify or Warning
        // in the log.
        ASSERT_TRUE(dialog->Load(Node(d.node)));
        for (const auto& [id, kind] : d.ids) EXPECT_NO_THROW(CheckClass(*dialog, id, kind)) << id;
        EXPECT_FALSE(log.Has("Error")) << log.Text();
        EXPECT_FALSE(log.Has("Verify")) << log.Text();
        EXPECT_FALSE(log.Has("Warning")) << log.Text();
    }

    // One description page per construction the shop sells, after the empty page 0; each holds the
    // three prices as labels of one parameter.
    CShopPanel shop;
    shop.Load(Node("ShopDialog"));
    const auto pages = shop.GetControl<CMenuPageControl>("ID_PAGES");
    // The shipped shop has 43 pages: the empty page 0 and 42 descriptions.
    ASSERT_EQ(pages->GetPages().size(), 43u);
    EXPECT_TRUE(pages->GetPages()[0].page->GetControls().empty());
    // Every text of every page can be drawn with the game's fonts.
    LogWatch glyphs;
    // Rebuilding each label lays its text out with the game's fonts. A character the fonts cannot
    // draw is expected to log an Error.
    for (const auto& page : pages->GetPages())
        for (const CBaseControlPtr& c : page.page->GetControls())
            if (auto* text = dynamic_cast<CMenuLabel*>(c.get())) text->GetLabel().Rebuild();
    EXPECT_FALSE(glyphs.Has("Error")) << glyphs.Text();
    // Page 0 is skipped because it has no labels. Every other page's three price labels must each
    // take exactly one parameter.
    for (size_t p = 1; p < pages->GetPages().size(); ++p)
        for (const char* id : {"ID_MONEY", "ID_STAFF", "ID_FOOD"})
            EXPECT_EQ(pages->GetPages()[p].page->GetControl<CMenuLabel>(id)->GetLabel().GetLabel().param_count, 1)
                << p << " " << id;
    // Page n describes the n-th construction the shop sells, in the order of the construction table,
    // which is how the construction catalogue numbers its help pages.
    std::ifstream table(std::string(ZF_SOURCE_DIR) + "/content/city/constructions.tsv");
    std::vector<std::string> sold;
    for (std::string line; std::getline(table, line);) {
        // Empty lines and lines starting with "#" are skipped. Of each row, the first
        // tab-separated column is the construction id and the second its epoch.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string id, epoch;
        std::getline(row, id, '\t');
        std::getline(row, epoch, '\t');
        // Constructions whose epoch is "bonus" are not sold in the shop, so they get no
        // description page.
        if (epoch != "bonus") sold.push_back(id);
    }
    const CXMLNodeList page_nodes = Node("ShopDialog").SelectNodes("Control[@id='ID_PAGES']/Page");
    // The layout must have one page per sold construction plus the empty page 0. Together with the
    // 43 checked above, this needs 42 sold rows.
    ASSERT_EQ(size_t(page_nodes.GetLength()), sold.size() + 1);
    for (size_t n = 1; n <= sold.size(); ++n) {
        // The page at index n describes sold[n - 1]. Its first two LABEL controls must carry that
        // construction's name and description captions.
        const CXMLNodeList captions = page_nodes.GetItem(int(n)).SelectNodes("Control[@type='LABEL']");
        ASSERT_GT(captions.GetLength(), 1) << n;
        EXPECT_EQ(captions.GetItem(0).GetAttribute("caption"), "CityShop_name_" + sold[n - 1]) << n;
        EXPECT_EQ(captions.GetItem(1).GetAttribute("caption"), "CityShop_desc_" + sold[n - 1]) << n;
    }
    CEpochCompletePanel epoch;
    epoch.Load(Node("EpochCompleteDialog"));
    // The epoch dialog's page count is checked against the expected seven epochs.
    EXPECT_EQ(epoch.GetControl<CMenuPageControl>("ID_PAGES")->GetPages().size(), 7u) << "one page per epoch";
    EXPECT_TRUE(epoch.GetRing().IsEnabled());
    EXPECT_FALSE(epoch.GetSound().empty());
    EXPECT_TRUE(std::filesystem::exists("Textures/CityDialogs/Ring.png"));
}

TEST_F(CityDialogsContent, DialogsDrawOnTheScreen)
{
    ASSERT_TRUE(_ready) << SDL_GetError();
    // Enough money and staff for the shop to draw its price cards with some prices met.
    GetResources().Assign({{1, 150}, {2, 100}, {3, 40}});
    GetConstructionRes().Load();
    CShopPanel shop;
    ASSERT_TRUE(shop.Load(Node("ShopDialog")));
    // Pictures of balls stand in for the construction icons.
    std::vector<ShopItem> items = SixItems("Textures\\Balls\\Balls.png");
    // Each item gets its own 64-pixel square of the ball texture. Item 2, for example, gets {128,
    // 0, 192, 64}.
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].construct_id = 101 + int(i);
        const float rect[4] = {float(i * 64), 0.0f, float(i * 64 + 64), 64.0f};
        std::copy(rect, rect + 4, items[i].description.icon.tex_rect);
    }
    shop.SetItems(items);
    shop.ShowModalImmediately();
    Draw(shop, 1);
    // The pointer on the too expensive third slot shows its card.
    const CBaseControlPtr mark = shop.GetControl("ID_MARK_2");
    guitest::FakeMouse mouse;
    // Swaps in a fake mouse held 20 pixels inside mark 2's corner. The old mouse is put back right
    // after drawing, so later dialogs and tests use it again.
    IMouse* old = g_Mouse;
    g_Mouse = &mouse;
    mouse.Frame(int(mark->GetX() + 20), int(mark->GetY() + 20), false);
    const zftest::SurfacePtr shot = Draw(shop, 2);
    g_Mouse = old;
    // Item 2's mark leads to its help page 3, the same page the hover test reached in the test
    // layout.
    EXPECT_EQ(shop.GetPage(), 3);
    Save(shot, "shop");

    CEpochCompletePanel epoch;
    ASSERT_TRUE(epoch.Load(Node("EpochCompleteDialog")));
    // Shows epoch page 2 and draws 60 frames. By then the ring must have finished growing.
    epoch.SetEpochPage(2);
    epoch.ShowModalImmediately();
    Save(Draw(epoch, 60), "epoch_complete");
    EXPECT_FALSE(epoch.GetRing().IsRunning());

    const std::pair<const char*, std::function<std::unique_ptr<CBaseDialog>()>> others[] = {
        {"EpochAllCompleteDialog", [] { return std::make_unique<CEpochAllCompletePanel>(); }},
        {"GameEndWarningDialog", [] { return std::make_unique<CWarningDialog>(); }},
        {"GameCompleteFailDialog", [] { return std::make_unique<CGameCompleteDialog>(); }},
        {"GameCompleteWonDialog", [] { return std::make_unique<CGameWonDialog>(); }},
    };
    for (const auto& [node, make] : others) {
        std::unique_ptr<CBaseDialog> dialog = make();
        ASSERT_TRUE(dialog->Load(Node(node)));
        dialog->ShowModalImmediately();
        // The game won dialog is pictured on its middle page, where both arrows are enabled.
        if (auto* won = dynamic_cast<CGameWonDialog*>(dialog.get())) won->SetPage(1);
        Save(Draw(*dialog, 2), node);
    }
}

} // namespace

// The default skin as the build draws it: five sizes of one layout, each an XML file and a
// PNG picture in the build folder's Resources/. The XML is read directly with libxml2: every
// control of the control set but the left-out band captions is placed once (per deck where the
// action is per deck), every rectangle lies inside its window, every picture offset inside the
// picture, and every button whose lit state the handlers use toggles.
#include <cairo.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DefaultSkinLayout.h"
#include "common/QZActions.h"
#include "fixtures/XmlAttribute.h"

namespace {

using kova::test::XmlAttribute;

using kova::defaultskin::SkinSize;

std::string ResourcesDir() { return std::string(KOVA_BINARY_DIR) + "/Resources/"; }

bool Has(xmlNodePtr node, const char* name) {
  return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}
int IntAttr(xmlNodePtr node, const char* name) {
  return Has(node, name) ? std::atoi(XmlAttribute(node, name).c_str()) : -1;
}
std::string Name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

struct Rect {
  int x, y, w, h;
};
bool Inside(const Rect& r, int width, int height) {
  return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= width && r.y + r.h <= height;
}

// One control element as the skin loader would see it.
struct Control {
  xmlNodePtr node;
  std::string window;
  std::string action;
  int deck;
  int width, height;  // "size" makes a square knob or wheel
};

struct ParsedSkin {
  xmlDocPtr doc = nullptr;
  xmlNodePtr root = nullptr;
  std::map<std::string, xmlNodePtr> windows;
  std::vector<Control> controls;
  int pictureWidth = 0, pictureHeight = 0;
  cairo_surface_t* picture = nullptr;
  ~ParsedSkin() {
    if (doc) xmlFreeDoc(doc);
    if (picture) cairo_surface_destroy(picture);
  }
};

// The controls of a window, those on the pages of its page groups too (their positions are
// the window's, as the groups say with childposabsolute).
void AddControls(xmlNodePtr first, const std::string& window, std::vector<Control>& controls) {
  for (xmlNodePtr c = first; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const int sizeAttr = IntAttr(c, "size");
    controls.push_back(
        Control{c, window, XmlAttribute(c, "action"), IntAttr(c, "deck"),
                sizeAttr > 0 && !Has(c, "width") ? sizeAttr : IntAttr(c, "width"),
                sizeAttr > 0 && !Has(c, "height") ? sizeAttr : IntAttr(c, "height")});
    if (Name(c) == "group") AddControls(c->children, window, controls);
  }
}

// A control of the skin's own (a page group or a button that shows a page): its name starts
// with "_".
bool SkinsOwn(const Control& c) {
  return !c.action.empty() && c.action[0] == '_';
}

std::unique_ptr<ParsedSkin> Load(const SkinSize& size) {
  auto skin = std::make_unique<ParsedSkin>();
  const std::string base = ResourcesDir() + kova::defaultskin::BaseName(size);
  skin->doc = xmlReadFile((base + ".xml").c_str(), nullptr, XML_PARSE_NONET);
  if (!skin->doc) return skin;
  skin->root = xmlDocGetRootElement(skin->doc);
  for (xmlNodePtr w = skin->root ? skin->root->children : nullptr; w; w = w->next) {
    if (w->type != XML_ELEMENT_NODE || Name(w) != "window") continue;
    skin->windows[XmlAttribute(w, "action")] = w;
    AddControls(w->children, XmlAttribute(w, "action"), skin->controls);
  }
  skin->picture = cairo_image_surface_create_from_png((base + ".png").c_str());
  if (cairo_surface_status(skin->picture) == CAIRO_STATUS_SUCCESS) {
    skin->pictureWidth = cairo_image_surface_get_width(skin->picture);
    skin->pictureHeight = cairo_image_surface_get_height(skin->picture);
  }
  return skin;
}

bool ActionHasControl(int action) {
  const int tag = GetActionType(action);
  return (tag >= QZ_TAG_BUTTON && tag <= QZ_TAG_SG_BEATPOS) || tag == QZ_TAG_SG_FLOW;
}

class DefaultSkin : public ::testing::TestWithParam<SkinSize> {
 protected:
  void SetUp() override {
    skin_ = Load(GetParam());
    ASSERT_NE(skin_->doc, nullptr) << "the skin XML does not parse";
    ASSERT_NE(skin_->root, nullptr);
    ASSERT_GT(skin_->pictureWidth, 0) << "the skin picture does not load";
  }
  std::unique_ptr<ParsedSkin> skin_;
};

TEST_P(DefaultSkin, RootNamesTheSkinAndTheSizeItsFileNameSays) {
  const SkinSize size = GetParam();
  EXPECT_EQ(Name(skin_->root), "skin");
  EXPECT_EQ(XmlAttribute(skin_->root, "skinname"), "KOVA Sornet");
  EXPECT_EQ(IntAttr(skin_->root, "screenwidth"), size.width);
  EXPECT_EQ(IntAttr(skin_->root, "screenheight"), size.height);
  EXPECT_EQ(IntAttr(skin_->root, "targetversion"), 2);
  const std::string file = kova::defaultskin::BaseName(size);
  EXPECT_NE(file.find(std::to_string(size.width) + "x" + std::to_string(size.height)),
            std::string::npos);

  ASSERT_EQ(skin_->windows.count("main"), 1u);
  xmlNodePtr main = skin_->windows["main"];
  EXPECT_EQ(IntAttr(main, "width"), size.width);
  EXPECT_EQ(IntAttr(main, "height"), size.height);
  EXPECT_EQ(IntAttr(main, "upx"), 0);
  EXPECT_EQ(IntAttr(main, "upy"), 0);
  EXPECT_FALSE(Has(main, "posx")) << "the main window is centred";
  EXPECT_EQ(skin_->pictureWidth, size.width);
  EXPECT_GE(skin_->pictureHeight, size.height);
}

TEST_P(DefaultSkin, EveryControlOfTheControlSetIsPlacedOncePerDeck) {
  std::map<std::pair<std::string, int>, int> placed;
  for (const Control& c : skin_->controls) placed[{c.action, c.deck}]++;
  int expected = 0;
  for (int action = 1; action < QZ_ACTION_LAST; ++action) {
    if (!ActionHasControl(action)) continue;
    const std::string name = GetActionName(action);
    if (kova::defaultskin::IsLeftOut(name)) {
      EXPECT_EQ((placed[{name, 0}] + placed[{name, 1}] + placed[{name, -1}]), 0) << name;
      continue;
    }
    if (GetActionGlobal(action)) {
      EXPECT_EQ((placed[{name, -1}]), 1) << name;
      EXPECT_EQ((placed[{name, 0}] + placed[{name, 1}]), 0) << name << " carries a deck";
      ++expected;
    } else {
      EXPECT_EQ((placed[{name, 0}]), 1) << name << " deck A";
      EXPECT_EQ((placed[{name, 1}]), 1) << name << " deck B";
      EXPECT_EQ((placed[{name, -1}]), 0) << name << " without a deck places nothing";
      expected += 2;
    }
  }
  // The reserved caption row is among them; the loader hides it.
  EXPECT_EQ((placed[{"reserved_action_311", -1}]), 1);
  // What is placed besides the action controls: the main page group and the video preview.
  EXPECT_EQ((placed[{"big_tab", -1}]), 1);
  EXPECT_EQ((placed[{"video_preview", -1}]), 1);
  const int own =
      static_cast<int>(std::count_if(skin_->controls.begin(), skin_->controls.end(), SkinsOwn));
  EXPECT_EQ(static_cast<int>(skin_->controls.size()), expected + 2 + own);
  // The actions without a control class are not placed.
  for (const char* none : {"webbrowser", "tb_config", "tb_tab_in_tab", "action_lastaction"}) {
    EXPECT_EQ((placed[{none, -1}]), 0) << none;
  }
}

TEST_P(DefaultSkin, ControlElementsAreNamedByTheirTagAndDialogControlsSitOnTheDialog) {
  const std::set<std::string> dialog = {"special_dialog_ok", "special_dialog_cancel",
                                        "special_dialog_message", "special_dialog_input"};
  for (const Control& c : skin_->controls) {
    const int action = GetActionIndex(c.action.c_str());
    if (action > 0) {
      EXPECT_EQ(Name(c.node), CACTIONTYPES_TAGNAMES[GetActionType(action)]) << c.action;
    }
    EXPECT_EQ(c.window, dialog.count(c.action) ? "confirm_dialog" : "main") << c.action;
  }
  ASSERT_EQ(skin_->windows.count("confirm_dialog"), 1u);
}

TEST_P(DefaultSkin, EveryRectangleLiesInsideItsWindow) {
  const SkinSize size = GetParam();
  xmlNodePtr dialog = skin_->windows["confirm_dialog"];
  const int dialogW = IntAttr(dialog, "width"), dialogH = IntAttr(dialog, "height");
  Rect tab{-1, -1, -1, -1};
  for (const Control& c : skin_->controls) {
    if (c.action == "big_tab") {
      tab = Rect{IntAttr(c.node, "posx"), IntAttr(c.node, "posy"), c.width, c.height};
    }
  }
  ASSERT_TRUE(Inside(tab, size.width, size.height));
  // The sampler strips sit at (10 + 111 s, 10) on page 5, 72 x 202 each.
  EXPECT_GE(tab.w, 10 + 7 * 111 + 72);
  EXPECT_GE(tab.h, 10 + 202);
  for (const Control& c : skin_->controls) {
    if (c.action == "reserved_action_311") continue;
    const Rect r{IntAttr(c.node, "posx"), IntAttr(c.node, "posy"), c.width, c.height};
    if (c.window == "confirm_dialog") {
      EXPECT_TRUE(Inside(r, dialogW, dialogH)) << c.action;
    } else if (c.action == "playlist" || c.action == "browser") {
      // These two live on the first page of the main page group.
      EXPECT_TRUE(Inside(r, tab.w, tab.h)) << c.action;
    } else {
      EXPECT_TRUE(Inside(r, size.width, size.height)) << c.action << " deck " << c.deck;
    }
  }
  EXPECT_TRUE(Inside(Rect{IntAttr(dialog, "posx"), IntAttr(dialog, "posy"), dialogW, dialogH},
                     size.width, size.height));
}

// Every picture a control copies, with the size it copies.
std::vector<std::pair<std::string, Rect>> PicturesOf(const Control& c) {
  std::vector<std::pair<std::string, Rect>> pictures;
  auto add = [&](const char* prefix, int w, int h) {
    const std::string px = std::string(prefix) + "x", py = std::string(prefix) + "y";
    if (Has(c.node, px.c_str())) {
      pictures.push_back({prefix, Rect{IntAttr(c.node, px.c_str()), IntAttr(c.node, py.c_str()), w,
                                       h}});
    }
  };
  const std::string tag = Name(c.node);
  for (const char* state : {"up", "over", "down", "sel", "oversel", "downsel", "pressed",
                            "transparentwheel", "activeup"}) {
    add(state, c.width, c.height);
  }
  if (tag == "slider") {
    add("cursorup", IntAttr(c.node, "cursorwidth"), IntAttr(c.node, "cursorheight"));
    add("cursorover", IntAttr(c.node, "cursorwidth"), IntAttr(c.node, "cursorheight"));
  }
  if (tag == "sg_beatpos") add("on", c.width, c.height);
  if (c.action == "big_tab" || tag == "group") {
    for (int page = 0; page < IntAttr(c.node, "panels"); ++page) {
      const std::string name = "up" + std::to_string(page);
      add(name.c_str(), c.width, c.height);
    }
  }
  return pictures;
}

// The frames a film-strip knob can show: 270 degrees over 360 / positions, frames wrapping
// to the next row at the picture's right edge.
std::vector<Rect> FilmFrames(const Control& c, int pictureWidth) {
  std::vector<Rect> frames;
  const int positions = IntAttr(c.node, "positions");
  if (positions <= 1) return frames;
  const int space = std::max(0, IntAttr(c.node, "spacebetweenpositions"));
  const int aliasing = std::max(1, IntAttr(c.node, "aliasing"));
  const int rotation = std::max(270, IntAttr(c.node, "rotation"));
  std::set<int> used;
  for (int angle = 0; angle <= rotation; ++angle) {
    int frame = (static_cast<int>(std::lrint(angle / (360.0 / (positions * aliasing)))) - 1) %
                positions;
    used.insert(frame < 0 ? 0 : frame);
  }
  for (int frame : used) {
    int x = IntAttr(c.node, "upx") + (space + c.width) * frame;
    int y = IntAttr(c.node, "upy");
    while (pictureWidth < x + c.width) {
      x = x - pictureWidth + pictureWidth % (space + c.width);
      y += space + c.height;
    }
    frames.push_back(Rect{x, y, c.width, c.height});
  }
  return frames;
}

TEST_P(DefaultSkin, EveryPictureOffsetLiesInsideThePicture) {
  const int pw = skin_->pictureWidth, ph = skin_->pictureHeight;
  int knobs = 0;
  for (const Control& c : skin_->controls) {
    for (const auto& [what, r] : PicturesOf(c)) {
      EXPECT_TRUE(Inside(r, pw, ph)) << c.action << " deck " << c.deck << " picture " << what
                                     << " at " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    const auto frames = FilmFrames(c, pw);
    if (!frames.empty()) ++knobs;
    for (const Rect& r : frames) {
      EXPECT_TRUE(Inside(r, pw, ph)) << c.action << " film frame at " << r.x << "," << r.y;
    }
  }
  EXPECT_GT(knobs, 40) << "the knobs are drawn from film strips";
  // Browser icons and their masks: ten cells of 16 from x 0, the masks 25 below.
  for (const Control& c : skin_->controls) {
    if (c.action != "browser") continue;
    const int y = IntAttr(c.node, "iconx") + IntAttr(c.node, "icony");
    EXPECT_TRUE(Inside(Rect{0, y, 160, 16 + 25}, pw, ph));
  }
  for (const auto& [name, window] : skin_->windows) {
    EXPECT_TRUE(Inside(Rect{IntAttr(window, "upx"), IntAttr(window, "upy"),
                            IntAttr(window, "width"), IntAttr(window, "height")},
                       pw, ph))
        << name;
  }
}

TEST_P(DefaultSkin, TheWindowBackgroundIsOpaque) {
  const SkinSize size = GetParam();
  cairo_surface_flush(skin_->picture);
  const unsigned char* data = cairo_image_surface_get_data(skin_->picture);
  const int stride = cairo_image_surface_get_stride(skin_->picture);
  int transparent = 0;
  for (int y = 0; y < size.height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < size.width; ++x) transparent += (row[x] >> 24) != 0xFF;
  }
  EXPECT_EQ(transparent, 0);
}

TEST_P(DefaultSkin, ButtonsWhoseLitStateHandlersUseAreSwitches) {
  // Per-deck and global buttons that handlers switch, light or read back.
  const std::set<std::string> switches = {
      "fx_sel", "deck_monitor", "deck_reverse", "deck_brake", "deck_kill_low", "deck_kill_mid",
      "deck_kill_high", "deck_key_lock", "deck_analogin", "deck_timecodein",
      "deck_timecode_relative", "deck_fx_pan", "deck_fx_flanger", "deck_fx_phaser",
      "deck_fx_reverb", "deck_fx_echo", "deck_fx_delay", "deck_fx_beatwaw",
      "deck_loop_sixteenth", "deck_loop_eighth", "deck_loop_quarter", "deck_loop_half",
      "deck_loop_1", "deck_loop_2", "deck_loop_4", "deck_loop_8", "deck_loop_16", "deck_loop_32",
      "zaravuzez_fx_on_1", "zaravuzez_fx_on_2", "zaravuzez_fx_on_3", "zaravuzez_fx_on_4",
      "recording", "ss_preview", "autodj", "random", "limiter", "list_filter_audio",
      "list_filter_video", "list_filter_karaoke", "lock_crossfaders", "phones_split",
      "talkover", "onair", "fx_mic_sel", "fx_master_sel", "fx_samples_sel", "mic_kill_low",
      "mic_kill_mid", "mic_kill_high"};
  // Buttons lit by holding their hover picture, and plain commands: these must not toggle.
  const std::set<std::string> pushes = {"deck_play_pause", "deck_cue", "deck_cuepos_1",
                                        "deck_cue_in", "deck_load", "deck_sync", "autodj_next",
                                        "special_dialog_ok", "list_filter_all"};
  int seen = 0;
  for (const Control& c : skin_->controls) {
    if (Name(c.node) != "button" || c.action == "button_template") continue;
    if (switches.count(c.action)) {
      EXPECT_EQ(XmlAttribute(c.node, "isswitch"), "yes") << c.action << " deck " << c.deck;
      ++seen;
    }
    if (pushes.count(c.action)) {
      EXPECT_NE(XmlAttribute(c.node, "isswitch"), "yes") << c.action;
    }
  }
  EXPECT_EQ(seen, 32 * 2 + 18);
}

TEST_P(DefaultSkin, LitStatesDifferFromUnlitOnes) {
  // A switch shows another picture when on; the buttons lit through their hover picture show
  // another picture when lit.
  cairo_surface_flush(skin_->picture);
  const unsigned char* data = cairo_image_surface_get_data(skin_->picture);
  const int stride = cairo_image_surface_get_stride(skin_->picture);
  auto pixelAt = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
  };
  auto differs = [&](const Control& c, const char* a, const char* b) {
    const std::string ax = std::string(a) + "x", ay = std::string(a) + "y";
    const std::string bx = std::string(b) + "x", by = std::string(b) + "y";
    int different = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        different += pixelAt(IntAttr(c.node, ax.c_str()) + x, IntAttr(c.node, ay.c_str()) + y) !=
                     pixelAt(IntAttr(c.node, bx.c_str()) + x, IntAttr(c.node, by.c_str()) + y);
      }
    }
    return different > c.width * c.height / 4;
  };
  for (const Control& c : skin_->controls) {
    // The button template is drawn with colours, not from the picture.
    if (Name(c.node) != "button" || c.action == "button_template") continue;
    if (XmlAttribute(c.node, "isswitch") == "yes") {
      EXPECT_TRUE(differs(c, "up", "sel")) << c.action;
      EXPECT_TRUE(differs(c, "over", "oversel")) << c.action;
    }
    if (c.action == "deck_play_pause" || c.action == "deck_cue" ||
        c.action.rfind("deck_cuepos_", 0) == 0) {
      EXPECT_TRUE(differs(c, "up", "over")) << c.action << " is lit through its hover picture";
    }
  }
}

TEST_P(DefaultSkin, TemplatesAreSuppliedAndTheMainPageGroupHasSevenPages) {
  std::set<std::string> templates;
  for (const Control& c : skin_->controls) {
    if (c.action.size() > 9 && c.action.compare(c.action.size() - 9, 9, "_template") == 0) {
      templates.insert(c.action);
      EXPECT_GT(c.width, 0);
      EXPECT_GT(c.height, 0);
    }
    if (c.action == "big_tab") {
      EXPECT_EQ(IntAttr(c.node, "panels"), 7);
      for (int page = 0; page < 7; ++page) {
        EXPECT_TRUE(Has(c.node, ("up" + std::to_string(page) + "x").c_str())) << page;
      }
    }
  }
  EXPECT_EQ(templates, (std::set<std::string>{"button_template", "slider_template",
                                              "textarea_template"}));
}

// Where a size keeps its decks' effects on pages, every effect control of a deck lies on that
// deck's page of one page group, inside the group, and each page has a button of the skin's
// own whose script shows it; the first page is shown first and holds no effect.
TEST_P(DefaultSkin, EffectsOnPagesLieInsideTheirGroupOnTheirDecksPageWithAButtonThatShowsIt) {
  std::vector<const Control*> groups;
  for (const Control& c : skin_->controls) {
    if (Name(c.node) == "group") groups.push_back(&c);
  }
  if (GetParam().height >= 768) {
    EXPECT_TRUE(groups.empty()) << "the larger sizes show every control at once";
    return;
  }
  // The smallest size shows one view at a time instead (the test below).
  if (GetParam().height < 720) return;
  ASSERT_EQ(groups.size(), 1u);
  const Control& group = *groups[0];
  EXPECT_EQ(XmlAttribute(group.node, "childposabsolute"), "yes");
  const int pages = IntAttr(group.node, "panels");
  ASSERT_EQ(pages, 3);
  const Rect area{IntAttr(group.node, "posx"), IntAttr(group.node, "posy"), group.width,
                  group.height};
  std::map<int, int> effectsOnPage;
  int onPages = 0;
  for (xmlNodePtr c = group.node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    ++onPages;
    const std::string action = XmlAttribute(c, "action");
    const int page = Has(c, "panel") ? IntAttr(c, "panel") : 0;
    EXPECT_GE(page, 0) << action;
    EXPECT_LT(page, pages) << action;
    if (Name(c) != "sg_video") {
      const int w = Has(c, "width") ? IntAttr(c, "width") : IntAttr(c, "size");
      const int h = Has(c, "height") ? IntAttr(c, "height") : IntAttr(c, "size");
      EXPECT_TRUE(IntAttr(c, "posx") >= area.x && IntAttr(c, "posy") >= area.y &&
                  IntAttr(c, "posx") + w <= area.x + area.w &&
                  IntAttr(c, "posy") + h <= area.y + area.h)
          << action << " lies outside its group";
    }
    const bool effect =
        action.rfind("deck_fx_", 0) == 0 || (action.rfind("label_", 0) == 0 && Has(c, "deck"));
    if (effect) {
      EXPECT_EQ(page, IntAttr(c, "deck") + 1) << action << " deck " << IntAttr(c, "deck");
      effectsOnPage[page]++;
    }
  }
  EXPECT_GT(onPages, 0);
  EXPECT_EQ(effectsOnPage[0], 0);
  // Per deck: seven switches, 21 knobs with 21 read-outs, seven captions and the section's.
  EXPECT_EQ(effectsOnPage[1], 7 + 21 + 21 + 7 + 1);
  EXPECT_EQ(effectsOnPage[2], 7 + 21 + 21 + 7 + 1);
  for (const Control& c : skin_->controls) {
    if (c.action.rfind("deck_fx_", 0) == 0 && c.action.find("_val") == std::string::npos &&
        Name(c.node) == "button") {
      EXPECT_EQ(c.node->parent, group.node) << c.action << " is not on a page";
    }
  }
  std::set<int> shown;
  for (const Control& c : skin_->controls) {
    if (Name(c.node) != "button" || !SkinsOwn(c)) continue;
    const std::string script = XmlAttribute(c.node, "onmousedown");
    const std::string call = "call('showPanel', getGroupId('" + group.action + "'), ";
    ASSERT_EQ(script.rfind(call, 0), 0u) << script;
    shown.insert(std::atoi(script.c_str() + call.size()));
    EXPECT_EQ(c.node->parent, group.node->parent) << "a page button on a page";
  }
  EXPECT_EQ(shown, (std::set<int>{0, 1, 2}));
}

// The page of the view group a control lies on, -1 where it lies outside the group.
int ViewPage(const Control& c, xmlNodePtr group) {
  if (c.node->parent != group) return -1;
  return Has(c.node, "panel") ? IntAttr(c.node, "panel") : 0;
}

// Under 720 high the view under the top bar is a page group of four pages, each shown by a
// button of the top bar: decks and mixer first, then the decks' loops and cue points, their
// effects, and the library's own controls. The library's lists and sampler (the main page
// group) lie outside it, under every view; a control on a later page reads its background from
// that page's picture.
TEST_P(DefaultSkin, TheSmallestSizeShowsOneViewAtATimeOverTheLibrary) {
  const Control* views = nullptr;
  const Control* tab = nullptr;
  for (const Control& c : skin_->controls) {
    if (c.action == kova::defaultskin::kViewGroup) views = &c;
    if (c.action == "big_tab") tab = &c;
  }
  ASSERT_NE(tab, nullptr);
  if (GetParam().height >= 720) {
    EXPECT_EQ(views, nullptr) << "the larger sizes have no views";
    return;
  }
  ASSERT_NE(views, nullptr);
  EXPECT_EQ(XmlAttribute(views->node, "childposabsolute"), "yes");
  ASSERT_EQ(IntAttr(views->node, "panels"), 4);
  const Rect area{IntAttr(views->node, "posx"), IntAttr(views->node, "posy"), views->width,
                  views->height};
  ASSERT_TRUE(Inside(area, GetParam().width, GetParam().height));
  const Rect lists{IntAttr(tab->node, "posx"), IntAttr(tab->node, "posy"), tab->width, tab->height};
  EXPECT_GE(lists.y, area.y + area.h) << "the library's lists lie under the views";

  std::map<std::string, int> pageOf;
  for (const Control& c : skin_->controls) {
    const int page = ViewPage(c, views->node);
    if (page < 0) continue;
    EXPECT_GE(page, 0) << c.action;
    EXPECT_LT(page, 4) << c.action;
    pageOf[c.action + "/" + std::to_string(c.deck)] = page;
    if (Name(c.node) == "sg_video") continue;
    EXPECT_TRUE(c.node->parent == views->node && IntAttr(c.node, "posx") >= area.x &&
                IntAttr(c.node, "posy") >= area.y &&
                IntAttr(c.node, "posx") + c.width <= area.x + area.w &&
                IntAttr(c.node, "posy") + c.height <= area.y + area.h)
        << c.action << " lies outside its view";
    // Faders, meters, lists and see-through texts show the page's picture behind them.
    const std::string tag = Name(c.node);
    const bool background = (tag == "slider" && !Has(c.node, "positions")) || tag == "vumeter" ||
                            tag == "dropdownlist" || tag == "list" ||
                            (tag == "textarea" && XmlAttribute(c.node, "transparent") == "yes");
    if (page > 0 && background) {
      const std::string up = "up" + std::to_string(page);
      EXPECT_EQ(IntAttr(c.node, "upx") - IntAttr(c.node, "posx"),
                IntAttr(views->node, (up + "x").c_str()) - area.x)
          << c.action << " deck " << c.deck;
      EXPECT_EQ(IntAttr(c.node, "upy") - IntAttr(c.node, "posy"),
                IntAttr(views->node, (up + "y").c_str()) - area.y)
          << c.action << " deck " << c.deck;
    }
  }
  struct Where {
    const char* action;
    int page;
  };
  for (int deck = 0; deck < 2; ++deck) {
    for (const Where& w :
         {Where{"deck_play_pause", 0}, Where{"deck_cue", 0}, Where{"deck_wheel", 0},
          Where{"deck_pitch", 0}, Where{"deck_volume", 0}, Where{"sd_deck", 0},
          Where{"deck_loop_4", 1}, Where{"deck_cuepos_1", 1}, Where{"zaravuzez_fx_on_1", 1},
          Where{"deck_fx_echo", 2}, Where{"deck_fx_echo_drywet", 2}}) {
      const std::string key = std::string(w.action) + "/" + std::to_string(deck);
      ASSERT_EQ(pageOf.count(key), 1u) << key << " is not in a view";
      EXPECT_EQ(pageOf[key], w.page) << key;
    }
  }
  for (const Where& w :
       {Where{"crossfader", 0}, Where{"autodj", 3}, Where{"recording", 3}, Where{"mic_gain", 3},
        Where{"master_gain", 3}, Where{"fx_samples_sel", 3}, Where{"enable_video", 3}}) {
    const std::string key = std::string(w.action) + "/-1";
    ASSERT_EQ(pageOf.count(key), 1u) << key << " is not in a view";
    EXPECT_EQ(pageOf[key], w.page) << key;
  }
  // The search stays over the lists under every view.
  EXPECT_EQ(pageOf.count("et_search/-1"), 0u);

  std::set<int> shown;
  for (const Control& c : skin_->controls) {
    if (Name(c.node) != "button" || !SkinsOwn(c)) continue;
    const std::string script = XmlAttribute(c.node, "onmousedown");
    const std::string call = "call('showPanel', getGroupId('_views'), ";
    ASSERT_EQ(script.rfind(call, 0), 0u) << script;
    shown.insert(std::atoi(script.c_str() + call.size()));
    EXPECT_EQ(c.node->parent, views->node->parent) << "a view button in a view";
    EXPECT_LT(IntAttr(c.node, "posy") + c.height, area.y) << "a view button under the top bar";
  }
  EXPECT_EQ(shown, (std::set<int>{0, 1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DefaultSkin, ::testing::ValuesIn(kova::defaultskin::kSizes),
                         [](const ::testing::TestParamInfo<SkinSize>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace

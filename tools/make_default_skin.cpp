// Draws the project's default skin "KOVA Sornet" at its five sizes: for each size one PNG
// picture and the skin XML that places every action control on it. Run by the build:
//   make_default_skin OUTPUT_FOLDER
// One layout serves all sizes: the decks share the width left of and right of a fixed mixer,
// the waveforms run across the top, and the library takes the height below the decks. Under
// 768 high the decks' effects move from the deck panels' foot to pages of the library's right
// side, which buttons of the skin's own show. The window's background lies at the top of each
// picture; below it an atlas holds the state pictures (button states, knob film strips, fader caps,
// lit meters, the jog platter, icons and the dialog). The generator refuses to write a skin that
// misses or doubles a control.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DefaultSkinLayout.h"

namespace {

struct ActionRow {
  const char* name;
  int type, subtype, global;
};
const ActionRow kActions[] = {
#include "common/QZActionTable.inc"
};
constexpr int kActionCount = sizeof(kActions) / sizeof(kActions[0]);

// Tags whose actions the control set makes a control for.
bool TagHasControl(int tag) { return (tag >= 1 && tag <= 14) || tag == 16; }

// Buttons whose lit state the handlers read or set: they must toggle.
const std::set<std::string> kSwitchButtons = {
    // per deck
    "fx_sel", "deck_monitor", "deck_reverse", "deck_brake", "deck_kill_low", "deck_kill_mid",
    "deck_kill_high", "deck_key_lock", "deck_analogin", "deck_timecodein", "deck_timecode_relative",
    "deck_scratch", "deck_fx_pan", "deck_fx_flanger", "deck_fx_phaser", "deck_fx_reverb",
    "deck_fx_echo", "deck_fx_delay", "deck_fx_beatwaw", "deck_loop_sixteenth", "deck_loop_eighth",
    "deck_loop_quarter", "deck_loop_half", "deck_loop_1", "deck_loop_2", "deck_loop_4",
    "deck_loop_8", "deck_loop_16", "deck_loop_32", "zaravuzez_fx_on_1", "zaravuzez_fx_on_2",
    "zaravuzez_fx_on_3", "zaravuzez_fx_on_4",
    // global
    "recording", "ss_preview", "autodj", "random", "limiter", "list_filter_audio",
    "list_filter_video", "list_filter_karaoke", "lock_crossfaders", "phones_split", "talkover",
    "onair", "fx_mic_sel", "fx_master_sel", "fx_samples_sel", "mic_kill_low", "mic_kill_mid",
    "mic_kill_high", "learn"};

// Buttons the handlers light by holding their hover picture: their "over" picture is lit.
bool LitByHover(const std::string& action) {
  return action == "deck_play_pause" || action == "deck_cue" || action == "deck_cue_in" ||
         action == "deck_cue_out" || action.rfind("deck_cuepos_", 0) == 0;
}

// The page group on the library's right side where the decks' effects have a page each.
constexpr const char* kSidePages = "_side_pages";

// Button font arguments below 0: -1 the small 10-pixel font, this one the small 8-pixel font.
constexpr int kSmallerButtonFont = -2;

// ---- Colours and drawing helpers -------------------------------------------------------------

struct Rgb {
  double r, g, b;
};
constexpr Rgb Hex(uint32_t v) {
  return Rgb{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}
Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(const Rgb& a, double f) {
  return Rgb{std::min(1.0, a.r * f), std::min(1.0, a.g * f), std::min(1.0, a.b * f)};
}
std::string HexText(const Rgb& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<int>(lrint(c.r * 255)),
                static_cast<int>(lrint(c.g * 255)), static_cast<int>(lrint(c.b * 255)));
  return text;
}

const Rgb kWindow = Hex(0x111317);
const Rgb kPanelTop = Hex(0x23262d);
const Rgb kPanelBottom = Hex(0x1a1c21);
const Rgb kPanelBorder = Hex(0x30343d);
const Rgb kInset = Hex(0x0b0c0f);
const Rgb kText = Hex(0xdfe3ea);
const Rgb kTextDim = Hex(0x8b93a1);
const Rgb kCaption = Hex(0x6f7785);
const Rgb kDeckA = Hex(0x2ea8ff);
const Rgb kDeckB = Hex(0xff8c2e);
const Rgb kGlobal = Hex(0x7ed957);
const Rgb kRed = Hex(0xff4b4b);

Rgb DeckAccent(int deck) { return deck == 1 ? kDeckB : deck == 0 ? kDeckA : kGlobal; }

void SetColour(cairo_t* cr, const Rgb& c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min(r, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void VerticalGradient(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

struct Box {
  int x, y, w, h;
};

void Fill(cairo_t* cr, const Box& b, const Rgb& c) {
  SetColour(cr, c);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_fill(cr);
}

// A raised panel: soft gradient, a light top edge and a dark outline.
void Panel(cairo_t* cr, const Box& b, double radius = 6) {
  RoundRect(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1, radius);
  VerticalGradient(cr, b.y, b.y + b.h, kPanelTop, kPanelBottom);
  cairo_fill_preserve(cr);
  SetColour(cr, kPanelBorder);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  SetColour(cr, Hex(0xffffff), 0.05);
  cairo_move_to(cr, b.x + radius, b.y + 1.5);
  cairo_line_to(cr, b.x + b.w - radius, b.y + 1.5);
  cairo_stroke(cr);
}

// A panel with its owner's colour along its top edge, inset as far as the corners round.
void AccentPanel(cairo_t* cr, const Box& b, const Rgb& accent, int radius = 6) {
  Panel(cr, b, radius);
  SetColour(cr, accent);
  cairo_rectangle(cr, b.x + radius, b.y + 1, b.w - 2 * radius, 2);
  cairo_fill(cr);
}

// A recessed display area.
void Inset(cairo_t* cr, const Box& b, double radius = 4) {
  RoundRect(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1, radius);
  VerticalGradient(cr, b.y, b.y + b.h, Hex(0x08090b), Hex(0x111318));
  cairo_fill_preserve(cr);
  SetColour(cr, Hex(0x000000), 0.8);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  SetColour(cr, Hex(0xffffff), 0.06);
  cairo_move_to(cr, b.x + radius, b.y + b.h - 0.5);
  cairo_line_to(cr, b.x + b.w - radius, b.y + b.h - 0.5);
  cairo_stroke(cr);
}

enum class Align { Left, Centre, Right };

void Text(cairo_t* cr, double x, double y, const std::string& text, double size, const Rgb& c,
          bool bold = false, Align align = Align::Left, double alpha = 1.0) {
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  double left = x;
  if (align == Align::Centre) left = x - e.x_advance / 2;
  if (align == Align::Right) left = x - e.x_advance;
  SetColour(cr, c, alpha);
  cairo_move_to(cr, left, y);
  cairo_show_text(cr, text.c_str());
}

double TextWidth(cairo_t* cr, const std::string& text, double size, bool bold) {
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

// ---- Atlas -----------------------------------------------------------------------------------

// Hands out rectangles below the window's background: shelves of similar heights, so small
// pictures do not sit in rows as tall as the tallest one.
class Atlas {
 public:
  Atlas(int width, int top) : width_(width), bottom_(top) {}
  Box Take(int w, int h) {
    for (Shelf& shelf : shelves_) {
      if (h <= shelf.h && h * 3 >= shelf.h * 2 && shelf.x + w <= width_) {
        const Box b{shelf.x, shelf.y, w, h};
        shelf.x += w + 2;
        return b;
      }
    }
    shelves_.push_back(Shelf{bottom_, h, w + 2});
    bottom_ += h + 2;
    return Box{0, shelves_.back().y, w, h};
  }
  // A band of whole rows that starts at x 0 (film strips and icon strips need it).
  Box TakeBand(int h) {
    const Box b{0, bottom_, width_, h};
    bottom_ += h + 2;
    return b;
  }
  int Bottom() const { return bottom_; }

 private:
  struct Shelf {
    int y, h, x;
  };
  int width_, bottom_;
  std::vector<Shelf> shelves_;
};

// ---- XML -------------------------------------------------------------------------------------

class Element {
 public:
  Element(const std::string& tag, const std::string& action, int deck) : tag_(tag) {
    Set("action", action);
    if (deck >= 0) Set("deck", deck);
  }
  Element& Set(const std::string& name, const std::string& value) {
    if (!names_.insert(name).second) {
      std::fprintf(stderr, "make_default_skin: %s given twice\n", name.c_str());
      std::exit(1);
    }
    text_ += " " + name + "=\"" + value + "\"";
    values_[name] = value;
    return *this;
  }
  bool Has(const std::string& name) const { return names_.count(name) > 0; }
  int Int(const std::string& name) const {
    auto found = values_.find(name);
    return found == values_.end() ? 0 : std::atoi(found->second.c_str());
  }
  Element& Set(const std::string& name, int value) { return Set(name, std::to_string(value)); }
  Element& Place(const Box& b) {
    return Set("posx", b.x).Set("posy", b.y).Set("width", b.w).Set("height", b.h);
  }
  Element& Up(const std::string& prefix, int x, int y) {
    return Set(prefix + "x", x).Set(prefix + "y", y);
  }
  std::string Xml(const std::string& indent) const { return indent + "<" + tag_ + text_ + "/>\n"; }

 private:
  std::string tag_, text_;
  std::set<std::string> names_;
  std::map<std::string, std::string> values_;
};

// ---- The skin of one size ----------------------------------------------------------------------

// Draws at the atlas's own coordinates while the layout draws a page somewhere else.
class AtlasPen {
 public:
  explicit AtlasPen(cairo_t* cr) : cr_(cr) {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
  }
  ~AtlasPen() { cairo_restore(cr_); }
  AtlasPen(const AtlasPen&) = delete;
  AtlasPen& operator=(const AtlasPen&) = delete;

 private:
  cairo_t* cr_;
};

enum class Icon { None, Play, Power, Edit, Load, Up, Down, Top, Bottom, Stop, Headphones, Rec, Swatch,
                  Glyph, Reload };

struct ButtonLook {
  Rgb accent;
  Icon icon = Icon::None;
  bool litOver = false;  // the hover picture shows the lit state
  bool round = false;
  std::string glyph;  // the text drawn on a button too small for its label
};

class Skin {
 public:
  // Room drawn for the atlas; what is used is cut off when the picture is written.
  static constexpr int kAtlasLimit = 4000;

  Skin(int width, int height)
      : W(width), H(height), atlas_(width, height + 4) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H + kAtlasLimit);
    cr_ = cairo_create(surface_);
    Fill(cr_, Box{0, 0, W, H + kAtlasLimit}, kWindow);
    counts_.assign(kActionCount * 3, 0);
  }
  ~Skin() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  const int W, H;
  cairo_t* cr() { return cr_; }
  Atlas& atlas() { return atlas_; }

  // What a window showing this skin looks like before anything plays: the generator's own
  // check picture, written only when asked for.
  struct PreviewCopy {
    Box dst, src;
  };
  struct PreviewText {
    Box box;
    std::string action;
    int deck;
    double size;
    Rgb colour;
    std::string align;
    bool bold;
    bool hidden;
  };
  // Controls of a page the window does not show at first are checked, not drawn.
  void PreviewPicture(const Box& dst, const Box& src) {
    if (page_ <= 0) copies_.push_back({dst, src});
  }
  void PreviewCaption(const Box& b, const std::string& action, int deck, double size,
                      const Rgb& colour, const std::string& align, bool bold) {
    texts_.push_back({b, action, deck, size, colour, align, bold, page_ > 0});
  }

  // Controls added from now on lie on this page of the page group being written (-1: on the
  // window). The page's picture lies shift away from where the page sits on the window.
  // drawnOnPage: what the layout draws for the page's controls lands on the page's picture,
  // and the page's controls read their backgrounds from there.
  void OnPage(int page, int shiftX = 0, int shiftY = 0, bool drawnOnPage = false) {
    if (drawnOnPage_) cairo_restore(cr_);
    page_ = page;
    pageShiftX_ = shiftX;
    pageShiftY_ = shiftY;
    drawnOnPage_ = drawnOnPage && page > 0;
    if (drawnOnPage_) {
      cairo_save(cr_);
      cairo_translate(cr_, shiftX, shiftY);
    }
  }
  // Where a box of the window is drawn: on the page's picture when the page is drawn there.
  Box Drawn(const Box& b) const {
    return drawnOnPage_ ? Box{b.x + pageShiftX_, b.y + pageShiftY_, b.w, b.h} : b;
  }
  bool OnHiddenPage() const { return page_ > 0; }
  bool WritePreview(const std::string& path, const std::map<std::string, std::string>& labels) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_t* c = cairo_create(out);
    cairo_set_source_surface(c, surface_, 0, 0);
    cairo_paint(c);
    for (const auto& p : copies_) {
      cairo_save(c);
      cairo_rectangle(c, p.dst.x, p.dst.y, p.dst.w, p.dst.h);
      cairo_clip(c);
      cairo_set_source_surface(c, surface_, p.dst.x - p.src.x, p.dst.y - p.src.y);
      cairo_paint(c);
      cairo_restore(c);
    }
    for (const auto& t : texts_) {
      auto found = labels.find(t.action);
      std::string text = found != labels.end() ? found->second : t.action;
      const size_t fmt = text.find("%c");
      if (fmt != std::string::npos) text.replace(fmt, 2, t.deck == 1 ? "B" : "A");
      cairo_save(c);
      cairo_rectangle(c, t.box.x, t.box.y, t.hidden ? 0 : t.box.w, t.box.h);
      cairo_clip(c);
      const Align a = t.align == "center" ? Align::Centre : t.align == "right" ? Align::Right
                                                                                : Align::Left;
      const double x = a == Align::Centre ? t.box.x + t.box.w / 2.0
                                          : a == Align::Right ? t.box.x + t.box.w : t.box.x;
      Text(c, x, t.box.y + (t.box.h + t.size * 0.72) / 2.0, text, t.size, t.colour, t.bold, a);
      cairo_restore(c);
      // The check picture also names every caption its box cuts.
      const double width = TextWidth(c, text, t.size, t.bold);
      if (width > t.box.w && t.action != "deck_songname") {
        std::fprintf(stderr, "make_default_skin: %dx%d %s (deck %d) \"%s\" is %.0f px wide in a box of %d\n",
                     W, H, t.action.c_str(), t.deck, text.c_str(), width, t.box.w);
      }
    }
    cairo_destroy(c);
    const bool ok = cairo_surface_write_to_png(out, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    return ok;
  }

  void Add(const Element& e, int action, int deck, std::vector<std::string>* list = nullptr) {
    Element placed = e;
    if (page_ >= 0 && !list) placed.Set("panel", page_);
    if (drawnOnPage_ && !list && !placed.Has("upx") && placed.Has("posx")) {
      placed.Up("up", placed.Int("posx") + pageShiftX_, placed.Int("posy") + pageShiftY_);
    }
    (list ? *list : *target_).push_back(placed.Xml("    "));
    if (action > 0) counts_[action * 3 + deck + 1]++;
  }
  int Row(const std::string& action) const {
    for (int i = 0; i < kActionCount; ++i) {
      if (action == kActions[i].name) return i;
    }
    std::fprintf(stderr, "make_default_skin: no action %s\n", action.c_str());
    std::exit(1);
  }

  // ---- controls --------------------------------------------------------------------------

  void Button(const std::string& action, int deck, const Box& b, ButtonLook look,
              int fontsize = 0, bool bold = false) {
    look.litOver = look.litOver || LitByHover(action);
    const bool isSwitch = kSwitchButtons.count(action) > 0;
    const bool label = look.icon == Icon::None;
    const auto states = ButtonStates(b.w, b.h, look);
    Element e("button", action, deck);
    e.Place(b);
    const char* names[6] = {"up", "over", "down", "sel", "oversel", "downsel"};
    for (int i = 0; i < 6; ++i) e.Up(names[i], states[i].x, states[i].y);
    e.Set("isswitch", isSwitch ? "yes" : "no");
    if (target_ == &main_) {
      const bool showLit = isSwitch && (action == "deck_key_lock" || action == "deck_loop_4" ||
                                        action == "deck_fx_echo" || action == "deck_monitor");
      PreviewPicture(b, states[showLit ? 3 : 0]);
      if (label) {
        PreviewCaption(b, action, deck,
                       fontsize >= 0 ? (fontsize == 3 ? 14 : fontsize == 2 ? 13 : 11)
                                     : (fontsize == kSmallerButtonFont ? 8 : 10),
                       showLit ? Hex(0xffffff) : Hex(0xc9ced8), "center", bold);
      }
    }
    e.Set("showlabel", label ? "yes" : "no");
    if (label) {
      e.Set("fontname", fontsize >= 0 ? "sans" : "small");
      e.Set("fontsize", fontsize >= 0 ? fontsize : (fontsize == kSmallerButtonFont ? 3 : 4));
      if (bold) e.Set("fontstyle", "bold");
      e.Set("fontcolor", HexText(Hex(0xc9ced8)));
      e.Set("fontcolorpressed", HexText(Hex(0xffffff)));
      e.Set("fontcolorswitched", HexText(Hex(0xffffff)));
      e.Set("fontalign", "center");
    }
    Add(e, Row(action), deck);
  }

  // A rotary knob drawn from a film strip of 48 frames over 270 degrees.
  void Knob(const std::string& action, int deck, int x, int y, int size, const Rgb& accent,
            bool bipolar) {
    const Box strip = KnobStrip(size, accent, bipolar);
    Element e("slider", action, deck);
    e.Set("size", size).Set("posx", x).Set("posy", y);
    e.Up("up", strip.x, strip.y);
    e.Set("positions", 64).Set("rotation", 270).Set("spacebetweenpositions", 0);
    e.Set("aliasing", 1);
    const int frame = bipolar ? 23 : 30;
    const int perRow = W / size;
    PreviewPicture(Box{x, y, size, size},
                   Box{(frame % perRow) * size, strip.y + (frame / perRow) * size, size, size});
    Add(e, Row(action), deck);
  }

  // A fader: the track is drawn into the background where the fader sits, the cap comes from
  // the atlas.
  void Fader(const std::string& action, int deck, const Box& b, const Rgb& accent, int capLength,
             bool centreMark = false, bool ticks = true) {
    const bool vertical = b.h >= b.w;
    DrawFaderTrack(b, vertical, capLength, centreMark, ticks);
    const int cw = vertical ? b.w : capLength;
    const int ch = vertical ? capLength : b.h;
    const Box cap = atlas_.Take(cw, ch);
    const Box capOver = atlas_.Take(cw, ch);
    {
      AtlasPen pen(cr_);
      DrawFaderCap(cap, vertical, accent, false);
      DrawFaderCap(capOver, vertical, accent, true);
    }
    if (vertical) {
      PreviewPicture(Box{b.x, b.y + (b.h - ch) / 4, cw, ch}, cap);
    } else {
      PreviewPicture(Box{b.x + (b.w - cw) / 2, b.y, cw, ch}, cap);
    }
    Element e("slider", action, deck);
    e.Place(b);
    e.Set("cursorwidth", cw).Set("cursorheight", ch);
    e.Up("cursorup", cap.x, cap.y).Up("cursorover", capOver.x, capOver.y);
    Add(e, Row(action), deck);
  }

  // The deck's position bar with the track overview painted in by the control.
  void PositionBar(const std::string& action, int deck, const Box& b, const Rgb& accent) {
    Inset(cr_, b, 3);
    const Box cap = atlas_.Take(3, b.h);
    {
      AtlasPen pen(cr_);
      Fill(cr_, cap, Hex(0xffffff));
    }
    Element e("slider", action, deck);
    e.Place(b);
    e.Set("cursorwidth", 3).Set("cursorheight", b.h);
    e.Up("cursorup", cap.x, cap.y);
    e.Set("audiocolor", HexText(Scale(accent, 0.8)));
    Add(e, Row(action), deck);
  }

  void Label(const std::string& action, int deck, const Box& b, int fontsize, const Rgb& colour,
             const char* align = "center", bool bold = false, const char* font = "sans") {
    if (target_ == &main_) {
      // The pixel sizes the application's font table gives these names and indexes.
      static const int kSans[] = {11, 11, 13, 14, 16, 18, 21};
      const int index = std::clamp(fontsize, 0, 6);
      const double px = std::string(font) == "small" ? (fontsize >= 4 ? 10 : 8) : kSans[index];
      PreviewCaption(b, action, deck, px, colour, align, bold);
    }
    Element e("textarea", action, deck);
    e.Place(b);
    // A see-through text shows the picture of the page it lies on.
    if (page_ > 0) e.Up("up", b.x + pageShiftX_, b.y + pageShiftY_);
    e.Set("transparent", "yes").Set("fontname", font).Set("fontsize", fontsize);
    e.Set("fontcolor", HexText(colour)).Set("backcolor", HexText(kWindow));
    e.Set("fontalign", align);
    if (bold) e.Set("fontstyle", "bold");
    Add(e, Row(action), deck);
  }
  // A small caption above or beside a group of controls (10 pixels, dim).
  void Caption(const std::string& action, int deck, const Box& b, const char* align = "left") {
    Label(action, deck, b, 4, kCaption, align, true, "small");
  }

  void Meter(const std::string& action, int deck, const Box& b, int step) {
    const bool horizontal = b.w > b.h;
    const Box lit = atlas_.Take(b.w, b.h);
    DrawMeter(b, horizontal, false, step);
    {
      AtlasPen pen(cr_);
      DrawMeter(lit, horizontal, true, step);
    }
    if (horizontal) {
      PreviewPicture(Box{b.x, b.y, b.w * 3 / 5, b.h}, lit);
    } else {
      PreviewPicture(Box{b.x, b.y + b.h * 2 / 5, b.w, b.h - b.h * 2 / 5},
                     Box{lit.x, lit.y + b.h * 2 / 5, b.w, b.h - b.h * 2 / 5});
    }
    Element e("vumeter", action, deck);
    e.Place(b);
    e.Up("activeup", lit.x, lit.y).Set("activestepsize", step).Set("transparent", "yes");
    Add(e, Row(action), deck);
  }

  void CpuMeter(const std::string& action, const Box& b) {
    Inset(cr_, b, 2);
    Element e("vumeter", action, -1);
    e.Place(b);
    e.Set("indicator", "yes");
    e.Set("colorlow", HexText(kGlobal)).Set("backcolorlow", HexText(Hex(0x0b0c0f)));
    Add(e, Row(action), -1);
  }

  // small: the button font, for lists whose entries are long for their cell.
  void DropDown(const std::string& action, int deck, const Box& b, bool small = false) {
    RoundRect(cr_, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1, 3);
    VerticalGradient(cr_, b.y, b.y + b.h, Hex(0x2a2e36), Hex(0x20232a));
    cairo_fill_preserve(cr_);
    SetColour(cr_, Hex(0x3b404a));
    cairo_set_line_width(cr_, 1);
    cairo_stroke(cr_);
    const double ax = b.x + b.w - 9, ay = b.y + b.h / 2.0;
    cairo_move_to(cr_, ax - 4, ay - 2);
    cairo_line_to(cr_, ax + 4, ay - 2);
    cairo_line_to(cr_, ax, ay + 3);
    cairo_close_path(cr_);
    SetColour(cr_, kTextDim);
    cairo_fill(cr_);
    Element e("dropdownlist", action, deck);
    e.Place(b);
    e.Set("transparent", "yes");
    e.Set("fontname", small ? "small" : "sans").Set("fontsize", small ? 4 : 0);
    e.Set("fontcolor", HexText(kText)).Set("backcolor", HexText(Hex(0x20232a)));
    const int fontPixels = small ? 10 : 11;
    e.Set("fontalign", "left").Set("fontoffsetx", 5);
    e.Set("fontoffsety", (b.h - fontPixels) / 2 - 1);
    Add(e, Row(action), deck);
  }

  // fontsize: the index into the application's sans sizes (0 11 px, 2 13 px).
  void Edit(const std::string& action, const Box& b, int fontsize,
            std::vector<std::string>* list = nullptr) {
    if (!list) Inset(cr_, Box{b.x - 2, b.y - 2, b.w + 4, b.h + 4}, 3);
    Element e("editarea", action, -1);
    e.Place(b);
    e.Set("fontname", "sans").Set("fontsize", fontsize);
    e.Set("fontcolor", HexText(kText)).Set("backcolor", HexText(Hex(0x0b0c0f)));
    Add(e, Row(action), -1, list);
  }

  void Waveform(const std::string& action, int deck, const Box& b, bool zoomButtons) {
    Inset(cr_, b, 3);
    Element e("sounddisplay", action, deck);
    e.Place(b);
    const Rgb accent = DeckAccent(deck);
    e.Set("datacolor", HexText(accent)).Set("loopcolor", HexText(Hex(0x3ddc84)));
    e.Set("cuecolor", HexText(Hex(0xffd23f))).Set("cursorcolor", HexText(Hex(0xffffff)));
    e.Set("fontcolor", HexText(kTextDim)).Set("fontname", "sans").Set("fontsize", 0);
    e.Set("cursorpos", b.w / 3);
    e.Set("beatdiffvisible", zoomButtons ? "yes" : "no");
    e.Set("beatdiffx", 6).Set("beatdiffy", 4);
    if (!zoomButtons) e.Set("dontshowzoombuttons", "yes");
    Add(e, Row(action), deck);
  }

  void DropZone(const std::string& action, int deck, const Box& b) {
    RoundRect(cr_, b.x + 1.5, b.y + 1.5, b.w - 3, b.h - 3, 4);
    SetColour(cr_, Hex(0x16181d));
    cairo_fill_preserve(cr_);
    const double dashes[] = {3, 2};
    cairo_set_dash(cr_, dashes, 2, 0);
    SetColour(cr_, Scale(DeckAccent(deck), 0.7));
    cairo_set_line_width(cr_, 1);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
    DrawIcon(cr_, Icon::Load, b, Scale(DeckAccent(deck), 0.9));
    Element e("dropzone", action, deck);
    e.Place(b);
    Add(e, Row(action), deck);
  }

  void Wheel(const std::string& action, int deck, int x, int y, int size) {
    const Box platter = atlas_.Take(size, size);
    DrawWheelBase(Box{x, y, size, size}, deck);
    {
      AtlasPen pen(cr_);
      DrawPlatter(platter, deck);
    }
    PreviewPicture(Box{x, y, size, size}, platter);
    Element e("sg_wheel", action, deck);
    e.Set("size", size).Set("posx", x).Set("posy", y);
    e.Up("transparentwheel", platter.x, platter.y);
    Add(e, Row(action), deck);
  }

  void RingButton(const std::string& action, int deck, int x, int y, int size) {
    const Box up = atlas_.Take(size, size), over = atlas_.Take(size, size),
              pressed = atlas_.Take(size, size);
    {
      AtlasPen pen(cr_);
      DrawRingFace(up, deck, 0);
      DrawRingFace(over, deck, 1);
      DrawRingFace(pressed, deck, 2);
    }
    PreviewPicture(Box{x, y, size, size}, up);
    Element e("sg_playlive", action, deck);
    e.Set("size", size).Set("posx", x).Set("posy", y);
    e.Up("up", up.x, up.y).Up("over", over.x, over.y).Up("pressed", pressed.x, pressed.y);
    e.Set("radius", size / 2 - 2).Set("cursorsize", 4);
    e.Set("cursorcolor", HexText(DeckAccent(deck))).Set("trailcursorcolor", HexText(Hex(0x2a2e36)));
    Add(e, Row(action), deck);
  }

  void BeatLamps(const std::string& action, int deck, const Box& b, int lamps) {
    const Box on = atlas_.Take(b.w, b.h);
    const int lamp = b.w / lamps;
    for (int i = 0; i < lamps; ++i) {
      DrawLamp(Box{b.x + i * lamp, b.y, lamp, b.h}, DeckAccent(deck), false, i == 0);
      AtlasPen pen(cr_);
      DrawLamp(Box{on.x + i * lamp, on.y, lamp, on.h}, DeckAccent(deck), true, i == 0);
    }
    PreviewPicture(Box{b.x, b.y, lamp, b.h}, Box{on.x, on.y, lamp, b.h});
    Element e("sg_beatpos", action, deck);
    e.Place(b);
    e.Up("on", on.x, on.y).Set("elementwidth", lamp).Set("firstelementoffset", 0);
    Add(e, Row(action), deck);
  }

  void Flow(const Box& b) {
    Inset(cr_, b, 4);
    Element e("sg_flow", "flow", -1);
    e.Place(b);
    Add(e, Row("flow"), -1);
  }

  // The two list views and the browser: the background is taken from where they sit on
  // the window (they live on the first page of the main page group).
  void ListView(const std::string& action, const Box& onPage, const Box& onWindow) {
    Inset(cr_, onWindow, 3);
    Element e(action == "browser" ? "browser" : "list", action, -1);
    e.Place(onPage).Up("up", Drawn(onWindow).x, Drawn(onWindow).y);
    e.Set("fontname", "sans").Set("fontsize", 0);
    e.Set("fontcolor", HexText(Hex(0xc9ced8)));
    e.Set("headerfontcolor", HexText(kTextDim)).Set("gridcolor", HexText(Hex(0x262a31)));
    e.Set("slidercolor", HexText(Hex(0x3a3f49))).Set("borderactivecolor", HexText(Hex(0x2e6fa8)));
    if (action == "browser") {
      e.Set("iconx", 0).Set("icony", iconStrip_.y);
      // The row under the pointer, or under a drag about to drop there, stands out from the
      // light grey of the others.
      e.Set("fontcolorselected", HexText(kGlobal));
      e.Set("sliderbordercolor", HexText(Hex(0x4a505b)));
      e.Set("cursorbordercolor", HexText(kDeckA)).Set("cursorcolor", HexText(Hex(0x1d3550)));
    } else {
      e.Set("fontcolorloaded", HexText(Hex(0x6f7785)));
      e.Set("maincursorfontcolor", HexText(Hex(0xffffff)));
      e.Set("nextcursorfontcolor", HexText(kGlobal));
      e.Set("cursorcolor", HexText(Hex(0x1d3550)));
      e.Set("headerfillcolor", HexText(Hex(0x1c1f25)));
      e.Set("headerbordercolor", HexText(Hex(0x30343d)));
    }
    Add(e, Row(action), -1);
  }

  void MakeIconStrip() {
    iconStrip_ = atlas_.TakeBand(41);
    DrawBrowserIcons(iconStrip_.y);
  }

  // A button of the skin's own that shows a page of a page group: its caption is drawn on
  // its pictures, and its script names the page.
  void PageButton(const std::string& name, const Box& b, const std::string& caption,
                  const std::string& onPress) {
    ButtonLook look;
    look.accent = kGlobal;
    look.icon = Icon::Glyph;
    look.glyph = caption;
    const auto states = ButtonStates(b.w, b.h, look);
    Element e("button", name, -1);
    e.Place(b);
    const char* names[3] = {"up", "over", "down"};
    for (int i = 0; i < 3; ++i) e.Up(names[i], states[i].x, states[i].y);
    e.Set("isswitch", "no").Set("showlabel", "no").Set("onmousedown", onPress);
    PreviewPicture(b, states[0]);
    Add(e, 0, -1);
  }

  void Raw(const std::string& line) { main_.push_back(line); }
  // An element of no action control: on the page being written when that page is hidden.
  void Placed(const Element& e) {
    if (page_ > 0) {
      Add(e, 0, -1);
    } else {
      Raw(e.Xml("    "));
    }
  }
  void Dialog(const std::string& line) { dialog_.push_back(line); }
  std::vector<std::string>& dialogList() { return dialog_; }
  // Controls added from now on go to the confirmation dialog.
  void IntoDialog() { target_ = &dialog_; }

  // Writes PNG and XML; refuses when an action control is missing or doubled.
  bool Write(const std::string& base, const std::string& head, const std::string& dialogHead) {
    bool ok = true;
    for (int a = 1; a < kActionCount - 1; ++a) {
      const ActionRow& row = kActions[a];
      if (!TagHasControl(row.type)) continue;
      const int wanted = kova::defaultskin::IsLeftOut(row.name) ? 0 : 1;
      for (int deck = row.global ? -1 : 0; deck <= (row.global ? -1 : 1); ++deck) {
        if (counts_[a * 3 + deck + 1] != wanted) {
          std::fprintf(stderr, "make_default_skin: %s deck %d placed %d times\n", row.name, deck,
                       counts_[a * 3 + deck + 1]);
          ok = false;
        }
      }
    }
    if (atlas_.Bottom() > H + kAtlasLimit) {
      std::fprintf(stderr, "make_default_skin: the atlas outgrew its room\n");
      return false;
    }
    if (!ok) return false;
    // The picture keeps its alpha channel: the jog platters are cut out of it with theirs.
    const int height = atlas_.Bottom();
    cairo_surface_t* cropped = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, height);
    cairo_t* c = cairo_create(cropped);
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(c, surface_, 0, 0);
    cairo_paint(c);
    cairo_destroy(c);
    ok = cairo_surface_write_to_png(cropped, (base + ".png").c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(cropped);

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + head;
    for (const auto& line : main_) xml += line;
    xml += "  </window>\n" + dialogHead;
    for (const auto& line : dialog_) xml += line;
    xml += "  </window>\n</skin>\n";
    FILE* file = std::fopen((base + ".xml").c_str(), "w");
    if (!file) return false;
    ok = std::fwrite(xml.data(), 1, xml.size(), file) == xml.size() && ok;
    return std::fclose(file) == 0 && ok;
  }

 private:
  // ---- pictures ------------------------------------------------------------------------

  std::vector<Box> ButtonStates(int w, int h, const ButtonLook& look) {
    char key[128];
    std::snprintf(key, sizeof key, "%d/%d/%.3f%.3f%.3f/%d/%d/%d/%s", w, h, look.accent.r,
                  look.accent.g, look.accent.b, static_cast<int>(look.icon), look.litOver,
                  look.round, look.glyph.c_str());
    auto found = buttonCache_.find(key);
    if (found != buttonCache_.end()) return found->second;
    std::vector<Box> states;
    AtlasPen pen(cr_);
    for (int s = 0; s < 6; ++s) {
      states.push_back(atlas_.Take(w, h));
      // 0 up, 1 over, 2 down, 3 lit, 4 lit over, 5 lit down
      int face = s;
      if (look.litOver && s == 1) face = 4;
      DrawButtonFace(states.back(), face, look);
    }
    buttonCache_[key] = states;
    return states;
  }

  void DrawButtonFace(const Box& b, int state, const ButtonLook& look) {
    cairo_t* cr = cr_;
    Fill(cr, b, kPanelBottom);
    const bool lit = state >= 3;
    const bool down = state == 2 || state == 5;
    const bool over = state == 1 || state == 4;
    const double r = look.round ? b.h / 2.0 : 3;
    const double x = b.x + 0.5, y = b.y + 0.5, w = b.w - 1, h = b.h - 1;
    // drop shadow
    RoundRect(cr, x, y + 1, w, h - 0.5, r);
    SetColour(cr, Hex(0x000000), 0.5);
    cairo_fill(cr);
    RoundRect(cr, x, y, w, h - 1, r);
    Rgb top, bottom;
    if (lit) {
      top = Scale(look.accent, over ? 0.95 : 0.8);
      bottom = Scale(look.accent, over ? 0.62 : 0.5);
      if (down) std::swap(top, bottom);
    } else {
      top = over ? Hex(0x474c57) : Hex(0x3a3e47);
      bottom = over ? Hex(0x33373f) : Hex(0x2a2d34);
      if (down) {
        top = Hex(0x1d1f24);
        bottom = Hex(0x2a2d34);
      }
    }
    VerticalGradient(cr, b.y, b.y + b.h, top, bottom);
    cairo_fill_preserve(cr);
    SetColour(cr, lit ? Scale(look.accent, 1.15) : Hex(0x15171b));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (!down) {
      SetColour(cr, Hex(0xffffff), lit ? 0.35 : 0.10);
      cairo_move_to(cr, x + r, y + 1.5);
      cairo_line_to(cr, x + w - r, y + 1.5);
      cairo_stroke(cr);
    }
    if (lit) {
      // a soft glow inside the lit face
      cairo_pattern_t* p = cairo_pattern_create_radial(b.x + b.w / 2.0, b.y + b.h / 2.0, 1,
                                                       b.x + b.w / 2.0, b.y + b.h / 2.0,
                                                       std::max(b.w, b.h) / 1.6);
      cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.18);
      cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
      RoundRect(cr, x + 1, y + 1, w - 2, h - 3, r);
      cairo_set_source(cr, p);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
    }
    if (look.icon != Icon::None) {
      Box inner{b.x + (down ? 1 : 0), b.y + (down ? 1 : 0), b.w, b.h - 1};
      const Rgb ic = lit ? Hex(0xffffff) : (over ? Hex(0xffffff) : Hex(0xc9ced8));
      const bool own = (look.icon == Icon::Play && !lit) || look.icon == Icon::Swatch;
      if (look.icon == Icon::Glyph) {
        Text(cr, inner.x + inner.w / 2.0, inner.y + inner.h / 2.0 + 3.5, look.glyph, 10, ic, true,
             Align::Centre);
      } else {
        DrawIcon(cr, look.icon, inner, own ? look.accent : ic);
      }
    }
  }

  void DrawIcon(cairo_t* cr, Icon icon, const Box& b, const Rgb& c) {
    const double cx = b.x + b.w / 2.0, cy = b.y + b.h / 2.0;
    const double s = std::min(b.w, b.h) * 0.36;
    SetColour(cr, c);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (icon) {
      case Icon::Play:
        cairo_move_to(cr, cx - s * 1.05, cy - s);
        cairo_line_to(cr, cx + s * 0.35, cy);
        cairo_line_to(cr, cx - s * 1.05, cy + s);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_rectangle(cr, cx + s * 0.5, cy - s, s * 0.28, 2 * s);
        cairo_rectangle(cr, cx + s * 0.95, cy - s, s * 0.28, 2 * s);
        cairo_fill(cr);
        break;
      case Icon::Power:
        cairo_arc(cr, cx, cy + 0.5, s * 0.8, -M_PI / 2 + 0.7, 3 * M_PI / 2 - 0.7);
        cairo_stroke(cr);
        cairo_move_to(cr, cx, cy - s);
        cairo_line_to(cr, cx, cy);
        cairo_stroke(cr);
        break;
      case Icon::Edit:
        for (int i = -1; i <= 1; ++i) cairo_arc(cr, cx + i * s * 0.8, cy, 1.4, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
      case Icon::Load:
        cairo_move_to(cr, cx, cy - s);
        cairo_line_to(cr, cx, cy + s * 0.6);
        cairo_move_to(cr, cx - s * 0.6, cy);
        cairo_line_to(cr, cx, cy + s * 0.6);
        cairo_line_to(cr, cx + s * 0.6, cy);
        cairo_move_to(cr, cx - s, cy + s);
        cairo_line_to(cr, cx + s, cy + s);
        cairo_stroke(cr);
        break;
      case Icon::Up:
      case Icon::Down:
      case Icon::Top:
      case Icon::Bottom: {
        const double d = (icon == Icon::Up || icon == Icon::Top) ? -1 : 1;
        cairo_move_to(cr, cx - s * 0.8, cy - d * s * 0.3);
        cairo_line_to(cr, cx, cy + d * s * 0.5);
        cairo_line_to(cr, cx + s * 0.8, cy - d * s * 0.3);
        cairo_stroke(cr);
        if (icon == Icon::Top || icon == Icon::Bottom) {
          cairo_move_to(cr, cx - s * 0.8, cy + d * s * 0.95);
          cairo_line_to(cr, cx + s * 0.8, cy + d * s * 0.95);
          cairo_stroke(cr);
        }
        break;
      }
      case Icon::Stop:
        cairo_move_to(cr, cx - s * 0.7, cy - s * 0.7);
        cairo_line_to(cr, cx + s * 0.7, cy + s * 0.7);
        cairo_move_to(cr, cx + s * 0.7, cy - s * 0.7);
        cairo_line_to(cr, cx - s * 0.7, cy + s * 0.7);
        cairo_stroke(cr);
        break;
      case Icon::Headphones:
        cairo_arc(cr, cx, cy + s * 0.2, s * 0.9, M_PI, 2 * M_PI);
        cairo_stroke(cr);
        cairo_rectangle(cr, cx - s * 1.05, cy + s * 0.1, s * 0.5, s * 0.8);
        cairo_rectangle(cr, cx + s * 0.55, cy + s * 0.1, s * 0.5, s * 0.8);
        cairo_fill(cr);
        break;
      case Icon::Swatch:
        RoundRect(cr, b.x + 3, b.y + 3, b.w - 6, b.h - 5, 1.5);
        cairo_fill(cr);
        break;
      case Icon::Reload:
        cairo_arc(cr, cx, cy, s * 0.8, -M_PI / 2 + 0.5, 2 * M_PI - M_PI / 2 - 0.2);
        cairo_stroke(cr);
        cairo_move_to(cr, cx + s * 0.15, cy - s * 1.25);
        cairo_line_to(cr, cx + s * 0.75, cy - s * 0.8);
        cairo_line_to(cr, cx + s * 0.05, cy - s * 0.35);
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
      case Icon::Rec:
        cairo_arc(cr, cx, cy, s * 0.7, 0, 2 * M_PI);
        SetColour(cr, kRed);
        cairo_fill(cr);
        break;
      case Icon::None:
      case Icon::Glyph:
        break;
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  }

  Box KnobStrip(int size, const Rgb& accent, bool bipolar) {
    char key[64];
    std::snprintf(key, sizeof key, "%d/%.3f%.3f%.3f/%d", size, accent.r, accent.g, accent.b,
                  bipolar);
    auto found = knobCache_.find(key);
    if (found != knobCache_.end()) return found->second;
    // 64 positions over 360 degrees with a 270-degree sweep use frames 0..47; frames are laid
    // left to right and wrap to the next row at the picture's right edge.
    constexpr int kFrames = 48;
    const int perRow = W / size;
    const int rows = (kFrames + perRow - 1) / perRow;
    const Box band = atlas_.TakeBand(rows * size);
    AtlasPen pen(cr_);
    for (int f = 0; f < kFrames; ++f) {
      const Box frame{(f % perRow) * size, band.y + (f / perRow) * size, size, size};
      const double angle = f == 0 ? 0.0 : std::min(270.0, (f + 1) * 5.625);
      DrawKnob(frame, angle, accent, bipolar);
    }
    const Box strip{0, band.y, size, size};
    knobCache_[key] = strip;
    return strip;
  }

  void DrawKnob(const Box& b, double angle, const Rgb& accent, bool bipolar) {
    cairo_t* cr = cr_;
    Fill(cr, b, kPanelBottom);
    const double cx = b.x + b.w / 2.0, cy = b.y + b.h / 2.0;
    const double R = b.w / 2.0 - 1.0;
    const double start = 135.0 * M_PI / 180;
    const double now = (135.0 + angle) * M_PI / 180;
    const double top = 270.0 * M_PI / 180;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // value ring
    cairo_set_line_width(cr, std::max(2.0, b.w / 14.0));
    SetColour(cr, Hex(0x0c0d10));
    cairo_arc(cr, cx, cy, R - 1.5, start, start + 1.5 * M_PI);
    cairo_stroke(cr);
    SetColour(cr, accent);
    if (bipolar) {
      if (now > top + 0.01) cairo_arc(cr, cx, cy, R - 1.5, top, now);
      if (now < top - 0.01) cairo_arc_negative(cr, cx, cy, R - 1.5, top, now);
    } else if (angle > 0.5) {
      cairo_arc(cr, cx, cy, R - 1.5, start, now);
    }
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // body: shadow, rim and cap
    const double body = R - std::max(3.5, b.w / 8.0);
    cairo_arc(cr, cx, cy + 1.2, body, 0, 2 * M_PI);
    SetColour(cr, Hex(0x000000), 0.6);
    cairo_fill(cr);
    cairo_pattern_t* rim = cairo_pattern_create_linear(cx, cy - body, cx, cy + body);
    cairo_pattern_add_color_stop_rgb(rim, 0, 0.36, 0.38, 0.42);
    cairo_pattern_add_color_stop_rgb(rim, 1, 0.12, 0.13, 0.15);
    cairo_arc(cr, cx, cy, body, 0, 2 * M_PI);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    cairo_pattern_t* cap = cairo_pattern_create_radial(cx - body * 0.3, cy - body * 0.4, 0, cx, cy,
                                                       body);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.30, 0.32, 0.36);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.16, 0.17, 0.20);
    cairo_arc(cr, cx, cy, body - 1.2, 0, 2 * M_PI);
    cairo_set_source(cr, cap);
    cairo_fill(cr);
    // pointer
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, std::max(1.6, b.w / 16.0));
    SetColour(cr, Hex(0xf2f4f8));
    cairo_move_to(cr, cx + cos(now) * body * 0.25, cy + sin(now) * body * 0.25);
    cairo_line_to(cr, cx + cos(now) * (body - 1.5), cy + sin(now) * (body - 1.5));
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  }

  void DrawFaderTrack(const Box& b, bool vertical, int capLength, bool centreMark, bool ticks) {
    cairo_t* cr = cr_;
    const double len = vertical ? b.h : b.w;
    if (ticks) {
      SetColour(cr, Hex(0x4a505b));
      cairo_set_line_width(cr, 1);
      const int n = 10;
      for (int i = 0; i <= n; ++i) {
        const double t = capLength / 2.0 + (len - capLength) * i / n;
        const double tick = (i == n / 2 && centreMark) ? 0.0 : (i % 5 == 0 ? 0.0 : 0.2);
        if (vertical) {
          const double y = b.y + std::floor(t) + 0.5;
          cairo_move_to(cr, b.x + b.w * tick, y);
          cairo_line_to(cr, b.x + b.w * 0.3, y);
          cairo_move_to(cr, b.x + b.w * 0.7, y);
          cairo_line_to(cr, b.x + b.w * (1 - tick), y);
        } else {
          const double x = b.x + std::floor(t) + 0.5;
          cairo_move_to(cr, x, b.y + b.h * tick);
          cairo_line_to(cr, x, b.y + b.h * 0.28);
          cairo_move_to(cr, x, b.y + b.h * 0.72);
          cairo_line_to(cr, x, b.y + b.h * (1 - tick));
        }
      }
      cairo_stroke(cr);
    }
    const double slot = 4;
    if (vertical) {
      RoundRect(cr, b.x + b.w / 2.0 - slot / 2, b.y + capLength / 2.0 - 3, slot,
                b.h - capLength + 6, 2);
    } else {
      RoundRect(cr, b.x + capLength / 2.0 - 3, b.y + b.h / 2.0 - slot / 2, b.w - capLength + 6,
                slot, 2);
    }
    SetColour(cr, Hex(0x050506));
    cairo_fill_preserve(cr);
    SetColour(cr, Hex(0xffffff), 0.07);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }

  void DrawFaderCap(const Box& b, bool vertical, const Rgb& accent, bool over) {
    cairo_t* cr = cr_;
    Fill(cr, b, kPanelBottom);
    RoundRect(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1, 3);
    cairo_pattern_t* p = vertical ? cairo_pattern_create_linear(0, b.y, 0, b.y + b.h)
                                  : cairo_pattern_create_linear(b.x, 0, b.x + b.w, 0);
    const double hi = over ? 0.62 : 0.52;
    cairo_pattern_add_color_stop_rgb(p, 0, hi, hi + 0.01, hi + 0.03);
    cairo_pattern_add_color_stop_rgb(p, 0.45, 0.24, 0.25, 0.28);
    cairo_pattern_add_color_stop_rgb(p, 0.55, 0.17, 0.18, 0.21);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.30, 0.31, 0.34);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0x0a0b0d));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    SetColour(cr, accent);
    if (vertical) {
      cairo_rectangle(cr, b.x + 3, b.y + b.h / 2.0 - 1, b.w - 6, 2);
    } else {
      cairo_rectangle(cr, b.x + b.w / 2.0 - 1, b.y + 3, 2, b.h - 6);
    }
    cairo_fill(cr);
  }

  void DrawMeter(const Box& b, bool horizontal, bool lit, int step) {
    cairo_t* cr = cr_;
    Fill(cr, b, Hex(0x060708));
    const int len = horizontal ? b.w : b.h;
    for (int p = 0; p + step - 1 < len; p += step) {
      const double t = static_cast<double>(p) / len;
      Rgb c = t < 0.66 ? Mix(Hex(0x21c45a), Hex(0x9be12b), t / 0.66)
                       : (t < 0.86 ? Mix(Hex(0xf2d22b), Hex(0xff9d2a), (t - 0.66) / 0.2) : kRed);
      if (!lit) c = Scale(c, 0.16);
      SetColour(cr, c);
      if (horizontal) {
        cairo_rectangle(cr, b.x + p, b.y, step - 1, b.h);
      } else {
        cairo_rectangle(cr, b.x, b.y + b.h - p - step + 1, b.w, step - 1);
      }
      cairo_fill(cr);
    }
  }

  void DrawWheelBase(const Box& b, int deck) {
    cairo_t* cr = cr_;
    const double cx = b.x + b.w / 2.0, cy = b.y + b.h / 2.0, r = b.w / 2.0;
    cairo_arc(cr, cx, cy + 2, r - 1, 0, 2 * M_PI);
    SetColour(cr, Hex(0x000000), 0.55);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r - 1, 0, 2 * M_PI);
    SetColour(cr, Scale(DeckAccent(deck), 0.35));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }

  void DrawPlatter(const Box& b, int deck) {
    cairo_t* cr = cr_;
    cairo_save(cr);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
    const double cx = b.x + b.w / 2.0, cy = b.y + b.h / 2.0, r = b.w / 2.0 - 3;
    // outer rim with grip
    cairo_pattern_t* rim = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
    cairo_pattern_add_color_stop_rgb(rim, 0, 0.42, 0.44, 0.48);
    cairo_pattern_add_color_stop_rgb(rim, 0.5, 0.18, 0.19, 0.22);
    cairo_pattern_add_color_stop_rgb(rim, 1, 0.34, 0.35, 0.39);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    SetColour(cr, Hex(0x0d0e11), 0.9);
    cairo_set_line_width(cr, 1.2);
    for (int i = 0; i < 72; ++i) {
      const double a = i * 2 * M_PI / 72;
      cairo_move_to(cr, cx + cos(a) * (r - 1), cy + sin(a) * (r - 1));
      cairo_line_to(cr, cx + cos(a) * (r - 5), cy + sin(a) * (r - 5));
    }
    cairo_stroke(cr);
    // the platter face: dark vinyl with grooves
    const double face = r - 7;
    cairo_arc(cr, cx, cy, face, 0, 2 * M_PI);
    cairo_pattern_t* vinyl = cairo_pattern_create_radial(cx, cy, face * 0.2, cx, cy, face);
    cairo_pattern_add_color_stop_rgb(vinyl, 0, 0.10, 0.11, 0.13);
    cairo_pattern_add_color_stop_rgb(vinyl, 1, 0.05, 0.05, 0.06);
    cairo_set_source(cr, vinyl);
    cairo_fill(cr);
    cairo_pattern_destroy(vinyl);
    cairo_set_line_width(cr, 0.6);
    for (double g = face * 0.42; g < face - 2; g += 2.5) {
      SetColour(cr, Hex(0xffffff), 0.035);
      cairo_arc(cr, cx, cy, g, 0, 2 * M_PI);
      cairo_stroke(cr);
    }
    // light sheen
    cairo_pattern_t* sheen = cairo_pattern_create_linear(cx - face, cy - face, cx + face, cy + face);
    cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(sheen, 0.45, 1, 1, 1, 0.07);
    cairo_pattern_add_color_stop_rgba(sheen, 0.55, 1, 1, 1, 0.0);
    cairo_arc(cr, cx, cy, face, 0, 2 * M_PI);
    cairo_set_source(cr, sheen);
    cairo_fill(cr);
    cairo_pattern_destroy(sheen);
    // centre label in the deck's colour and the position marker
    const Rgb accent = DeckAccent(deck);
    cairo_arc(cr, cx, cy, face * 0.36, 0, 2 * M_PI);
    SetColour(cr, Scale(accent, 0.55));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, face * 0.36, 0, 2 * M_PI);
    SetColour(cr, accent);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, 2.5, 0, 2 * M_PI);
    SetColour(cr, Hex(0x0b0c0f));
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 3);
    SetColour(cr, Hex(0xf2f4f8));
    cairo_move_to(cr, cx, cy - face * 0.5);
    cairo_line_to(cr, cx, cy - r + 2);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    Text(cr, cx, cy + 4, deck == 1 ? "B" : "A", face * 0.32, Hex(0xffffff), true, Align::Centre);
  }

  void DrawRingFace(const Box& b, int deck, int state) {
    cairo_t* cr = cr_;
    Fill(cr, b, kPanelBottom);
    const double cx = b.x + b.w / 2.0, cy = b.y + b.h / 2.0, r = b.w / 2.0 - 7;
    cairo_arc(cr, cx, cy + 1, r, 0, 2 * M_PI);
    SetColour(cr, Hex(0x000000), 0.6);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    VerticalGradient(cr, cy - r, cy + r, state == 1 ? Hex(0x4a4f5a) : Hex(0x3a3e47),
                     state == 2 ? Hex(0x1a1c20) : Hex(0x24272d));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r * 0.35, 0, 2 * M_PI);
    SetColour(cr, state == 2 ? Hex(0xffffff) : DeckAccent(deck));
    cairo_fill(cr);
  }

  void DrawLamp(const Box& b, const Rgb& accent, bool lit, bool first) {
    cairo_t* cr = cr_;
    Fill(cr, b, kPanelBottom);
    RoundRect(cr, b.x + 1.5, b.y + 0.5, b.w - 3, b.h - 1, 2);
    const Rgb c = first ? kRed : accent;
    SetColour(cr, lit ? c : Scale(c, 0.18));
    cairo_fill(cr);
  }

  void DrawBrowserIcons(int y) {
    cairo_t* cr = cr_;
    // pictures on black, masks (white keeps the list's background) 25 pixels below
    Fill(cr, Box{0, y, 160, 16}, Hex(0x000000));
    Fill(cr, Box{0, y + 25, 160, 16}, Hex(0xffffff));
    for (int cell = 0; cell < 10; ++cell) {
      const double x = cell * 16;
      for (int pass = 0; pass < 2; ++pass) {
        const double oy = pass == 0 ? y : y + 25;
        const Rgb c = pass == 1 ? Hex(0x000000)
                                : (cell == 3 || cell == 4 ? Hex(0xe8b64c)
                                   : cell == 0            ? Hex(0x9aa3b2)
                                                          : (cell % 2 ? kDeckA : kGlobal));
        SetColour(cr, c);
        if (cell == 3 || cell == 4 || cell == 6) {  // folders
          RoundRect(cr, x + 1.5, oy + 4.5, 13, 9, 1.5);
          cairo_fill(cr);
          cairo_rectangle(cr, x + 2, oy + 3, 5, 2);
          cairo_fill(cr);
        } else if (cell == 0 || cell == 2 || cell == 7) {  // notes and lists
          cairo_rectangle(cr, x + 3, oy + 3, 10, 2);
          cairo_rectangle(cr, x + 3, oy + 7, 10, 2);
          cairo_rectangle(cr, x + 3, oy + 11, 7, 2);
          cairo_fill(cr);
        } else {  // drives and sources
          cairo_arc(cr, x + 8, oy + 8, 5.5, 0, 2 * M_PI);
          cairo_fill(cr);
          if (pass == 0) {
            SetColour(cr, Hex(0x000000));
            cairo_arc(cr, x + 8, oy + 8, 1.5, 0, 2 * M_PI);
            cairo_fill(cr);
          }
        }
      }
    }
  }

  cairo_surface_t* surface_;
  cairo_t* cr_;
  Atlas atlas_;
  Box iconStrip_{0, 0, 0, 0};
  std::vector<std::string> main_, dialog_;
  std::vector<std::string>* target_ = &main_;
  int page_ = -1, pageShiftX_ = 0, pageShiftY_ = 0;
  bool drawnOnPage_ = false;
  std::vector<PreviewCopy> copies_;
  std::vector<PreviewText> texts_;
  std::vector<int> counts_;
  std::map<std::string, std::vector<Box>> buttonCache_;
  std::map<std::string, Box> knobCache_;
};

// ---- Layout helpers ------------------------------------------------------------------------------

// Splits width into n cells with a gap; returns the i-th cell.
Box Cell(int x, int y, int w, int h, int n, int i, int gap = 3) {
  const int cw = (w - (n - 1) * gap) / n;
  return Box{x + i * (cw + gap), y, cw, h};
}

ButtonLook Look(const Rgb& accent, Icon icon = Icon::None) {
  ButtonLook l;
  l.accent = accent;
  l.icon = icon;
  return l;
}

// A row of buttons of equal width.
void ButtonRow(Skin& s, int deck, int x, int y, int w, int h, const std::vector<std::string>& names,
               const Rgb& accent, int fontsize = 0) {
  for (size_t i = 0; i < names.size(); ++i) {
    s.Button(names[i], deck, Cell(x, y, w, h, static_cast<int>(names.size()), static_cast<int>(i)),
             Look(accent), fontsize);
  }
}

// A row of buttons whose widths follow weights (their labels' lengths), so long labels get the
// room short ones do not need.
void WeightedRow(Skin& s, int deck, int x, int y, int w, int h,
                 const std::vector<std::pair<std::string, int>>& cells, const Rgb& accent,
                 int fontsize = -1) {
  const int gap = 3;
  int total = 0;
  for (const auto& cell : cells) total += cell.second;
  const int room = w - gap * (static_cast<int>(cells.size()) - 1);
  int left = x, used = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    used += cells[i].second;
    const int right = i + 1 == cells.size() ? x + w : x + room * used / total + gap * static_cast<int>(i);
    s.Button(cells[i].first, deck, Box{left, y, right - left, h}, Look(accent), fontsize);
    left = right + gap;
  }
}

// ---- The deck panel --------------------------------------------------------------------------

// A caption at the start of a row of buttons; returns the x where the buttons start.
// The ten cue points in a row; the tenth's longer caption gets a wider button.
void CuePointButtons(Skin& s, int deck, int x, int y, int w, const Rgb& accent) {
  WeightedRow(s, deck, x, y, w, 18,
              {{"deck_cuepos_1", 10},
               {"deck_cuepos_2", 10},
               {"deck_cuepos_3", 10},
               {"deck_cuepos_4", 10},
               {"deck_cuepos_5", 10},
               {"deck_cuepos_6", 10},
               {"deck_cuepos_7", 10},
               {"deck_cuepos_8", 10},
               {"deck_cuepos_9", 10},
               {"deck_cuepos_10", 12}},
              accent);
}

int RowCaption(Skin& s, const std::string& action, int deck, int x, int y, int w) {
  s.Caption(action, deck, Box{x, y + 3, w, 12});
  return x + w + 2;
}

// One built-in effect in a column colW wide from (x, y), 60 high: its caption, its switch and
// three small knobs with their read-outs.
void EffectColumn(Skin& s, int deck, int i, int x, int y, int colW) {
  static const char* const fx[7] = {"pan",  "flanger", "phaser", "reverb",
                                    "echo", "delay",   "beatwaw"};
  static const char* const fxLabel[7] = {"label_autopan", "label_flanger", "label_phaser",
                                         "label_reverb",  "label_echo",    "label_delay",
                                         "label_beatwaw"};
  const Rgb accent = DeckAccent(deck);
  const std::string base = std::string("deck_fx_") + fx[i];
  s.Caption(fxLabel[i], deck, Box{x, y + 1, colW - 2, 11}, "center");
  s.Button(base, deck, Box{x + 2, y + 13, colW - 6, 15}, Look(accent), -1);
  // The knobs stand side by side, further apart where the column is wide, so each read-out
  // under its knob gets the room of a whole value.
  const int k = 18;
  const int step = std::max(k + 2, (colW - 4 - k) / 2 - 4);
  const int kx = x + (colW - 2 - 2 * step - k) / 2;
  const char* const parts[3] = {"_drywet", "_param1", "_param2"};
  for (int i = 0; i < 3; ++i) {
    s.Knob(base + parts[i], deck, kx + i * step, y + 30, k, i == 0 ? accent : Hex(0x9aa3b2), false);
    s.Label(base + parts[i] + "_val", deck,
            Box{kx + i * step + k / 2 - (step + 2) / 2, y + 49, step + 2, 11}, 4, kTextDim,
            "center", false, "small");
  }
}

// effects: whether the deck's built-in effects fill the panel's foot (else they are on a page
// of their own).
void DeckPanel(Skin& s, int deck, const Box& p, bool effects) {
  cairo_t* cr = s.cr();
  const Rgb accent = DeckAccent(deck);
  AccentPanel(cr, p, accent);
  const int x = p.x, y = p.y, R = p.x + p.w;

  // Track information display: title, artist and tempo at the left; the two times stacked
  // at the right in boxes as wide as the widest time ("Elapsed  99:59.99").
  const Box lcd{x + 6, y + 7, p.w - 12, 60};
  Inset(cr, lcd);
  const int timeW = 134;
  const int infoRight = R - 12 - timeW - 6;
  s.Label("label_deck", deck, Box{x + 12, y + 11, 62, 18}, 2, accent, "left", true);
  s.Label("deck_songname", deck, Box{x + 78, y + 9, infoRight - x - 78, 21}, 4, kText, "left",
          true);
  const int half = (infoRight - x - 18) / 2;
  s.Label("deck_artistname", deck, Box{x + 12, y + 31, half, 16}, 2, kTextDim, "left");
  s.Label("deck_titlename", deck, Box{x + 18 + half, y + 31, half, 16}, 2, kTextDim, "left");
  const int tempoW = std::min(104, (infoRight - x - 12) / 3);
  s.Label("deck_bpm", deck, Box{x + 12, y + 48, tempoW, 18}, 3, kText, "left", true);
  // The pitch is read while matching tempo: as light as the tempo beside it, a size below.
  s.Label("deck_pitch_tempo", deck, Box{x + 12 + tempoW, y + 48, tempoW, 18}, 2, kText,
          "center");
  s.Label("deck_pitch_key_label", deck,
          Box{x + 12 + 2 * tempoW, y + 48, infoRight - x - 12 - 2 * tempoW, 18}, 0, kTextDim,
          "right");
  s.Label("deck_elapsed", deck, Box{R - 12 - timeW, y + 10, timeW, 25}, 5, kText, "right", true);
  s.Label("deck_remained", deck, Box{R - 12 - timeW, y + 39, timeW, 25}, 5, accent, "right", true);
  s.Meter("vm_deck", deck, Box{R - 12 - timeW, y + 36, timeW, 2}, 3);

  // Position bar and drop zone.
  s.PositionBar("deck_pos", deck, Box{x + 6, y + 71, p.w - 12 - 40, 18}, accent);
  s.DropZone("dz_deck", deck, Box{R - 42, y + 71, 36, 18});

  constexpr int kRow = 20;
  const int rowsH = 5 * kRow;
  const int fxH = effects ? 62 : 0;
  const int mainTop = y + 93;
  const int mainBottom = p.y + p.h - rowsH - fxH - 4;
  const int mainH = mainBottom - mainTop;

  // Jog with its beat lamps and jog slider.
  // Without the effects the panel has height to spare: the jog keeps the size it has at
  // 1280 x 800, so the transport beside it keeps its width.
  const int jog = std::min(mainH - 26, effects ? 170 : 121);
  const int jx = x + 8 + (jog < 120 ? (120 - jog) / 2 : 0);
  s.Wheel("deck_wheel", deck, jx, mainTop, jog);
  s.BeatLamps("deck_beatpos", deck, Box{jx, mainTop + jog + 4, jog, 8}, 4);
  s.Fader("deck_jw", deck, Box{jx, mainTop + jog + 14, jog, 12}, accent, 10, false, false);

  // Tempo column at the right: the pitch fader takes the column's whole height; its reset and
  // bend buttons sit under it, beside the first rows of buttons.
  const int tx = R - 64;
  s.Caption("label_pitch", deck, Box{tx, mainTop, 58, 12}, "center");
  const int pitchH = mainBottom - mainTop - 13;
  s.Fader("deck_pitch", deck, Box{tx + 15, mainTop + 13, 28, pitchH}, accent, 18, true);
  int py = mainBottom + 4;
  s.Button("deck_reset_pitch", deck, Box{tx, py, 58, 18}, Look(accent), -1);
  py += 20;
  s.Caption("label_pitchbend", deck, Box{tx - 8, py + 4, 74, 12}, "center");
  py += 20;
  ButtonLook bendDown = Look(accent, Icon::Glyph), bendUp = Look(accent, Icon::Glyph);
  bendDown.glyph = "\u2212";
  bendUp.glyph = "+";
  s.Button("deck_bend_down", deck, Box{tx, py, 28, 18}, bendDown);
  s.Button("deck_bend_up", deck, Box{tx + 30, py, 28, 18}, bendUp);

  // Centre block between the jog and the tempo column.
  const int cx = x + std::max(jog, 120) + 16, cw = tx - 8 - cx;
  int ry = mainTop;
  int bx = RowCaption(s, "label_sync", deck, cx, ry, 54);
  WeightedRow(s, deck, bx, ry, cx + cw - bx, 18,
              {{"deck_sync", 32}, {"deck_match", 38}, {"deck_sync_to_a", 53},
               {"deck_sync_to_b", 53}, {"deck_scratch", 46}},
              accent);
  ry += kRow;
  bx = RowCaption(s, "label_keylock", deck, cx, ry, 54);
  const int keyW = (cx + cw - bx) * 11 / 20;
  WeightedRow(s, deck, bx, ry, keyW, 18,
              {{"deck_key_down", 35}, {"deck_key_lock", 47}, {"deck_key_up", 37}}, accent);
  s.Fader("deck_pitch_key", deck, Box{bx + keyW + 4, ry + 1, cx + cw - bx - keyW - 4, 16}, accent,
          10, true);
  ry += kRow;
  bx = RowCaption(s, "label_skipbeat", deck, cx, ry, 54);
  // Where the row is narrow it takes the smaller font.
  const int skipW = cx + cw - bx;
  WeightedRow(s, deck, bx, ry, skipW, 18,
              {{"deck_skip_bar_prev", 33}, {"deck_skip_beat_prev", 37}, {"deck_skip_beat", 40},
               {"deck_skip_bar", 35}},
              accent, -1);
  ry += kRow;
  const int c5 = (cw - 4 * 3) / 5;
  // Centred over its button like the others; its box reaches into the neighbours' slack.
  s.Caption("label_reverse", deck, Box{cx - 3, ry, c5 + 9, 11}, "center");
  s.Caption("label_brake", deck, Box{cx + c5 + 3, ry, c5 + 3, 11}, "center");
  ry += 11;
  ButtonRow(s, deck, cx, ry, cw, 18,
            {"deck_reverse", "deck_brake", "deck_back_to_top", "deck_unload", "deck_load"}, accent,
            -1);
  // Transport at the bottom of the centre block.
  const int ty = mainBottom - 40;
  const int big = 58;
  s.Button("deck_cue", deck, Box{cx, ty, big, 38}, Look(accent), 3, true);
  s.Button("deck_play_pause", deck, Box{cx + big + 4, ty, big, 38}, Look(accent, Icon::Play));
  s.RingButton("deck_playlive", deck, cx + 2 * big + 8, ty - 1, 40);
  const int sx = cx + 2 * big + 52, sw = cx + cw - sx;
  s.Button("deck_cue_play", deck, Cell(sx, ty, sw, 18, 2, 0), Look(accent), -1);
  s.Button("deck_setcue", deck, Cell(sx, ty, sw, 18, 2, 1), Look(accent), -1);
  s.Button("deck_rev", deck, Cell(sx, ty + 20, sw, 18, 4, 0), Look(accent), -1);
  s.Button("deck_search_left", deck, Cell(sx, ty + 20, sw, 18, 4, 1), Look(accent), -1);
  s.Button("deck_search_right", deck, Cell(sx, ty + 20, sw, 18, 4, 2), Look(accent), -1);
  s.Button("deck_fwd", deck, Cell(sx, ty + 20, sw, 18, 4, 3), Look(accent), -1);

  // Loops, cue points and inputs.
  int by = mainBottom + 4;
  const int rx = x + 8, rw = p.w - 16;
  cairo_set_line_width(cr, 1);
  SetColour(cr, kPanelBorder);
  cairo_move_to(cr, rx, by - 2.5);
  cairo_line_to(cr, rx + rw, by - 2.5);
  cairo_stroke(cr);
  // The first three rows leave the tempo column's buttons their room.
  const int nw = tx - 6 - rx;
  bx = RowCaption(s, "label_analogin", deck, rx, by, 62);
  ButtonRow(s, deck, bx, by, rx + nw - bx, 18,
            {"deck_analogin", "deck_timecodein", "deck_timecode_relative"}, accent, -1);
  by += kRow;
  bx = RowCaption(s, "label_cuepoints", deck, rx, by, 62);
  const int ddW = std::min(110, (nw - 62) / 4 + 8);
  ButtonRow(s, deck, bx, by, rx + nw - 2 * ddW - 10 - bx, 18,
            {"deck_cue_in", "deck_cue_out", "deck_cuepos_clear"}, accent, -1);
  s.DropDown("dropdown_send_loop_to", deck, Box{rx + nw - 2 * ddW - 4, by, ddW, 18}, true);
  s.DropDown("dropdown_video_fx", deck, Box{rx + nw - ddW, by, ddW, 18}, true);
  by += kRow;
  bx = RowCaption(s, "label_cue_points", deck, rx, by, 62);
  if (effects) {
    ButtonRow(
        s, deck, bx, by, rx + nw - bx, 18,
        {"deck_cuepos_1", "deck_cuepos_2", "deck_cuepos_3", "deck_cuepos_4", "deck_cuepos_5",
         "deck_cuepos_6", "deck_cuepos_7", "deck_cuepos_8", "deck_cuepos_9", "deck_cuepos_10"},
        accent, -1);
  } else {
    CuePointButtons(s, deck, bx, by, rx + nw - bx, accent);
  }
  by += kRow;
  bx = RowCaption(s, "label_loop", deck, rx, by, 62);
  ButtonRow(s, deck, bx, by, rx + rw - bx, 18,
            {"deck_loop_in_end", "deck_loop_out", "deck_loop_reloop", "deck_loop_out_or_reloop",
             "deck_loop_less", "deck_loop_more", "deck_loop_prev", "deck_loop_next"},
            accent, -1);
  by += kRow;
  const int lengthsW = rw * 9 / 15;
  ButtonRow(s, deck, rx, by, lengthsW, 18,
            {"deck_loop_sixteenth", "deck_loop_eighth", "deck_loop_quarter", "deck_loop_half",
             "deck_loop_1", "deck_loop_2", "deck_loop_4", "deck_loop_8", "deck_loop_16",
             "deck_loop_32"},
            accent, -1);
  ButtonRow(s, deck, rx + lengthsW + 6, by, rw - lengthsW - 6, 18,
            {"deck_loop1", "deck_loop2", "deck_loop3", "deck_loop4", "deck_loop5"}, accent, -1);
  by += kRow + 2;

  if (!effects) return;
  // Built-in effects: one column per effect with its switch and three small knobs.
  const int fy = by;
  SetColour(cr, kPanelBorder);
  cairo_move_to(cr, rx, fy - 2.5);
  cairo_line_to(cr, rx + rw, fy - 2.5);
  cairo_stroke(cr);
  s.Caption("label_effects", deck, Box{rx, fy + 2, 50, 12});
  const int fx0 = rx + 52, colW = (rw - 52) / 7;
  for (int i = 0; i < 7; ++i) EffectColumn(s, deck, i, fx0 + i * colW, fy, colW);
}

// The controller bank of a deck: four assignable effect buttons with their lists and the
// controller's mode buttons, beside the deck's waveforms.
void DeckBank(Skin& s, int deck, const Box& b) {
  const Rgb accent = DeckAccent(deck);
  Panel(s.cr(), b, 4);
  const int x = b.x + 4, w = b.w - 8;
  const int rowH = std::min(16, (b.h - 6) / 2);
  const int y0 = b.y + (b.h - 2 * rowH - 2) / 2, y1 = y0 + rowH + 2;
  const int left = w;
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    s.DropDown("zaravuzez_fx_sel_" + n, deck, Cell(x, y0, left, rowH, 4, i), true);
    const Box cell = Cell(x, y1, left, rowH, 4, i);
    const int onW = cell.w * 11 / 20;
    s.Button("zaravuzez_fx_on_" + n, deck, Box{cell.x, cell.y, onW, rowH}, Look(accent), -1);
    s.Button("zaravuzez_fx_controller_" + n, deck,
             Box{cell.x + onW + 2, cell.y, cell.w - onW - 2, rowH}, Look(accent), -1);
  }
}

// Where a channel strip's equalizer column stands: each band's knob at kx (k wide), its
// caption and kill switch beside it from rx (rw wide), its value under the knob, reaching
// valueOverhang past the knob on either side; the bands pitch apart.
struct EqColumn {
  int kx, k, rx, rw, pitch, valueOverhang;
};

// The high, mid and low bands from y down; returns where the column ends.
int EqBands(Skin& s, int deck, const EqColumn& c, int y) {
  const Rgb accent = DeckAccent(deck);
  for (const char* name : {"high", "mid", "low"}) {
    const std::string band = name;
    s.Knob("deck_eq_" + band, deck, c.kx, y, c.k, accent, true);
    s.Caption("label_eq" + band, deck, Box{c.rx, y - 1, c.rw, 11});
    s.Button("deck_kill_" + band, deck, Box{c.rx, y + 11, c.rw, 15}, Look(kRed), -1);
    s.Label("deck_eq_" + band + "_val", deck,
            Box{c.kx - c.valueOverhang, y + c.k, c.k + 2 * c.valueOverhang, 10}, 4, kTextDim,
            "center", false, "small");
    y += c.pitch;
  }
  return y;
}

// One channel strip of the mixer.
void ChannelStrip(Skin& s, int deck, const Box& b) {
  cairo_t* cr = s.cr();
  const Rgb accent = DeckAccent(deck);
  AccentPanel(cr, b, accent, 5);
  // A short strip packs its knobs closer, so the fader keeps a useful travel.
  const bool compact = b.h < 380, tight = b.h < 300;
  const int k = tight ? 24 : compact ? 28 : 32, pitch = tight ? 34 : compact ? 39 : 45;
  const int kx = b.x + 6;
  const int rx = kx + k + 4, rw = b.x + b.w - 5 - rx;
  int y = b.y + 7;
  s.Knob("deck_gain", deck, kx, y, k, accent, true);
  s.Caption("label_gain", deck, Box{rx, y + 2, rw, 12});
  s.Label("deck_gain_val", deck, Box{rx, y + 16, rw, 13}, 0, kTextDim, "left");
  y += pitch - 4;
  s.Caption("label_equalizer", deck, Box{b.x + 4, y, b.w - 8, 11}, "center");
  y += 12;
  y = EqBands(s, deck, EqColumn{kx, k, rx, rw, pitch, 6}, y);
  s.Knob("deck_cutoff_filter", deck, kx, y, k, accent, false);
  s.Caption("label_filter", deck, Box{rx, y + 2, rw, 12});
  s.Label("deck_cutoff", deck, Box{rx, y + 16, rw, 13}, 0, kTextDim, "left");
  y += pitch - 2;
  // cue button, fader and meters
  const int fy = y, fh = b.y + b.h - 6 - fy;
  s.Button("deck_monitor", deck, Box{b.x + 6, fy, 26, 22}, Look(Hex(0xffd23f), Icon::Headphones));
  if (deck == 0) {
    s.Caption("label_volume_a", -1, Box{b.x + 1, fy + 26, 46, 11}, "left");
  }
  s.Fader("deck_volume", deck, Box{b.x + 38, fy, 30, fh}, accent, tight ? 18 : compact ? 30 : 40);
  s.Meter("vm_deckl", deck, Box{b.x + b.w - 22, fy + 2, 6, fh - 4}, 3);
  s.Meter("vm_deckr", deck, Box{b.x + b.w - 13, fy + 2, 6, fh - 4}, 3);
}

// The master and headphones column: its knobs, the master meters and the output switches.
void MasterColumn(Skin& s, const Box& c) {
  cairo_t* cr = s.cr();
  AccentPanel(cr, c, kGlobal, 5);
  if (c.h < 300) {
    // The short mixer of the compact size: its caption in the regular weight, reaching into
    // the gaps beside the column.
    s.Label("label_master_monitor", -1, Box{c.x - 4, c.y + 5, c.w + 8, 12}, 4, kCaption, "center",
            false, "small");
  } else {
    s.Caption("label_master_monitor", -1, Box{c.x + 2, c.y + 5, c.w - 4, 12}, "center");
  }
  // One knob a row with its caption and read-out beside it; the master meters run across
  // under the knobs.
  const int k = 30;
  const int rows = 6, meterH = 16, buttonsH = 22;
  const int pitch = std::min(48, (c.h - 22 - meterH - buttonsH - 6) / rows);
  const int kx = c.x + 6, tx = kx + k + 4, tw = c.x + c.w - 4 - tx;
  struct KnobRow {
    const char* action;
    const char* caption;  // a caption control, or null when the panel names the knob
    const char* painted;
    const char* value;
  };
  const KnobRow knobs[rows] = {{"master_gain", "label_gain_master", nullptr, "master_gain_val"},
                              {"cf_curve", "label_cf_curve", nullptr, "cf_curve_val"},
                              {"cue_pfl_mix", "label_pfl_mix", nullptr, "pfl_mix_val"},
                              {"cue_pgm_mix", nullptr, "PGM MIX", nullptr},
                              {"monitor_gain", "label_gain_monitor", nullptr, "monitor_gain_val"},
                              {"monitor_gain2", nullptr, "HEADPHONES 2", nullptr}};
  int y = c.y + 22;
  for (const KnobRow& row : knobs) {
    s.Knob(row.action, -1, kx, y, k, kGlobal, true);
    if (row.caption) s.Caption(row.caption, -1, Box{tx, y + 2, tw, 12});
    if (row.painted) Text(cr, tx, y + 11, row.painted, 8.5, kCaption, true);
    if (row.value) {
      s.Label(row.value, -1, Box{tx, y + 15, tw, 12}, 4, kTextDim, "left", false, "small");
    }
    y += pitch;
  }
  s.Meter("vm_masterl", -1, Box{c.x + 6, y + 2, c.w - 12, 5}, 3);
  s.Meter("vm_masterr", -1, Box{c.x + 6, y + 9, c.w - 12, 5}, 3);
  y += meterH + 2;
  ButtonRow(s, -1, c.x + 5, y, c.w - 10, 18, {"phones_split", "limiter"}, kGlobal, -1);
}

// The crossfaders with their lock, the decks' letters at the ends.
void Crossfaders(Skin& s, const Box& xf) {
  cairo_t* cr = s.cr();
  Panel(cr, xf, 5);
  s.Fader("crossfader", -1, Box{xf.x + 40, xf.y + 6, xf.w - 80, 26}, kGlobal, 18, true);
  s.Fader("cf_audio", -1, Box{xf.x + 40, xf.y + 38, xf.w - 80, 16}, Hex(0x9aa3b2), 12, true,
          false);
  s.Button("lock_crossfaders", -1, Box{xf.x + 5, xf.y + 38, 32, 17}, Look(kGlobal), -1);
  Text(cr, xf.x + 20, xf.y + 24, "A", 13, kDeckA, true, Align::Centre);
  Text(cr, xf.x + xf.w - 20, xf.y + 24, "B", 13, kDeckB, true, Align::Centre);
}

void Mixer(Skin& s, const Box& m) {
  const int sw = 88;
  // The volume caption is global; only deck A's strip shows it, so the strip call above
  // must not place it twice.
  ChannelStrip(s, 0, Box{m.x, m.y, sw, m.h - 66});
  ChannelStrip(s, 1, Box{m.x + m.w - sw, m.y, sw, m.h - 66});
  MasterColumn(s, Box{m.x + sw + 4, m.y, m.w - 2 * sw - 8, m.h - 66});
  Crossfaders(s, Box{m.x, m.y + m.h - 62, m.w, 62});
}

// The microphone's knobs with caption and read-out stacked beside each, its kill switches and
// meter, in a row 24 high from (x, top); returns where the row ends.
int MicSection(Skin& s, int x, int top) {
  const int y = top + 3;
  s.Caption("label_microphone", -1, Box{x, y + 3, 72, 12});
  x += 74;
  struct MicKnob {
    const char* knob;
    const char* caption;
    const char* value;
  };
  const MicKnob knobs[4] = {{"mic_gain", "label_gain_mic", "mic_gain_val"},
                            {"mic_eq_high", "label_eqhigh_mic", "mic_eq_high_val"},
                            {"mic_eq_mid", "label_eqmid_mic", "mic_eq_mid_val"},
                            {"mic_eq_low", "label_eqlow_mic", "mic_eq_low_val"}};
  for (int i = 0; i < 4; ++i) {
    // "MIC GAIN" is the long caption; the band captions are short.
    const int textW = i == 0 ? 50 : 34;
    s.Knob(knobs[i].knob, -1, x, top, 24, kGlobal, true);
    s.Caption(knobs[i].caption, -1, Box{x + 26, top + 1, textW, 10});
    s.Label(knobs[i].value, -1, Box{x + 26, top + 12, textW, 10}, 4, kTextDim, "left", false,
            "small");
    x += 27 + textW;
  }
  const char* kills[3] = {"mic_kill_high", "mic_kill_mid", "mic_kill_low"};
  const char* glyphs[3] = {"H", "M", "L"};
  for (int i = 0; i < 3; ++i) {
    ButtonLook kill = Look(kRed, Icon::Glyph);
    kill.glyph = glyphs[i];
    s.Button(kills[i], -1, Box{x + i * 17, y + 1, 15, 16}, kill);
  }
  x += 54;
  s.Meter("vm_microphone", -1, Box{x, y + 6, 44, 6}, 2);
  return x + 48;
}

// The buttons that show the pages of the main view, at x in the top bar; returns where they end.
// The page group that holds the whole view under the top bar on the smallest size: the decks
// and mixer, the decks' loops and cue points, the effects, the library's own controls.
using kova::defaultskin::kViewButtons;
using kova::defaultskin::kViewGroup;
constexpr int kViewPages = kova::defaultskin::kViewCount;
constexpr int kTopBarHeight = 30;
// Where the top bar's buttons begin, after the name.
constexpr int kTopBarButtonsX = 118;
constexpr int kViewButtonW = 58;
// Each view's top strip marks the button that shows the view, so the DJ sees which is up.
constexpr int kViewMarkStrip = 4;

int ViewButtonX(int page) { return kTopBarButtonsX + page * (kViewButtonW + 2); }

int ViewButtons(Skin& s, int y) {
  const char* const captions[kViewPages] = {"DECKS", "LOOPS", "FX", "LIBRARY"};
  for (int page = 0; page < kViewPages; ++page) {
    const std::string show = std::string("call('showPanel', getGroupId('") + kViewGroup + "'), " +
                             std::to_string(page) + ");";
    s.PageButton(kViewButtons[page], Box{ViewButtonX(page), y - 2, kViewButtonW, 22}, captions[page],
                 show);
  }
  return ViewButtonX(kViewPages) + 8;
}

// On the page of one view, at the top of its strip: a bar under that view's button.
void ViewMark(Skin& s, int page, int stripY) {
  SetColour(s.cr(), kGlobal);
  cairo_rectangle(s.cr(), ViewButtonX(page) + 4, stripY + 1, kViewButtonW - 8, 2);
  cairo_fill(s.cr());
}

// viewButtons: the bar shows the buttons of the main view's pages where others show the
// microphone.
void TopBar(Skin& s, const Box& b, bool viewButtons = false) {
  cairo_t* cr = s.cr();
  Fill(cr, b, Hex(0x0d0e11));
  SetColour(cr, Hex(0x23262d));
  cairo_rectangle(cr, b.x, b.y + b.h - 1, b.w, 1);
  cairo_fill(cr);
  Text(cr, b.x + 10, b.y + 21, "KOVA", 17, kText, true);
  Text(cr, b.x + 59, b.y + 21, "Sornet", 17, kDeckA, false);
  const int y = b.y + 6, h = 18;
  int x = b.x + kTopBarButtonsX;
  x = viewButtons ? ViewButtons(s, y) : MicSection(s, x, b.y + 3);
  s.Button("talkover", -1, Box{x, y, 54, h}, Look(kGlobal), -1);
  s.Button("onair", -1, Box{x + 56, y, 44, h}, Look(kRed), -1);
  x += 104;

  // Right side: window buttons, setup, clock, processor meters and recording.
  int r = b.x + b.w - 6;
  // The second set of window, about and setup actions does what the first does: each lies
  // over its twin, so the bar shows every button once and either takes the click.
  const char* window[3][2] = {{"close", "close2"}, {"maximize", "maximize2"},
                              {"minimize", "minimize2"}};
  for (int i = 0; i < 3; ++i) {
    r -= 18;
    const Icon icon = i == 0 ? Icon::Stop : (i == 1 ? Icon::Top : Icon::Bottom);
    for (const char* name : window[i]) {
      s.Button(name, -1, Box{r, y, 16, h}, Look(i == 0 ? kRed : kGlobal, icon));
    }
  }
  r -= 6;
  const int room = r - x;
  const int tool = room >= 600 ? 52 : 42;
  const char* tools[3][2] = {{"about", "about2"}, {"cfg", "cfg2"}, {"learn", nullptr}};
  for (int i = 0; i < 3; ++i) {
    r -= tool + 2;
    for (const char* name : tools[i]) {
      if (name) s.Button(name, -1, Box{r, y, tool, h}, Look(kGlobal), -1);
    }
  }
  r -= 20;
  s.Button("reload_skin", -1, Box{r, y, 18, h}, Look(kGlobal, Icon::Reload));
  s.Caption("label_learn", -1, Box{r - 40, y - 4, 38, 10}, "right");
  s.Caption("label_cfg", -1, Box{r - 40, y + 8, 38, 10}, "right");
  r -= 44;
  s.CpuMeter("vm_cpu", Box{r - 36, y + 2, 36, 6});
  s.CpuMeter("vm_cpu2", Box{r - 36, y + 10, 36, 6});
  r -= 42;
  s.Label("time", -1, Box{r - 60, y, 60, h}, 3, kText, "right", true);
  r -= 12;
  r -= 54;
  s.Label("status_background_processing", -1, Box{x, y + 3, std::max(10, r - x), 12}, 4, kCaption,
          "right", false, "small");
}

// The library's right side: video, auto-mix, preview and recording, one group under the
// other. The height the groups leave goes first to a larger video preview (16:9, as wide as
// the column of video controls beside it allows), the rest to even gaps between the groups,
// each with a line across its middle, so the groups stand down the whole panel.
void SidePanel(Skin& s, const Box& side) {
  cairo_t* cr = s.cr();
  Panel(cr, side, 5);
  const int sx = side.x + 6, sw = side.w - 12;
  // The rows under the video: auto-mix (its switch, then where its songs go), random and
  // preview with the preview's fader, recording.
  constexpr int kAutoMixH = 21 + 19, kPreviewH = 19 + 16, kRecordH = 19;
  constexpr int kGaps = 3, kLeastGap = 6, kLeastVideoH = 72, kLeastColumnW = 120;
  const int room = side.h - 12 - kAutoMixH - kPreviewH - kRecordH;
  const int spare = std::max(0, room - kLeastVideoH - kGaps * kLeastGap);
  const int widest = (sw - 6 - kLeastColumnW) * 9 / 16;
  const int vh = kLeastVideoH + std::clamp(widest - kLeastVideoH, 0, spare / 3);
  const int vw = vh * 16 / 9;
  const int gap = std::max(kLeastGap, (room - vh) / kGaps);
  auto divide = [&](int y) {
    if (gap < 8) return;
    SetColour(cr, kPanelBorder);
    cairo_rectangle(cr, sx + 8, y - gap / 2 - 1, sw - 16, 1);
    cairo_fill(cr);
  };

  int y = side.y + 6;
  Inset(cr, Box{sx, y, vw, vh}, 3);
  Element video("sg_video", "video_preview", -1);
  video.Place(Box{sx + 2, y + 2, vw - 4, vh - 4});
  s.Placed(video);
  s.Button("enable_video", -1, Box{sx + 14, y + vh / 2 - 22, vw - 28, 18}, Look(kGlobal), -1);
  s.Button("enable_karaoke", -1, Box{sx + 14, y + vh / 2 + 2, vw - 28, 18}, Look(kGlobal), -1);
  const int vx = sx + vw + 6, vw2 = sw - vw - 6;
  s.DropDown("dropdown_video_transition", -1, Box{vx, y, vw2, 18});
  s.Fader("cf_video", -1, Box{vx, y + 22, vw2, 14}, Hex(0x9aa3b2), 10, true, false);
  s.Fader("cf_video_alt", -1, Box{vx, y + 40, vw2, 14}, Hex(0x9aa3b2), 10, true, false);
  s.Flow(Box{vx, y + 58, vw2, vh - 58 + 2});
  y += vh + gap;
  divide(y);
  s.Caption("label_automix", -1, Box{sx, y + 3, 60, 12});
  s.Button("autodj", -1, Box{sx + 62, y, 56, 18}, Look(kGlobal), -1);
  s.Label("auto_dj_time", -1, Box{sx + 120, y, sw - 120, 18}, 0, kTextDim, "center");
  y += 21;
  ButtonRow(s, -1, sx, y, sw, 16, {"autodj_to_left", "autodj_next", "autodj_to_right"}, kGlobal,
            -1);
  y += 19 + gap;
  divide(y);
  s.Caption("label_random", -1, Box{sx, y + 2, 60, 12});
  s.Button("random", -1, Box{sx + 62, y, 66, 16}, Look(kGlobal), -1);
  s.Caption("label_preview", -1, Box{sx + 130, y + 2, sw - 130 - 62, 12}, "right");
  s.Button("ss_preview", -1, Box{sx + sw - 58, y, 58, 16}, Look(kGlobal), -1);
  y += 19;
  s.Fader("preview", -1, Box{sx, y, sw, 12}, kGlobal, 8, false, false);
  y += 16 + gap;
  divide(y);
  // Recording: its caption, switch and running time.
  s.Caption("label_rec", -1, Box{sx, y + 2, 60, 12});
  s.Button("recording", -1, Box{sx + 62, y, 66, 16}, Look(kRed), -1);
  s.Label("record_time", -1, Box{sx + 134, y, sw - 134, 16}, 0, kRed, "left");
}

// The effects of one deck on a page as large as the library's right side, drawn at page in
// the picture: two rows of effect columns under a caption in the deck's colour.
void EffectsPage(Skin& s, int deck, const Box& side, const Box& page) {
  cairo_t* cr = s.cr();
  Panel(cr, page, 5);
  // One flat colour inside, the colour the knobs' frames are drawn on.
  RoundRect(cr, page.x + 2, page.y + 4, page.w - 4, page.h - 6, 4);
  SetColour(cr, kPanelBottom);
  cairo_fill(cr);
  SetColour(cr, DeckAccent(deck));
  cairo_rectangle(cr, page.x + 5, page.y + 1, page.w - 10, 2);
  cairo_fill(cr);
  const int x = side.x + 6, w = side.w - 12;
  s.Caption("label_effects", deck, Box{x, side.y + 7, w / 2, 12});
  Text(cr, page.x + page.w - 8, page.y + 17, deck == 1 ? "DECK B" : "DECK A", 10, DeckAccent(deck),
       true, Align::Right);
  // Three columns a row; the last effect stands alone in the middle of its row.
  const int colW = w / 3;
  for (int i = 0; i < 7; ++i) {
    const int row = i / 3, column = i == 6 ? 1 : i % 3;
    EffectColumn(s, deck, i, x + column * colW, side.y + 28 + row * 68, colW);
  }
}

// The library's right side as a page group: the auto-mix side first, each deck's effects on a
// page of their own (the buttons that show them lie in the library's tool bar).
void SidePages(Skin& s, const Box& side) {
  const Box pageA = s.atlas().Take(side.w, side.h);
  const Box pageB = s.atlas().Take(side.w, side.h);
  char open[320];
  std::snprintf(open, sizeof open,
                "    <group action=\"%s\" posx=\"%d\" posy=\"%d\" width=\"%d\" height=\"%d\" "
                "panels=\"3\" childposabsolute=\"yes\" transparent=\"yes\" up0x=\"%d\" up0y=\"%d\" "
                "up1x=\"%d\" up1y=\"%d\" up2x=\"%d\" up2y=\"%d\">\n",
                kSidePages, side.x, side.y, side.w, side.h, side.x, side.y, pageA.x, pageA.y,
                pageB.x, pageB.y);
  s.Raw(open);
  s.OnPage(0);
  SidePanel(s, side);
  s.OnPage(1, pageA.x - side.x, pageA.y - side.y);
  EffectsPage(s, 0, side, pageA);
  s.OnPage(2, pageB.x - side.x, pageB.y - side.y);
  EffectsPage(s, 1, side, pageB);
  s.OnPage(-1);
  s.Raw("    </group>\n");
}

// The library's tabs: the buttons that show the main page group's pages, the effect-add
// buttons and the list buttons.
void LibraryTabs(Skin& s, const Box& tabs) {
  cairo_t* cr = s.cr();
  const int tabW = tabs.w;
  Panel(cr, tabs, 5);
  int y = tabs.y + 5;
  const int tx = tabs.x + 5, tw = tabW - 10;
  // The decks' effect pages share their captions: a bar in each deck's colour beside its
  // pair of buttons tells them apart, as beside the decks' waveform rows.
  for (int deck = 0; deck < 2; ++deck) {
    SetColour(cr, DeckAccent(deck));
    cairo_rectangle(cr, deck == 0 ? tabs.x + 2 : tabs.x + tabW - 4, y + 1, 2, 18 + 2 + 16 - 2);
    cairo_fill(cr);
  }
  s.Button("fx_sel", 0, Cell(tx, y, tw, 18, 2, 0), Look(kDeckA), -1);
  s.Button("fx_sel", 1, Cell(tx, y, tw, 18, 2, 1), Look(kDeckB), -1);
  y += 20;
  s.Button("fx_add", 0, Cell(tx, y, tw, 16, 2, 0), Look(kDeckA), -1);
  s.Button("fx_add", 1, Cell(tx, y, tw, 16, 2, 1), Look(kDeckB), -1);
  y += 18;
  s.Button("fx_mic_sel", -1, Cell(tx, y, tw, 18, 2, 0), Look(kGlobal), -1);
  s.Button("fx_master_sel", -1, Cell(tx, y, tw, 18, 2, 1), Look(kGlobal), -1);
  y += 20;
  s.Button("fx_mic_add", -1, Cell(tx, y, tw, 16, 2, 0), Look(kGlobal), -1);
  s.Button("fx_master_add", -1, Cell(tx, y, tw, 16, 2, 1), Look(kGlobal), -1);
  y += 18;
  // The sampler's caption heads the button that shows the sampler; the list buttons below
  // keep a gap of their own.
  s.Caption("label_sampler", -1, Box{tx, y + 2, tw, 11}, "center");
  s.Button("fx_samples_sel", -1, Box{tx, y + 14, tw, 18}, Look(kGlobal), -1);
  y += 38;
  const char* lists[8] = {"add",      "add_dir",   "remove",      "clear",
                          "list_new", "list_load", "list_saveas", "list_delete"};
  for (int i = 0; i < 8 && y + 17 <= tabs.y + tabs.h; i += 2) {
    s.Button(lists[i], -1, Cell(tx, y, tw, 16, 2, 0), Look(kGlobal), -1);
    s.Button(lists[i + 1], -1, Cell(tx, y, tw, 16, 2, 1), Look(kGlobal), -1);
    y += 18;
  }
}

// The search field is as tall as the text it shows with the native field's caret.
constexpr int kToolBarHeight = 26;

// The tool bar over the library's pages: search, filters, colours, moving lines.
// sidePages: the bar ends in the buttons that show the pages of the library's right side.
void LibraryToolBar(Skin& s, int px, int top, int pw, bool sidePages) {
  Panel(s.cr(), Box{px, top, pw, kToolBarHeight}, 5);
  const int by = top + 5;
  s.Edit("et_search", Box{px + 8, top + 3, 170, 20}, 2);
  s.Button("search_stop", -1, Box{px + 184, by, 18, 16}, Look(kGlobal, Icon::Stop));
  int bx = px + 210;
  const char* filters[4] = {"list_filter_all", "list_filter_audio", "list_filter_video",
                            "list_filter_karaoke"};
  for (int i = 0; i < 4; ++i) s.Button(filters[i], -1, Box{bx + i * 44, by, 42, 16}, Look(kGlobal), -1);
  bx += 4 * 44 + 8;
  const uint32_t colours[8] = {0x5a606b, 0xff5a5a, 0xffa53a, 0xf5dc3a, 0x5ad36a,
                               0x3ab8ff, 0x8a6cff, 0xff6cd2};
  const char* colourNames[8] = {"list_color_clear", "list_color_1", "list_color_2",
                                "list_color_3",     "list_color_4", "list_color_5",
                                "list_color_6",     "list_color_7"};
  for (int i = 0; i < 8; ++i) {
    s.Button(colourNames[i], -1, Box{bx + i * 17, by, 16, 16}, Look(Hex(colours[i]), Icon::Swatch));
  }
  bx += 8 * 17 + 8;
  const Icon moves[2] = {Icon::Up, Icon::Down};
  const char* moveNames[2] = {"drag_up", "drag_down"};
  for (int i = 0; i < 2; ++i) s.Button(moveNames[i], -1, Box{bx + i * 20, by, 18, 16}, Look(kGlobal, moves[i]));
  bx += 2 * 20 + 6;
  int rest = px + pw - 6 - bx;
  if (sidePages) {
    // The buttons that show the pages of the right side, at the bar's end beside it.
    const int pageW = 50;
    const int pagesX = px + pw - 6 - 3 * pageW - 4;
    const char* const names[3] = {"_show_automix", "_show_effects_a", "_show_effects_b"};
    const char* const captions[3] = {"AUTOMIX", "FX A", "FX B"};
    for (int page = 0; page < 3; ++page) {
      const std::string show = std::string("call('showPanel', getGroupId('") + kSidePages + "'), " +
                               std::to_string(page) + ");";
      s.PageButton(names[page], Box{pagesX + page * (pageW + 2), by, pageW, 16}, captions[page],
                   show);
    }
    rest = pagesX - 8 - bx;
  }
  s.Button("list_tag_edit", -1, Cell(bx, by, rest, 16, 2, 0), Look(kGlobal), -1);
  s.Button("shuffle", -1, Cell(bx, by, rest, 16, 2, 1), Look(kGlobal), -1);
}

// The main page group: browser and song list on page 0, effect pages, the sampler on page 5.
void MainTab(Skin& s, const Box& tab) {
  cairo_t* cr = s.cr();
  Panel(cr, tab, 5);
  const int browserW = std::max(190, tab.w / 4);
  s.ListView("browser", Box{4, 4, browserW, tab.h - 8}, Box{tab.x + 4, tab.y + 4, browserW, tab.h - 8});
  s.ListView("playlist", Box{browserW + 8, 4, tab.w - browserW - 12, tab.h - 8},
             Box{tab.x + browserW + 8, tab.y + 4, tab.w - browserW - 12, tab.h - 8});
  // Page backgrounds. The effect pages (and the spare one) lie over the browser and the song
  // list: drawn from the window, they would show the two lists' frames and the gap between
  // them across the effects' panels, so they have one frame of their own.
  const Box framedPage = s.atlas().Take(tab.w, tab.h);
  Panel(cr, framedPage, 5);
  Inset(cr, Box{framedPage.x + 4, framedPage.y + 4, tab.w - 8, tab.h - 8}, 3);
  // The sampler page has its eight slots framed.
  const Box samplerPage = s.atlas().Take(tab.w, tab.h);
  Panel(cr, samplerPage, 5);
  for (int slot = 0; slot < 8; ++slot) {
    const Box cell{samplerPage.x + 6 + slot * 111, samplerPage.y + 9, 82, 204};
    Inset(cr, cell, 4);
    // The strip covers its cell from y 10: its number stands in the band of page above it,
    // clear of it at every page height.
    Text(cr, cell.x + cell.w / 2.0, samplerPage.y + 8.5, std::to_string(slot + 1), 10, kText,
         true, Align::Centre);
  }
  Element group("tab", "big_tab", -1);
  group.Place(tab).Set("panels", 7).Set("transparent", "yes");
  for (int page = 0; page < 7; ++page) {
    const Box& picture = page == 0 ? tab : page == 5 ? samplerPage : framedPage;
    group.Set("up" + std::to_string(page) + "x", picture.x);
    group.Set("up" + std::to_string(page) + "y", picture.y);
  }
  s.Raw(group.Xml("    "));
}

// sidePages: the right side is a page group that also holds the decks' effects.
void Library(Skin& s, const Box& lib, bool sidePages) {
  // Tabs and the effect-add buttons at the left.
  const int tabW = 118;
  LibraryTabs(s, Box{lib.x, lib.y, tabW, lib.h});
  const int sideW = s.W >= 1400 ? 300 : (s.W >= 1360 ? 290 : 254);
  const int px = lib.x + tabW + 6, pw = lib.w - tabW - 6 - sideW - 6;
  LibraryToolBar(s, px, lib.y, pw, sidePages);
  MainTab(s, Box{px, lib.y + kToolBarHeight + 4, pw, lib.h - kToolBarHeight - 4});
  const Box side{lib.x + lib.w - sideW, lib.y, sideW, lib.h};
  if (sidePages) {
    SidePages(s, side);
  } else {
    SidePanel(s, side);
  }
}

// Whether a controller is connected ("Hercules controller connected"), in its own small
// panel beside the waveforms.
void ControllerPanel(Skin& s, const Box& b) {
  Panel(s.cr(), b, 4);
  s.Label("status_hercules_controller", -1, Box{b.x + 4, b.y + (b.h - 14) / 2, b.w - 8, 14}, 4,
          kCaption, "center", false, "small");
}

// ---- The smallest size: one view at a time ---------------------------------------------------

// The deck as the decks page shows it: track display, position, jog, transport and tempo; its
// loops, cue points and inputs are on the loops page.
void SmallDeckPanel(Skin& s, int deck, const Box& p) {
  cairo_t* cr = s.cr();
  const Rgb accent = DeckAccent(deck);
  AccentPanel(cr, p, accent);
  const int x = p.x, y = p.y, R = p.x + p.w;

  // Track display: the title across the top, the times stacked at the right in boxes as wide
  // as the widest time ("Elapsed  99:59.99"), names and tempo at the left of them.
  Inset(cr, Box{x + 6, y + 5, p.w - 12, 66});
  const int timeW = 134, keyW = 44;
  const int infoW = R - 10 - timeW - 6 - (x + 11);
  s.Label("label_deck", deck, Box{x + 11, y + 8, 54, 18}, 2, accent, "left", true);
  s.Label("deck_songname", deck, Box{x + 64, y + 7, R - 14 - keyW - (x + 64), 20}, 4, kText, "left",
          true);
  s.Label("deck_pitch_key_label", deck, Box{R - 10 - keyW, y + 9, keyW, 16}, 0, kTextDim, "right");
  const int half = (infoW - 4) / 2;
  s.Label("deck_artistname", deck, Box{x + 11, y + 30, half, 17}, 2, kTextDim, "left");
  s.Label("deck_titlename", deck, Box{x + 15 + half, y + 30, infoW - half - 4, 17}, 2, kTextDim,
          "left");
  const int bpmW = 82;
  s.Label("deck_bpm", deck, Box{x + 11, y + 50, bpmW, 18}, 2, kText, "left", true);
  // The pitch is read while matching tempo: beside the tempo, a size below.
  s.Label("deck_pitch_tempo", deck, Box{x + 11 + bpmW, y + 50, infoW - bpmW, 18}, 0, kText,
          "right");
  s.Label("deck_elapsed", deck, Box{R - 10 - timeW, y + 28, timeW, 19}, 4, kText, "right", true);
  s.Meter("vm_deck", deck, Box{R - 10 - timeW, y + 48, timeW, 2}, 3);
  s.Label("deck_remained", deck, Box{R - 10 - timeW, y + 50, timeW, 19}, 4, accent, "right", true);

  // Position bar and drop zone, with the tempo column's caption at the row's end.
  const int tx = R - 58;
  s.PositionBar("deck_pos", deck, Box{x + 6, y + 74, tx - 8 - 36 - (x + 6), 14}, accent);
  s.DropZone("dz_deck", deck, Box{tx - 40, y + 74, 32, 14});
  s.Caption("label_pitch", deck, Box{tx, y + 75, 52, 12}, "center");

  const int mt = y + 92, mb = y + p.h - 5;
  // Tempo column at the right: the pitch fader over its reset.
  s.Fader("deck_pitch", deck, Box{tx + 12, mt, 28, mb - mt - 21}, accent, 18, true);
  s.Button("deck_reset_pitch", deck, Box{tx, mb - 18, 52, 18}, Look(accent), -1);

  // Jog with its beat lamps and jog slider; the pitch bend, the other hand's nudge, under it.
  const int jog = 96, jx = x + 8;
  s.Wheel("deck_wheel", deck, jx, mt, jog);
  s.BeatLamps("deck_beatpos", deck, Box{jx, mt + jog + 4, jog, 8}, 4);
  s.Fader("deck_jw", deck, Box{jx, mt + jog + 14, jog, 12}, accent, 10, false, false);
  s.Caption("label_pitchbend", deck, Box{jx, mb - 32, jog, 12}, "center");
  ButtonLook bendDown = Look(accent, Icon::Glyph), bendUp = Look(accent, Icon::Glyph);
  bendDown.glyph = "\u2212";
  bendUp.glyph = "+";
  s.Button("deck_bend_down", deck, Box{jx, mb - 18, jog / 2 - 2, 18}, bendDown);
  s.Button("deck_bend_up", deck, Box{jx + jog / 2 + 2, mb - 18, jog / 2 - 2, 18}, bendUp);

  // Transport between the jog and the tempo column.
  const int cx = jx + jog + 8, cw = tx - 8 - cx;
  int ry = mt;
  WeightedRow(s, deck, cx, ry, cw, 18, {{"deck_sync", 32}, {"deck_match", 38}}, accent);
  ry += 21;
  const int big = (cw - 4) / 2;
  s.Button("deck_cue", deck, Box{cx, ry, big, 32}, Look(accent), 3, true);
  s.Button("deck_play_pause", deck, Box{cx + big + 4, ry, cw - big - 4, 32},
           Look(accent, Icon::Play));
  ry += 36;
  s.RingButton("deck_playlive", deck, cx, ry, 32);
  s.Button("deck_cue_play", deck, Box{cx + 36, ry, cw - 36, 15}, Look(accent), -1);
  s.Button("deck_setcue", deck, Box{cx + 36, ry + 17, cw - 36, 15}, Look(accent), -1);
  ry += 36;
  ButtonRow(s, deck, cx, ry, cw, 18,
            {"deck_rev", "deck_search_left", "deck_search_right", "deck_fwd"}, accent, -1);
  ry += 21;
  WeightedRow(s, deck, cx, ry, cw, 18, {{"deck_key_lock", 47}, {"deck_scratch", 46}}, accent);
  ry += 21;
  WeightedRow(s, deck, cx, ry, cw, 18, {{"deck_load", 40}, {"deck_unload", 46}}, accent);
}

// A mixer channel whose knobs stand in a column beside its fader.
void SmallChannelStrip(Skin& s, int deck, const Box& b) {
  cairo_t* cr = s.cr();
  const Rgb accent = DeckAccent(deck);
  AccentPanel(cr, b, accent, 5);
  const int k = 24, pitch = 35;
  const int fw = 44, fx = b.x + b.w - 4 - fw;
  const int kx = b.x + 5, rx = kx + k + 3, rw = fx - 3 - rx;
  int y = b.y + 6;
  s.Knob("deck_gain", deck, kx, y, k, accent, true);
  s.Caption("label_gain", deck, Box{rx, y + 1, rw, 11});
  s.Label("deck_gain_val", deck, Box{rx, y + 13, rw, 11}, 4, kTextDim, "left", false, "small");
  y += 32;
  s.Caption("label_equalizer", deck, Box{b.x + 3, y, fx - b.x - 4, 11}, "center");
  y += 12;
  y = EqBands(s, deck, EqColumn{kx, k, rx, rw, pitch, 5}, y);
  s.Knob("deck_cutoff_filter", deck, kx, y, k, accent, false);
  s.Caption("label_filter", deck, Box{rx, y + 1, rw, 11});
  s.Label("deck_cutoff", deck, Box{rx, y + 13, rw, 11}, 4, kTextDim, "left", false, "small");

  const int top = b.y + 6;
  s.Button("deck_monitor", deck, Box{fx, top, fw, 20}, Look(Hex(0xffd23f), Icon::Headphones));
  // The volume caption is global: deck A's strip shows it.
  if (deck == 0) s.Caption("label_volume_a", -1, Box{fx - 2, top + 22, fw + 4, 11}, "center");
  const int fy = top + 35, fh = b.y + b.h - 6 - fy;
  s.Fader("deck_volume", deck, Box{fx, fy, 28, fh}, accent, 18);
  s.Meter("vm_deckl", deck, Box{fx + 31, fy + 2, 5, fh - 4}, 3);
  s.Meter("vm_deckr", deck, Box{fx + 38, fy + 2, 5, fh - 4}, 3);
}

// A deck's loops, cue points, inputs, key and beat skipping, and its controller bank, on the
// loops page.
void DeckRowsPanel(Skin& s, int deck, const Box& p) {
  cairo_t* cr = s.cr();
  const Rgb accent = DeckAccent(deck);
  AccentPanel(cr, p, accent);
  Text(cr, p.x + 10, p.y + 16, deck == 1 ? "DECK B" : "DECK A", 11, accent, true);
  DeckBank(s, deck, Box{p.x + 6, p.y + 22, p.w - 12, 38});
  constexpr int kRow = 22;
  const int rx = p.x + 8, rw = p.w - 16, right = rx + rw;
  int y = p.y + 68;
  int bx = RowCaption(s, "label_sync", deck, rx, y, 62);
  WeightedRow(s, deck, bx, y, right - bx, 18, {{"deck_sync_to_a", 53}, {"deck_sync_to_b", 53}},
              accent);
  y += kRow;
  bx = RowCaption(s, "label_keylock", deck, rx, y, 62);
  const int keyW = (right - bx) / 2;
  WeightedRow(s, deck, bx, y, keyW, 18, {{"deck_key_down", 35}, {"deck_key_up", 37}}, accent);
  s.Fader("deck_pitch_key", deck, Box{bx + keyW + 6, y + 1, right - bx - keyW - 6, 16}, accent, 10,
          true);
  y += kRow;
  bx = RowCaption(s, "label_skipbeat", deck, rx, y, 62);
  WeightedRow(s, deck, bx, y, right - bx, 18,
              {{"deck_skip_bar_prev", 33},
               {"deck_skip_beat_prev", 37},
               {"deck_skip_beat", 40},
               {"deck_skip_bar", 35}},
              accent, -1);
  y += kRow;
  bx = RowCaption(s, "label_reverse", deck, rx, y, 62);
  const int third = (right - bx) / 3;
  s.Button("deck_reverse", deck, Box{bx, y, third - 6, 18}, Look(accent), -1);
  bx = RowCaption(s, "label_brake", deck, bx + third, y, 44);
  s.Button("deck_brake", deck, Box{bx, y, third - 50, 18}, Look(accent), -1);
  bx += third - 44;
  s.Button("deck_back_to_top", deck, Box{bx, y, right - bx, 18}, Look(accent), -1);
  y += kRow;
  bx = RowCaption(s, "label_analogin", deck, rx, y, 62);
  ButtonRow(s, deck, bx, y, right - bx, 18,
            {"deck_analogin", "deck_timecodein", "deck_timecode_relative"}, accent, -1);
  y += kRow;
  bx = RowCaption(s, "label_cuepoints", deck, rx, y, 62);
  const int ddW = 96;
  ButtonRow(s, deck, bx, y, right - 2 * ddW - 10 - bx, 18,
            {"deck_cue_in", "deck_cue_out", "deck_cuepos_clear"}, accent, -1);
  s.DropDown("dropdown_send_loop_to", deck, Box{right - 2 * ddW - 4, y, ddW, 18}, true);
  s.DropDown("dropdown_video_fx", deck, Box{right - ddW, y, ddW, 18}, true);
  y += kRow;
  bx = RowCaption(s, "label_cue_points", deck, rx, y, 62);
  CuePointButtons(s, deck, bx, y, right - bx, accent);
  y += kRow;
  bx = RowCaption(s, "label_loop", deck, rx, y, 62);
  ButtonRow(s, deck, bx, y, right - bx, 18,
            {"deck_loop_in_end", "deck_loop_out", "deck_loop_reloop", "deck_loop_out_or_reloop",
             "deck_loop_less", "deck_loop_more", "deck_loop_prev", "deck_loop_next"},
            accent, -1);
  y += kRow;
  // The loop slots keep the room of their captions ("Loop 5").
  const int lengthsW = rw - 186;
  WeightedRow(s, deck, rx, y, lengthsW, 18,
              {{"deck_loop_sixteenth", 12},
               {"deck_loop_eighth", 10},
               {"deck_loop_quarter", 10},
               {"deck_loop_half", 10},
               {"deck_loop_1", 8},
               {"deck_loop_2", 8},
               {"deck_loop_4", 8},
               {"deck_loop_8", 8},
               {"deck_loop_16", 10},
               {"deck_loop_32", 10}},
              accent);
  ButtonRow(s, deck, rx + lengthsW + 6, y, rw - lengthsW - 6, 18,
            {"deck_loop1", "deck_loop2", "deck_loop3", "deck_loop4", "deck_loop5"}, accent, -1);
}

// A deck's built-in effects on the effects page: four columns a row.
void DeckEffectsPanel(Skin& s, int deck, const Box& p) {
  cairo_t* cr = s.cr();
  Panel(cr, p);
  SetColour(cr, DeckAccent(deck));
  cairo_rectangle(cr, p.x + 6, p.y + 1, p.w - 12, 2);
  cairo_fill(cr);
  s.Caption("label_effects", deck, Box{p.x + 8, p.y + 7, 100, 12});
  Text(cr, p.x + p.w - 10, p.y + 17, deck == 1 ? "DECK B" : "DECK A", 11, DeckAccent(deck), true,
       Align::Right);
  const int x = p.x + 8, colW = (p.w - 16) / 4;
  for (int i = 0; i < 7; ++i) {
    EffectColumn(s, deck, i, x + (i % 4) * colW, p.y + 28 + (i / 4) * 72, colW);
  }
}

// Under the top bar one view at a time, switched by the top bar's buttons; the library's
// tool bar and its main page group stay at the window's foot under every view.
void SmallBody(Skin& s) {
  cairo_t* cr = s.cr();
  const int W = s.W, H = s.H;
  const int tabH = 214;
  const Box tab{8, H - 4 - tabH, W - 16, tabH};
  const int barY = tab.y - 4 - kToolBarHeight;
  // The group begins right under the top bar with each view's marked strip; what the view
  // holds lies under the strip.
  const Box views{0, kTopBarHeight, W, barY - 4 - kTopBarHeight};
  const Box area{0, kTopBarHeight + kViewMarkStrip, W, views.h - kViewMarkStrip};
  Box pages[kViewPages] = {views};
  for (int page = 1; page < kViewPages; ++page) pages[page] = s.atlas().Take(views.w, views.h);
  std::string open = "    <group action=\"" + std::string(kViewGroup) + "\" posx=\"" +
                     std::to_string(views.x) + "\" posy=\"" + std::to_string(views.y) +
                     "\" width=\"" + std::to_string(views.w) + "\" height=\"" +
                     std::to_string(views.h) + "\" panels=\"" + std::to_string(kViewPages) +
                     "\" childposabsolute=\"yes\" transparent=\"yes\"";
  for (int page = 0; page < kViewPages; ++page) {
    open += " up" + std::to_string(page) + "x=\"" + std::to_string(pages[page].x) + "\" up" +
            std::to_string(page) + "y=\"" + std::to_string(pages[page].y) + "\"";
  }
  s.Raw(open + ">\n");
  auto onPage = [&](int page) {
    s.OnPage(page, pages[page].x - views.x, pages[page].y - views.y, true);
    ViewMark(s, page, views.y);
  };

  // Decks: the waveforms across the top, the decks either side of the mixer.
  s.OnPage(0);
  ViewMark(s, 0, views.y);
  const int waveH = 26, wy = area.y + 2;
  for (int deck = 0; deck < 2; ++deck) {
    const int y = wy + deck * (waveH + 4);
    s.Waveform("sd_deck_alt", deck, Box{12, y, 90, waveH}, false);
    s.Waveform("sd_deck", deck, Box{106, y, W - 8 - 106, waveH}, true);
    SetColour(cr, DeckAccent(deck));
    cairo_rectangle(cr, 3, y + 2, 3, waveH - 4);
    cairo_fill(cr);
  }
  const int deckTop = wy + 2 * (waveH + 4), deckH = area.y + area.h - deckTop;
  const int mixerW = 244, deckW = (W - 16 - mixerW - 16) / 2;
  SmallDeckPanel(s, 0, Box{8, deckTop, deckW, deckH});
  const Box mixer{8 + deckW + 8, deckTop, mixerW, deckH};
  SmallChannelStrip(s, 0, Box{mixer.x, mixer.y, 120, mixer.h - 66});
  SmallChannelStrip(s, 1, Box{mixer.x + mixer.w - 120, mixer.y, 120, mixer.h - 66});
  Crossfaders(s, Box{mixer.x, mixer.y + mixer.h - 62, mixer.w, 62});
  SmallDeckPanel(s, 1, Box{W - 8 - deckW, deckTop, deckW, deckH});

  const int halfW = (W - 16 - 8) / 2;
  onPage(1);
  for (int deck = 0; deck < 2; ++deck) {
    DeckRowsPanel(s, deck, Box{8 + deck * (halfW + 8), area.y, halfW, area.h});
  }
  onPage(2);
  for (int deck = 0; deck < 2; ++deck) {
    DeckEffectsPanel(s, deck, Box{8 + deck * (halfW + 8), area.y, halfW, area.h});
  }

  // The library's own controls, the microphone and the master and headphones column.
  onPage(3);
  LibraryTabs(s, Box{8, area.y, 118, area.h});
  const int sideX = 132, sideW = 454;
  Panel(cr, Box{sideX, area.y, sideW, 32}, 5);
  MicSection(s, sideX + 8, area.y + 4);
  SidePanel(s, Box{sideX, area.y + 36, sideW, area.h - 36});
  const int masterX = sideX + sideW + 6;
  MasterColumn(s, Box{masterX, area.y, W - 8 - masterX, area.h - 36});
  ControllerPanel(s, Box{masterX, area.y + area.h - 32, W - 8 - masterX, 32});
  s.OnPage(-1);
  s.Raw("    </group>\n");

  LibraryToolBar(s, tab.x, barY, tab.w, false);
  MainTab(s, tab);
}

// Every control at once: the waveforms across the top, the decks either side of the mixer, the
// library below.
void BodyOfOneView(Skin& s) {
  cairo_t* cr = s.cr();
  const int W = s.W, H = s.H;
  const int topH = kTopBarHeight;
  // Waveforms across the top: for each deck the wide scrolling view and the zoomed-out one.
  const int waveH = H >= 900 ? 60 : (H >= 800 ? 46 : (H >= 768 ? 36 : 32));
  // Under 768 high the decks' effects leave the deck panels for pages of the library's side.
  const bool effectsOnPages = H < 768;
  const int wy = topH + 4;
  // The bank is wide enough for its lists' longest entries ("Loop 1 beat(s)").
  const int altW = W / 10, bankW = 500, sysW = 132;
  ControllerPanel(s, Box{W - 8 - sysW, wy, sysW, 2 * waveH + 4});
  for (int deck = 0; deck < 2; ++deck) {
    const int y = wy + deck * (waveH + 4);
    DeckBank(s, deck, Box{8, y, bankW, waveH});
    s.Waveform("sd_deck_alt", deck, Box{12 + bankW, y, altW, waveH}, false);
    s.Waveform("sd_deck", deck, Box{16 + bankW + altW, y, W - 28 - bankW - altW - sysW, waveH},
               true);
    SetColour(cr, DeckAccent(deck));
    cairo_rectangle(cr, 3, y + 2, 3, waveH - 4);
    cairo_fill(cr);
  }
  const int deckTop = wy + 2 * waveH + 10;
  const int libH = H >= 900 ? 280 : 244;
  const int deckH = H - deckTop - libH - 14;
  const int mixerW = 300;
  const int deckW = (W - mixerW - 32) / 2;
  DeckPanel(s, 0, Box{8, deckTop, deckW, deckH}, !effectsOnPages);
  Mixer(s, Box{8 + deckW + 8, deckTop, mixerW, deckH});
  DeckPanel(s, 1, Box{W - 8 - deckW, deckTop, deckW, deckH}, !effectsOnPages);
  Library(s, Box{8, deckTop + deckH + 6, W - 16, libH}, effectsOnPages);
}

// The templates of the skin's own controls and the reserved caption row.
void Templates(Skin& s) {
  Element button("button", "button_template", -1);
  button.Place(Box{0, 0, 72, 16}).Set("graphics_mode", 1).Set("isswitch", "yes");
  button.Set("showlabel", "yes").Set("fontname", "small").Set("fontsize", 4);
  button.Set("fontcolor", "#C9CED8").Set("fontcolorpressed", "#FFFFFF");
  button.Set("fontcolorswitched", "#FFFFFF").Set("fontalign", "center");
  button.Set("backcolor", "#2E3239").Set("backcolorover", "#3A3F48");
  button.Set("backcolordown", "#1D1F24").Set("backcolorsel", "#2A7FC4");
  button.Set("backcoloroversel", "#3590DA").Set("backcolordownsel", "#236BA6");
  button.Set("bordercolor", "#15171B").Set("bordercolorover", "#4A505B");
  button.Set("bordercolordown", "#15171B").Set("bordercolorsel", "#2EA8FF");
  button.Set("bordercoloroversel", "#5CBCFF").Set("bordercolordownsel", "#2EA8FF");
  s.Add(button, s.Row("button_template"), -1);
  Element slider("slider", "slider_template", -1);
  slider.Place(Box{0, 0, 72, 8}).Set("graphics_mode", 1).Set("cursorwidth", 8);
  slider.Set("cursorheight", 8).Set("backcolor", kova::defaultskin::kSliderBack);
  slider.Set("backcolorover", kova::defaultskin::kSliderBackOver);
  slider.Set("slidercolor", kova::defaultskin::kSliderThumb);
  slider.Set("slidercolorover", kova::defaultskin::kSliderThumbOver);
  s.Add(slider, s.Row("slider_template"), -1);
  Element text("textarea", "textarea_template", -1);
  text.Place(Box{0, 0, 72, 12}).Set("fontname", "small").Set("fontsize", 4);
  text.Set("fontcolor", "#8B93A1").Set("fontalign", "center").Set("backcolor", "#1A1C21");
  text.Set("transparent", "no").Set("bordervisible", "no");
  s.Add(text, s.Row("textarea_template"), -1);
  // The reserved caption row is hidden by every skin load; it is placed so the skin covers
  // the whole control set.
  Element reserved("textarea", "reserved_action_311", -1);
  reserved.Place(Box{0, 0, 4, 4}).Set("transparent", "yes");
  s.Add(reserved, s.Row("reserved_action_311"), -1);
}

// The confirmation dialog, then the picture and the XML.
bool WriteSkin(Skin& s, const std::string& folder,
               const std::map<std::string, std::string>& previewLabels) {
  cairo_t* cr = s.cr();
  const int W = s.W, H = s.H;
  // The confirmation dialog.
  const int dw = 420, dh = 150;
  const Box d = s.atlas().Take(dw, dh);
  Panel(cr, d, 8);
  SetColour(cr, kDeckA);
  cairo_rectangle(cr, d.x + 8, d.y + 1, d.w - 16, 2);
  cairo_fill(cr);
  Inset(cr, Box{d.x + 18, d.y + 86, dw - 36, 26}, 3);
  {
    Element m("textarea", "special_dialog_message", -1);
    m.Place(Box{20, 16, dw - 40, 64}).Up("up", d.x + 20, d.y + 16);
    m.Set("transparent", "yes").Set("fontname", "sans").Set("fontsize", 2);
    m.Set("fontcolor", HexText(kText)).Set("fontalign", "center");
    s.Add(m, s.Row("special_dialog_message"), -1, &s.dialogList());
    s.Edit("special_dialog_input", Box{22, 90, dw - 44, 18}, 0, &s.dialogList());
  }
  // The dialog's buttons share the main window's button pictures.
  {
    const Box ok{dw - 212, dh - 32, 96, 22}, cancel{dw - 108, dh - 32, 90, 22};
    s.IntoDialog();
    s.Button("special_dialog_ok", -1, ok, Look(kDeckA), 2, true);
    s.Button("special_dialog_cancel", -1, cancel, Look(kGlobal), 2);
  }
  char head[256];
  std::snprintf(head, sizeof head,
                "<skin skinname=\"%s\" screenwidth=\"%d\" screenheight=\"%d\" "
                "targetversion=\"2\">\n  <window action=\"main\" width=\"%d\" height=\"%d\" "
                "upx=\"0\" upy=\"0\">\n",
                kova::defaultskin::kSkinName, W, H, W, H);
  char dialogHead[256];
  std::snprintf(dialogHead, sizeof dialogHead,
                "  <window action=\"confirm_dialog\" width=\"%d\" height=\"%d\" upx=\"%d\" "
                "upy=\"%d\" posx=\"%d\" posy=\"%d\">\n",
                dw, dh, d.x, d.y, (W - dw) / 2, (H - dh) / 2);
  const std::string base =
      folder + "/" + kova::defaultskin::BaseName(kova::defaultskin::SkinSize{W, H});
  if (!previewLabels.empty() && !s.WritePreview(base + "_preview.png", previewLabels)) return false;
  return s.Write(base, head, dialogHead);
}

bool MakeSkin(const kova::defaultskin::SkinSize& size, const std::string& folder,
              const std::map<std::string, std::string>& previewLabels) {
  const int W = size.width, H = size.height;
  Skin s(W, H);
  s.MakeIconStrip();

  // Under 720 high one view at a time: the top bar switches between them.
  const bool views = H < 720;
  TopBar(s, Box{0, 0, W, kTopBarHeight}, views);
  if (views) {
    SmallBody(s);
  } else {
    BodyOfOneView(s);
  }
  Templates(s);
  return WriteSkin(s, folder, previewLabels);
}

}  // namespace

// The action labels of a language file, read crudely: enough for the check picture.
std::map<std::string, std::string> ReadLabels(const char* path) {
  std::map<std::string, std::string> labels;
  FILE* file = std::fopen(path, "r");
  if (!file) return labels;
  char line[1024];
  while (std::fgets(line, sizeof line, file)) {
    const std::string text = line;
    const size_t a = text.find("<label action=\"");
    if (a == std::string::npos) continue;
    const size_t aEnd = text.find('"', a + 15);
    const size_t v = text.find("value=\"", aEnd);
    const size_t vEnd = text.find('"', v + 7);
    if (aEnd == std::string::npos || v == std::string::npos || vEnd == std::string::npos) continue;
    std::string value = text.substr(v + 7, vEnd - v - 7);
    for (const auto& [entity, ch] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                     {"&gt;", ">"}, {"&amp;", "&"}}) {
      for (size_t at; (at = value.find(entity)) != std::string::npos;) value.replace(at, entity.size(), ch);
    }
    labels[text.substr(a + 15, aEnd - a - 15)] = value;
  }
  std::fclose(file);
  labels["deck_songname"] = "Artist - A Very Long Track Title (Extended Mix)";
  labels["deck_elapsed"] = "01:23.4";
  labels["deck_remained"] = "-04:12.6";
  labels["deck_bpm"] = "124.00";
  labels["deck_pitch_tempo"] = "+0.00%";
  labels["time"] = "21:47";
  // Read-outs show values while the application runs, not their labels.
  for (auto& [action, text] : labels) {
    if (action.size() > 4 && action.compare(action.size() - 4, 4, "_val") == 0) text = "100%";
  }
  labels["record_time"] = "00:00:00";
  labels["auto_dj_time"] = "00:00";
  return labels;
}

int main(int argc, char** argv) {
  // With --preview LANGUAGE_FILE the generator also writes a check picture of each size.
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--preview LANGUAGE_FILE]\n", argv[0]);
    return 2;
  }
  const auto labels = argc == 4 ? ReadLabels(argv[3]) : std::map<std::string, std::string>{};
  bool ok = true;
  for (const auto& size : kova::defaultskin::kSizes) ok = MakeSkin(size, argv[1], labels) && ok;
  if (!ok) std::fprintf(stderr, "make_default_skin: could not write the default skin\n");
  return ok ? 0 : 1;
}

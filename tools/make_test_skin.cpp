// Draws the test skin: the picture (PNG with alpha, and a BMP copy without it) and the skin
// XML that places one control of each kind on it. Run by the build:
//   make_test_skin OUTPUT_FOLDER
// Every rectangle is a flat colour of its own (TestSkinLayout.h), so tests can tell from a
// probed colour which picture a control shows.

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "TestSkinLayout.h"

namespace {

using namespace kova::testskin;

// Channels are bytes from 0 to 255 and cairo wants 0 to 1, hence the division. The box goes
// through whatever operator and antialias mode the context holds, and the colour stays set as the
// source afterwards.
void Fill(cairo_t* cr, const Box& box, const Rgb& c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_rectangle(cr, box.x, box.y, box.w, box.h);
  cairo_fill(cr);
}

// Paints back to front: a later fill covers an earlier one, so the filler and the grid must come
// before the pictures. The boxes here are the same constants SkinXml() writes as coordinates,
// which keeps picture and XML in step.
void DrawPicture(cairo_t* cr) {
  // Pixels are set exactly: no smoothing at the edges of the rectangles.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Covers the whole surface, so every pixel is opaque until the wheel's square is cleared further
  // down.
  Fill(cr, Box{0, 0, kPictureWidth, kPictureHeight}, kFiller);
  // Each cell is drawn at full size and coloured by its top-left corner in picture coordinates.
  // The grid's width and height should be multiples of kGridCell, or the last cells reach past its
  // edge.
  for (int y = kGrid.y; y < kGrid.y + kGrid.h; y += kGridCell) {
    for (int x = kGrid.x; x < kGrid.x + kGrid.w; x += kGridCell) {
      Fill(cr, Box{x, y, kGridCell, kGridCell}, GridColour(x, y));
    }
  }
  Fill(cr, kButtonUp, kButtonUpColour);
  Fill(cr, kButtonOver, kButtonOverColour);
  Fill(cr, kButtonDown, kButtonDownColour);
  Fill(cr, kButtonSel, kButtonSelColour);
  Fill(cr, kButtonOverSel, kButtonOverSelColour);
  Fill(cr, kButtonDownSel, kButtonDownSelColour);

  Fill(cr, kFaderTrack, kFaderTrackColour);
  Fill(cr, kFaderTrackOver, kFaderTrackOverColour);
  Fill(cr, kFaderCursor, kFaderCursorColour);
  Fill(cr, kFaderCursorOver, kFaderCursorOverColour);
  Fill(cr, kHFaderTrack, kHFaderTrackColour);
  Fill(cr, kHFaderTrackOver, kHFaderTrackOverColour);
  Fill(cr, kHFaderCursor, kHFaderCursorColour);
  Fill(cr, kHFaderCursorOver, kHFaderCursorOverColour);

  Fill(cr, kMeterOff, kMeterOffColour);
  // The lit meter has the high colour in its top quarter and the low colour below. The division
  // rounds down and the low part takes the remainder, so no row is left unpainted: a height of 102
  // gives 25 and 77.
  const int quarter = kMeterLit.h / 4;
  Fill(cr, Box{kMeterLit.x, kMeterLit.y, kMeterLit.w, quarter}, kMeterLitHighColour);
  Fill(cr, Box{kMeterLit.x, kMeterLit.y + quarter, kMeterLit.w, kMeterLit.h - quarter},
       kMeterLitLowColour);
  Fill(cr, kHMeterOff, kMeterOffColour);
  // Lying down, the meter has its high end on the right, so the low part comes first and the high
  // quarter starts at x + w - hQuarter.
  const int hQuarter = kHMeterLit.w / 4;
  Fill(cr, Box{kHMeterLit.x, kHMeterLit.y, kHMeterLit.w - hQuarter, kHMeterLit.h},
       kMeterLitLowColour);
  Fill(cr, Box{kHMeterLit.x + kHMeterLit.w - hQuarter, kHMeterLit.y, hQuarter, kHMeterLit.h},
       kMeterLitHighColour);

  // The wheel's square is transparent around the disc.
  cairo_save(cr);
  // Painting with the default operator can't remove the opaque filler already there; CLEAR sets
  // colour and alpha to zero whatever the source is.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, kWheel.x, kWheel.y, kWheel.w, kWheel.h);
  cairo_fill(cr);
  // Brings the default operator back. Without this the disc and everything after it would erase
  // instead of paint.
  cairo_restore(cr);
  const double cx = kWheel.x + kWheel.w / 2.0;
  const double cy = kWheel.y + kWheel.h / 2.0;
  cairo_set_source_rgb(cr, kWheelDiscColour.r / 255.0, kWheelDiscColour.g / 255.0,
                       kWheelDiscColour.b / 255.0);
  // The radius stops 2 pixels short of half the width, leaving a transparent rim. The fill before
  // it emptied the path, so no stray line joins the arc to an earlier shape.
  cairo_arc(cr, cx, cy, kWheel.w / 2.0 - 2, 0, 2 * M_PI);
  cairo_fill(cr);
  // A bar 4 pixels wide from 4 pixels below the square's top down to its centre, since the 4 added
  // to y is taken off the height again. It makes the disc's angle visible.
  Fill(cr, Box{static_cast<int>(cx) - 2, kWheel.y + 4, 4, kWheel.h / 2 - 4}, kWheelMarkerColour);

  // Both rows use the same step, so lamp i has the same offset in the off picture and in the on
  // picture.
  for (int i = 0; i < kLampCount; ++i) {
    Fill(cr, Box{kLampsOff.x + i * kLampStep, kLampsOff.y, kLampsOff.w, kLampsOff.h},
         LampOffColour(i));
    Fill(cr, Box{kLampsOn.x + i * kLampStep, kLampsOn.y, kLampsOn.w, kLampsOn.h}, LampOnColour(i));
  }

  Fill(cr, kTextBack, kTextBackColour);
  Fill(cr, kDropDownBack, kDropDownBackColour);
  Fill(cr, kEditBack, kEditBackColour);
  Fill(cr, kDropZone, kDropZoneColour);
  Fill(cr, kImageUp, kImageUpColour);
  Fill(cr, kImageOver, kImageOverColour);
  Fill(cr, kImageDown, kImageDownColour);
  Fill(cr, kKnobBack, kKnobBackColour);

  // The picture is a coloured disc on black and the mask a black disc on white. Both discs use the
  // radius taken from the mask, so they line up when the two boxes have the same size.
  Fill(cr, kMaskedPicture, Rgb{0, 0, 0});
  Fill(cr, kMask, Rgb{0xFF, 0xFF, 0xFF});
  const double radius = kMask.w / 2.0 - 4;
  cairo_set_source_rgb(cr, kMaskedDiscColour.r / 255.0, kMaskedDiscColour.g / 255.0,
                       kMaskedDiscColour.b / 255.0);
  cairo_arc(cr, kMaskedPicture.x + kMaskedPicture.w / 2.0, kMaskedPicture.y + kMaskedPicture.h / 2.0,
            radius, 0, 2 * M_PI);
  cairo_fill(cr);
  // The source is still the disc's colour here, and the mask's disc must be black.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_arc(cr, kMask.x + kMask.w / 2.0, kMask.y + kMask.h / 2.0, radius, 0, 2 * M_PI);
  cairo_fill(cr);

  for (int i = 0; i < kFilmFrames; ++i) Fill(cr, FilmFrame(i), FilmFrameColour(i));
}

// Low byte first, as BMP requires, whatever the machine's byte order: 0x1234 is stored as 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
// Low half first, so 54 becomes 36 00 00 00 in hex.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 24-bit BMP of the surface's colours; transparent pixels become black.
bool WriteBmp(cairo_surface_t* surface, const std::string& path) {
  // Cairo may hold back drawing, so it must be flushed before the pixels are read directly.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  // BMP rows are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes: 15 + 3 = 18, and
  // clearing the low two bits gives 16.
  const int rowBytes = (w * 3 + 3) & ~3;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  // The pixels start after 54 bytes of headers: 14 for the file header and 40 for the info header.
  // The fields have no names in the file, so the order and width of these calls are the format.
  Put32(out, 54 + rowBytes * h);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, w);
  Put32(out, h);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, rowBytes * h);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // A positive height in the header means the bottom row is stored first.
  for (int y = h - 1; y >= 0; --y) {
    // The stride is in bytes and may be larger than w * 4, so it is applied before the cast to
    // 32-bit pixels.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t argb = row[x];  // premultiplied; opaque pixels are their colour
      // Cairo keeps blue in the lowest byte of the pixel value, so these shifts give the blue,
      // green, red order BMP wants. Alpha is dropped.
      out.push_back(argb & 0xFF);
      out.push_back((argb >> 8) & 0xFF);
      out.push_back((argb >> 16) & 0xFF);
    }
    for (int pad = w * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // Buffered data can still fail to reach the disk on closing, so that result counts too. fclose
  // stands first so that the file is closed even after a short write.
  return std::fclose(file) == 0 && ok;
}

std::string Attr(const char* name, int value) {
  return std::string(" ") + name + "=\"" + std::to_string(value) + "\"";
}
// The value goes in unescaped, so it must not contain quotes, ampersands or angle brackets. The
// leading space lets calls be chained straight after a tag name.
std::string Attr(const char* name, const char* value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}
// The first box gives the position in the window and the size; from the second only the corner in
// the picture is used.
std::string Place(const Box& where, const Box& picture) {
  return Attr("posx", where.x) + Attr("posy", where.y) + Attr("width", where.w) +
         Attr("height", where.h) + Attr("upx", picture.x) + Attr("upy", picture.y);
}
// Builds the attribute pair for one more state: "down" gives downx and downy. No size is written,
// so a state's picture should be as large as the one given to Place().
std::string Over(const char* prefix, const Box& picture) {
  return Attr((std::string(prefix) + "x").c_str(), picture.x) +
         Attr((std::string(prefix) + "y").c_str(), picture.y);
}

std::string SkinXml() {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x += "<skin skinname=\"KOVA Test\" targetversion=\"2\"" + Attr("screenwidth", kPictureWidth) +
       Attr("screenheight", kPictureHeight) + ">\n";
  // The window is as large as the picture and starts at its corner 0,0, so the background shows
  // the picture one to one.
  x += "  <window action=\"main\"" + Attr("width", kPictureWidth) +
       Attr("height", kPictureHeight) + Attr("upx", 0) + Attr("upy", 0) + ">\n";

  std::string tab = "    <tab action=\"big_tab\"" + Attr("posx", kPageRect.x) +
                    Attr("posy", kPageRect.y) + Attr("width", kPageRect.w) +
                    Attr("height", kPageRect.h) + Attr("panels", kPages) +
                    Attr("transparent", "yes");
  // Page i takes its background one grid cell further right than the page before, so page 2 starts
  // at kPageUpX + 2 * kGridCell. The differing cell colours tell which page is showing.
  for (int i = 0; i < kPages; ++i) {
    tab += Attr(("up" + std::to_string(i) + "x").c_str(), kPageUpX + i * kGridCell);
    tab += Attr(("up" + std::to_string(i) + "y").c_str(), kPageUpY);
  }
  x += tab + "/>\n";

  // Buttons: a push button on deck A, a switch with a caption on deck B.
  x += "    <button action=\"deck_play_pause\" deck=\"0\"" +
       Place(Box{400, 20, kButtonUp.w, kButtonUp.h}, kButtonUp) + Over("over", kButtonOver) +
       Over("down", kButtonDown) + Over("sel", kButtonSel) + Over("oversel", kButtonOverSel) +
       Over("downsel", kButtonDownSel) + "/>\n";
  x += "    <button action=\"deck_play_pause\" deck=\"1\"" +
       Place(Box{500, 20, kButtonUp.w, kButtonUp.h}, kButtonUp) + Over("over", kButtonOver) +
       Over("down", kButtonDown) + Over("sel", kButtonSel) + Over("oversel", kButtonOverSel) +
       Over("downsel", kButtonDownSel) + Attr("isswitch", "yes") + Attr("showlabel", "yes") +
       Attr("fontcolor", "#FFFFFF") + Attr("fontcolorpressed", "#000000") +
       Attr("fontcolorswitched", "#0000FF") + Attr("fontname", "small") + Attr("fontsize", 3) +
       Attr("fontalign", "center") + "/>\n";

  x += "    <slider action=\"deck_volume\" deck=\"0\"" +
       Place(Box{400, 270, kFaderTrack.w, kFaderTrack.h}, kFaderTrack) +
       Over("over", kFaderTrackOver) + Attr("cursorwidth", kFaderCursor.w) +
       Attr("cursorheight", kFaderCursor.h) + Over("cursorup", kFaderCursor) +
       Over("cursorover", kFaderCursorOver) + "/>\n";
  x += "    <slider action=\"crossfader\"" +
       Place(Box{450, 270, kHFaderTrack.w, kHFaderTrack.h}, kHFaderTrack) +
       Over("over", kHFaderTrackOver) + Attr("cursorwidth", kHFaderCursor.w) +
       Attr("cursorheight", kHFaderCursor.h) + Over("cursorup", kHFaderCursor) +
       Over("cursorover", kHFaderCursorOver) + "/>\n";
  // A film strip knob: the corner is that of the first frame, and the count is the same
  // kFilmFrames that DrawPicture() loops over.
  x += "    <slider action=\"deck_eq_low\" deck=\"0\"" + Attr("size", kFilmFrameSize) +
       Attr("posx", 450) + Attr("posy", 320) + Attr("upx", kFilmStart.x) +
       Attr("upy", kFilmStart.y) + Attr("positions", kFilmFrames) + Attr("rotation", 270) +
       Attr("spacebetweenpositions", 0) + "/>\n";
  // This knob has only a plain background in the picture; its pointer is described by the radius,
  // cursor and line attributes.
  x += "    <slider action=\"deck_gain\" deck=\"0\"" + Attr("size", kKnobBack.w) +
       Attr("posx", 510) + Attr("posy", 320) + Attr("upx", kKnobBack.x) +
       Attr("upy", kKnobBack.y) + Attr("radius", 18) + Attr("cursorsize", 4) +
       Attr("cursorcolor", "#FFFFFF") + Attr("focusedcursorcolor", "#FFFF00") +
       Attr("useline", "yes") + Attr("linewidth", 2) + "/>\n";

  x += "    <textarea action=\"deck_songname\" deck=\"0\"" +
       Place(Box{650, 540, kTextBack.w, kTextBack.h}, kTextBack) + Attr("transparent", "yes") +
       Attr("fontcolor", "#FFFFFF") + Attr("fontname", "small") + Attr("fontsize", 3) +
       Attr("fontalign", "left") + "/>\n";
  x += "    <vumeter action=\"vm_deck\" deck=\"0\"" +
       Place(Box{950, 270, kMeterOff.w, kMeterOff.h}, kMeterOff) + Over("activeup", kMeterLit) +
       Attr("transparent", "yes") + "/>\n";
  x += "    <vumeter action=\"vm_masterl\"" +
       Place(Box{800, 440, kHMeterOff.w, kHMeterOff.h}, kHMeterOff) +
       Over("activeup", kHMeterLit) + Attr("transparent", "yes") + "/>\n";
  x += "    <dropdownlist action=\"dropdown_time\"" +
       Place(Box{650, 470, kDropDownBack.w, kDropDownBack.h}, kDropDownBack) +
       Attr("transparent", "yes") + Attr("fontcolor", "#FFFFFF") + Attr("fontsize", 3) + "/>\n";
  x += "    <editarea action=\"et_search\"" +
       Place(Box{650, 500, kEditBack.w, kEditBack.h}, kEditBack) + Attr("transparent", "yes") +
       Attr("fontcolor", "#FFFFFF") + Attr("fontsize", 3) + "/>\n";
  x += "    <dropzone action=\"dz_deck\" deck=\"0\"" +
       Place(Box{880, 520, kDropZone.w, kDropZone.h}, kDropZone) + "/>\n";
  x += "  </window>\n</skin>\n";
  return x;
}

}  // namespace

// Returns 0 when all three files were written, 1 when any of them failed and 2 for wrong
// arguments.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  // The three files share this path and differ in extension. The folder must already exist, as
  // nothing here creates it.
  const std::string base = std::string(argv[1]) + "/" + kBaseName;
  // The format needs alpha for the wheel's transparent square, and WriteBmp() reads the pixels as
  // 32-bit values.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPictureWidth, kPictureHeight);
  cairo_t* cr = cairo_create(surface);
  DrawPicture(cr);
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, (base + ".png").c_str()) == CAIRO_STATUS_SUCCESS;
  // The call stands before "&& ok" so the BMP is still attempted after a PNG failure; the XML
  // steps below keep the same order.
  ok = WriteBmp(surface, base + ".bmp") && ok;
  cairo_surface_destroy(surface);

  FILE* xml = std::fopen((base + ".xml").c_str(), "w");
  if (xml) {
    const std::string text = SkinXml();
    ok = std::fwrite(text.data(), 1, text.size(), xml) == text.size() && ok;
    ok = std::fclose(xml) == 0 && ok;
  } else {
    ok = false;
  }
  if (!ok) std::fprintf(stderr, "make_test_skin: could not write %s.*\n", base.c_str());
  return ok ? 0 : 1;
}

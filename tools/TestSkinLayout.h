#ifndef KOVA_TOOLS_TESTSKINLAYOUT_H
#define KOVA_TOOLS_TESTSKINLAYOUT_H

// Where the test skin's generator draws each picture and in which flat colour: one table
// for the generator (which draws the picture and writes the skin XML from it) and for the
// tests (which compare captured colours with it). Every rectangle has a colour of its own,
// so a probe tells which rectangle a control shows.

#include <cstdint>

namespace kova::testskin {

constexpr int kPictureWidth = 1000;
constexpr int kPictureHeight = 700;
// The skin file's base name inside the output folder: kova_test.xml, .png and .bmp.
constexpr const char* kBaseName = "kova_test";

struct Rgb {
  uint8_t r, g, b;
};

struct Box {
  int x, y, w, h;
};

// The background grid: 50 x 50 cells over (0, 0) to (600, 500), each a flat colour with
// blue 0x40 that no other picture uses.
constexpr int kGridCell = 50;
constexpr Box kGrid{0, 0, 600, 500};
constexpr uint8_t kGridBlue = 0x40;
constexpr Rgb GridColour(int x, int y) {
  return Rgb{static_cast<uint8_t>(8 + 16 * (x / kGridCell)),
             static_cast<uint8_t>(8 + 16 * (y / kGridCell)), kGridBlue};
}
// The colour of the rest of the picture where nothing is drawn.
constexpr Rgb kFiller{0x18, 0x18, 0x18};

// Button states, 80 x 30 each.
constexpr Box kButtonUp{610, 10, 80, 30};
constexpr Box kButtonOver{610, 50, 80, 30};
constexpr Box kButtonDown{610, 90, 80, 30};
constexpr Box kButtonSel{610, 130, 80, 30};
constexpr Box kButtonOverSel{610, 170, 80, 30};
constexpr Box kButtonDownSel{610, 210, 80, 30};
constexpr Rgb kButtonUpColour{0xE0, 0x20, 0x20};
constexpr Rgb kButtonOverColour{0xE0, 0x80, 0x20};
constexpr Rgb kButtonDownColour{0x80, 0x10, 0x10};
constexpr Rgb kButtonSelColour{0x20, 0xE0, 0x20};
constexpr Rgb kButtonOverSelColour{0x80, 0xE0, 0x80};
constexpr Rgb kButtonDownSelColour{0x10, 0x80, 0x10};

// Vertical fader: track (normal and over) 30 x 150, cursor (normal and over) 30 x 20.
constexpr Box kFaderTrack{700, 10, 30, 150};
constexpr Box kFaderTrackOver{740, 10, 30, 150};
constexpr Box kFaderCursor{780, 10, 30, 20};
constexpr Box kFaderCursorOver{780, 40, 30, 20};
constexpr Rgb kFaderTrackColour{0x50, 0x50, 0xA0};
constexpr Rgb kFaderTrackOverColour{0x70, 0x70, 0xC0};
constexpr Rgb kFaderCursorColour{0xF0, 0xF0, 0x00};
constexpr Rgb kFaderCursorOverColour{0xF0, 0xA0, 0x00};

// Horizontal fader: track 150 x 30, cursor 20 x 30.
constexpr Box kHFaderTrack{700, 170, 150, 30};
constexpr Box kHFaderTrackOver{700, 205, 150, 30};
constexpr Box kHFaderCursor{860, 170, 20, 30};
constexpr Box kHFaderCursorOver{890, 170, 20, 30};
constexpr Rgb kHFaderTrackColour{0x50, 0xA0, 0x50};
constexpr Rgb kHFaderTrackOverColour{0x70, 0xC0, 0x70};
constexpr Rgb kHFaderCursorColour{0xF0, 0xF0, 0x80};
constexpr Rgb kHFaderCursorOverColour{0xF0, 0xA0, 0x80};

// Vertical level meter, 20 x 150: dark and lit. The lit picture is green over its lower
// three quarters and red over its top quarter.
constexpr Box kMeterOff{820, 10, 20, 150};
constexpr Box kMeterLit{850, 10, 20, 150};
constexpr Rgb kMeterOffColour{0x20, 0x30, 0x20};
constexpr Rgb kMeterLitLowColour{0x00, 0xF0, 0x60};
constexpr Rgb kMeterLitHighColour{0xF0, 0x00, 0x60};
// Horizontal level meter, 150 x 20: lit from the left, red over the right quarter.
constexpr Box kHMeterOff{0, 510, 150, 20};
constexpr Box kHMeterLit{0, 535, 150, 20};

// The jog wheel: a grey disc on a transparent square, with a white marker from the centre
// straight up.
constexpr Box kWheel{880, 10, 110, 110};
constexpr Rgb kWheelDiscColour{0x90, 0x90, 0x90};
constexpr Rgb kWheelMarkerColour{0xFF, 0xFF, 0xFF};

// Four beat lamps, 20 x 20 each, 5 pixels apart: dark, then lit.
constexpr int kLampCount = 4;
constexpr Box kLampsOff{610, 260, 20, 20};
constexpr Box kLampsOn{720, 260, 20, 20};
constexpr int kLampStep = 25;
constexpr Rgb LampOffColour(int i) { return Rgb{0x30, 0x30, static_cast<uint8_t>(0x10 + i)}; }
constexpr Rgb LampOnColour(int i) { return Rgb{0xFF, 0xF0, static_cast<uint8_t>(0x10 + i)}; }

// Backgrounds of the text-like controls.
constexpr Box kTextBack{610, 300, 200, 24};
constexpr Box kDropDownBack{610, 330, 150, 24};
constexpr Box kEditBack{610, 360, 200, 24};
constexpr Rgb kTextBackColour{0x10, 0x10, 0x30};
constexpr Rgb kDropDownBackColour{0x30, 0x10, 0x10};
constexpr Rgb kEditBackColour{0x10, 0x30, 0x10};

// Drop zone and image states, 60 x 60.
constexpr Box kDropZone{610, 390, 60, 60};
constexpr Box kImageUp{680, 390, 60, 60};
constexpr Box kImageOver{750, 390, 60, 60};
constexpr Box kImageDown{820, 390, 60, 60};
constexpr Rgb kDropZoneColour{0x60, 0x20, 0x60};
constexpr Rgb kImageUpColour{0x20, 0x60, 0x60};
constexpr Rgb kImageOverColour{0x30, 0x90, 0x90};
constexpr Rgb kImageDownColour{0x10, 0x40, 0x40};

// The background of a drawn knob, 50 x 50.
constexpr Box kKnobBack{610, 460, 50, 50};
constexpr Rgb kKnobBackColour{0x40, 0x40, 0x48};

// A picture and its mask, 40 x 40: a magenta disc on black, and the mask black where the
// disc is and white elsewhere.
constexpr Box kMaskedPicture{700, 460, 40, 40};
constexpr Box kMask{750, 460, 40, 40};
constexpr Rgb kMaskedDiscColour{0xFF, 0x00, 0xFF};

// The knob film strip: 64 frames of 40 x 40 with no space between them, from (0, 560)
// across the picture's whole width and on in the next rows (25 frames a row).
constexpr int kFilmFrames = 64;
constexpr int kFilmFrameSize = 40;
constexpr Box kFilmStart{0, 560, kFilmFrameSize, kFilmFrameSize};
constexpr int kFilmFramesPerRow = kPictureWidth / kFilmFrameSize;
constexpr Box FilmFrame(int i) {
  return Box{(i % kFilmFramesPerRow) * kFilmFrameSize,
             kFilmStart.y + (i / kFilmFramesPerRow) * kFilmFrameSize, kFilmFrameSize,
             kFilmFrameSize};
}
constexpr Rgb FilmFrameColour(int i) { return Rgb{static_cast<uint8_t>(4 * i), 0xC0, 0x30}; }

// The pictures of the main page group's seven pages: page i shows the grid from
// (kPageUpX + i x kGridCell, kPageUpY).
constexpr int kPages = 7;
constexpr Box kPageRect{50, 50, 300, 200};
constexpr int kPageUpX = 0;
constexpr int kPageUpY = 250;

}  // namespace kova::testskin

#endif  // KOVA_TOOLS_TESTSKINLAYOUT_H

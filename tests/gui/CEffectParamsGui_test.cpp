// The parameter panels of hosted effects: the controls a panel builds into the control
// table, the parameter texts, the layout in rows and columns, the handlers of its sliders
// and header buttons (the remove button removes later, never inside its own event), the
// automation hook, and the editor button kept in step with the plug-in's editor window.
#include "gui/CEffectParamsGui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/CEffectEditorDialog.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/RecordingEffectPanels.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "platform/VstAbi.h"

using kova::test::ScopedPluginTable;
using kova::test::TempDir;
using kova::test::TestFxLibrary;
using kova::test::TestFxPath;

namespace {

// An effect with as many parameters as asked: parameter i is named "p<i>", shows its value
// and has the unit "u"; it records what the panel sets.
class ParamsEffect : public CEffect {
 public:
  ParamsEffect(int params, int editor, const char* name = "Test Effect")
      : CEffect(nullptr, nullptr), params(params), editor(editor), effectName(name) {
    values.assign(params > 0 ? params : 0, 250);
  }
  void process(float[][2], int, float) override {}
  void geteffectname(char* buffer) override {
    std::snprintf(buffer, kEffectTextSize, "%s", effectName.c_str());
  }
  int haseditor() override { return editor; }
  int geteditorvisible() override { return editorVisible; }
  void edit() override {
    ++edits;
    editorVisible = !editorVisible;
  }
  int getparams() override { return params; }
  int getparamdetails(int n, char* name, char* value, char* unit) override {
    if (n < 0 || n >= params) return 0;
    std::snprintf(name, kEffectTextSize, "p%d", n);
    std::snprintf(value, kEffectTextSize, "%d", values[n]);
    std::snprintf(unit, kEffectTextSize, "u");
    return 1;
  }
  int getparam(int n) override { return n >= 0 && n < params ? values[n] : 0; }
  void setparam(int n, int value) override {
    set.push_back({n, value});
    if (n >= 0 && n < params) values[n] = value;
  }

  int params;
  int editor;
  std::string effectName;
  int editorVisible = 1;
  int edits = 0;
  std::vector<int> values;
  std::vector<std::pair<int, int>> set;
};

// Name, value and unit as given.
class TextsEffect : public CEffect {
 public:
  TextsEffect(std::string name, std::string value, std::string unit)
      : CEffect(nullptr, nullptr),
        name_(std::move(name)),
        value_(std::move(value)),
        unit_(std::move(unit)) {}
  void process(float[][2], int, float) override {}
  int getparams() override { return 1; }
  int getparamdetails(int, char* name, char* value, char* unit) override {
    std::snprintf(name, kEffectTextSize, "%s", name_.c_str());
    std::snprintf(value, kEffectTextSize, "%s", value_.c_str());
    std::snprintf(unit, kEffectTextSize, "%s", unit_.c_str());
    return 1;
  }

 private:
  std::string name_, value_, unit_;
};

// The templates the application falls back to when a skin brings none.
void SetDefaultTemplates() {
  CQZParameterList button;
  for (auto [k, v] :
       std::vector<std::pair<const char*, const char*>>{{"action", "button_template"},
                                                        {"graphics_mode", "1"},
                                                        {"width", "100"},
                                                        {"height", "10"},
                                                        {"posx", "0"},
                                                        {"posy", "0"},
                                                        {"isswitch", "yes"},
                                                        {"showlabel", "yes"},
                                                        {"fontcolor", "#AAAAAA"},
                                                        {"fontcolorpressed", "#FFFFFF"},
                                                        {"fontcolorswitched", "#FFFFFF"},
                                                        {"fontsize", "3"},
                                                        {"fontalign", "center"},
                                                        {"backcolor", "#333333"},
                                                        {"backcolorover", "#606060"},
                                                        {"backcolordown", "#333333"},
                                                        {"backcolorsel", "#FF583F"},
                                                        {"backcoloroversel", "#FF381F"},
                                                        {"backcolordownsel", "#FF583F"}}) {
    button.Add(k, v);
  }
  CQZParameterList slider;
  for (auto [k, v] :
       std::vector<std::pair<const char*, const char*>>{{"action", "slider_template"},
                                                        {"graphics_mode", "1"},
                                                        {"width", "100"},
                                                        {"height", "10"},
                                                        {"posx", "0"},
                                                        {"posy", "0"},
                                                        {"cursorwidth", "10"},
                                                        {"cursorheight", "10"},
                                                        {"backcolor", "#333333"},
                                                        {"backcolorover", "#444444"},
                                                        {"slidercolor", "#AAAAAA"},
                                                        {"slidercolorover", "#FF583F"}}) {
    slider.Add(k, v);
  }
  CQZParameterList text;
  for (auto [k, v] :
       std::vector<std::pair<const char*, const char*>>{{"action", "textarea_template"},
                                                        {"graphics_mode", "1"},
                                                        {"width", "100"},
                                                        {"height", "10"},
                                                        {"posx", "0"},
                                                        {"posy", "0"},
                                                        {"fontcolor", "#888888"},
                                                        {"fontname", "small"},
                                                        {"fontsize", "3"},
                                                        {"fontstyle", "normal"},
                                                        {"fontalign", "center"},
                                                        {"backcolor", "#111111"},
                                                        {"transparent", "no"},
                                                        {"bordervisible", "no"}}) {
    text.Add(k, v);
  }
  EffectSetTemplateButton(&button);
  EffectSetTemplateSlider(&slider);
  EffectSetTemplateTextArea(&text);
}

template <typename T>
T* At(int index) {
  if (index <= 0 || index >= kQZMaxControls) return nullptr;
  return dynamic_cast<T*>(QZBaseWindow::Controls[index]);
}

int CountPanelControls() {
  int n = 0;
  for (int i = CEffectParamsGui::kFirstRuntimeControl; i <= CEffectParamsGui::kLastRuntimeControl;
       ++i) {
    if (QZBaseWindow::Controls[i]) ++n;
  }
  return n;
}

wxPoint PositionOf(int index) {
  return QZBaseWindow::Controls[index]->GetPosition();
}

void PumpEvents() {
  for (int i = 0; i < 3; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
  }
}

// Press and release with the left button, as the mouse gives them.
void Click(QZCustomControl* control) {
  control->EmulateAction(kQZInputPress, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', -1);
  control->EmulateAction(kQZInputRelease, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', -1);
}

// A channel page in a frame of its own, the panel hooks installed and the default templates.
class EffectPanels : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    frame_ = new wxFrame(nullptr, wxID_ANY, "panels", wxPoint(0, 0), wxSize(1200, 400));
    // Room for 8 parameter rows: (176 - 15 - 10 - 31) / 14.
    page_ = new wxPanel(frame_, wxID_ANY, wxPoint(0, 0), wxSize(1200, 176));
    SetDefaultTemplates();
    InstallEffectParamsGui();
    kova::test::InstallInterfaceEffectPanels();
    ASSERT_EQ(CountPanelControls(), 0);
  }
  void TearDown() override {
    kova::test::InstallPanellessEffectHooks();
    if (frame_) frame_->Destroy();
    PumpEvents();
  }

  wxFrame* frame_ = nullptr;
  wxPanel* page_ = nullptr;
};

}  // namespace

TEST_F(EffectPanels, BuildsItsControlsIntoTheTableHiddenUntilArranged) {
  ParamsEffect effect(3, 1);
  effect.setdrywetmix(0.5f);
  auto gui = std::make_unique<CEffectParamsGui>(&effect, page_);

  // Dry/wet slider, four header buttons, the title, three sliders with labels.
  EXPECT_EQ(CountPanelControls(), 1 + 4 + 1 + 3 * 2);
  CQZSlider* dryWet = At<CQZSlider>(gui->GetSliderId(127));
  ASSERT_NE(dryWet, nullptr);
  EXPECT_EQ(dryWet->GetMin(), 0);
  EXPECT_EQ(dryWet->GetMax(), 1000);
  EXPECT_EQ(dryWet->GetPos(), 500);
  EXPECT_EQ(dryWet->GetWidth(), 53);
  EXPECT_EQ(dryWet->GetHeight(), 14);
  EXPECT_EQ(dryWet->ownerValues[1], -1);
  EXPECT_EQ(dryWet->GetTotalShortcutsKB(), 2);
  EXPECT_EQ(dryWet->GetTotalShortcutsMIDI(), 1);

  EXPECT_EQ(gui->GetHeaderId(0), 0);
  const std::vector<std::string> captions = {"", "E", "<", ">", "X"};
  for (int kind = 1; kind <= 4; ++kind) {
    CQZButton* button = At<CQZButton>(gui->GetHeaderId(kind));
    ASSERT_NE(button, nullptr) << kind;
    EXPECT_EQ(button->GetLabel().ToStdString(), captions[kind]);
    EXPECT_EQ(button->ownerValues[1], kind);
    EXPECT_EQ(button->GetSwitchMode(), kind == 1 ? 1 : 0) << kind;
    EXPECT_EQ(button->GetWidth(), 31);
    EXPECT_EQ(button->GetHeight(), 16);
    EXPECT_EQ(button->GetTotalShortcutsKB(), 1);
    EXPECT_EQ(button->GetTotalShortcutsMIDI(), 1);
    // The editor button is pressed down with its handler; the others act on release.
    EXPECT_EQ(button->OnLeftClick != nullptr, kind == 1) << kind;
    EXPECT_EQ(button->OnLeftUnClick != nullptr, kind != 1) << kind;
  }
  EXPECT_EQ(At<CQZButton>(gui->GetHeaderId(1))->GetSwitched(), 1);
  EXPECT_EQ(effect.editorButton, gui->GetHeaderId(1));
  for (int i = 5; i < CEffectParamsGui::kIds; ++i) EXPECT_EQ(gui->GetHeaderId(i), 0);

  CQZStaticText* title = At<CQZStaticText>(gui->GetLabelId(127));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetCaption().ToStdString(), "TEST EFFECT");
  EXPECT_EQ(title->GetWidth(), 4 * 31 + 2 * 5 + 53);

  for (int i = 0; i < 3; ++i) {
    CQZSlider* slider = At<CQZSlider>(gui->GetSliderId(i));
    CQZStaticText* label = At<CQZStaticText>(gui->GetLabelId(i));
    ASSERT_TRUE(slider && label) << i;
    EXPECT_EQ(slider->GetPos(), 250);
    EXPECT_EQ(slider->GetWidth(), 62);
    EXPECT_EQ(slider->GetHeight(), 8);
    EXPECT_EQ(slider->ownerValues[0], gui->GetLabelId(i));
    EXPECT_EQ(slider->ownerValues[1], i);
    EXPECT_EQ(label->GetCaption().ToStdString(), "P" + std::to_string(i) + " 250 U");
    EXPECT_EQ(label->GetWidth(), 124);
    EXPECT_EQ(label->GetHeight(), 10);
  }
  EXPECT_EQ(gui->GetSliderId(3), 0);

  // Every control: tag = its table index, owned by this panel, kept off the skin loader's
  // re-parenting, and hidden.
  for (int i = CEffectParamsGui::kFirstRuntimeControl; i <= CEffectParamsGui::kLastRuntimeControl;
       ++i) {
    QZCustomControl* c = QZBaseWindow::Controls[i];
    if (!c) continue;
    EXPECT_EQ(c->GetTag(), i);
    EXPECT_EQ(c->GetActionId(), i);
    EXPECT_EQ(c->mayBeReparented, 0);
    EXPECT_EQ(CEffectParamsGui::OfControl(i), gui.get());
    EXPECT_FALSE(c->IsShown()) << i;
  }
  EXPECT_EQ(effect.automateCallback, &effect_callback_parameter_automate);

  gui.reset();
  EXPECT_EQ(CountPanelControls(), 0);
  EXPECT_EQ(effect.automateCallback, nullptr);
  EXPECT_EQ(effect.editorButton, 0);
}

TEST_F(EffectPanels, AnEffectWithoutEditorHasNoEditorButtonAndANarrowerHeader) {
  struct Case {
    int editor;
    int buttons;
    int width;
  };
  for (const Case& c : {Case{1, 4, 53 + 5 + 31 + 5 + 3 * 31}, Case{0, 3, 53 + 5 + 5 + 3 * 31}}) {
    ParamsEffect effect(0, c.editor);
    CEffectParamsGui gui(&effect, page_);
    EXPECT_EQ(gui.GetHeaderId(1) != 0, c.editor == 1);
    EXPECT_EQ(effect.editorButton, gui.GetHeaderId(1));
    EXPECT_EQ(CountPanelControls(), 1 + c.buttons + 1);
    EXPECT_EQ(At<CQZStaticText>(gui.GetLabelId(127))->GetWidth(), c.width);
    EXPECT_EQ(gui.ArrangeOrMoveControlsGroupTo(10, 10, 161), c.width) << c.editor;
    // The header row: dry/wet slider, then the buttons; a gap before "<".
    EXPECT_EQ(PositionOf(gui.GetSliderId(127)), wxPoint(10, 11));
    int x = 10 + 53 + 5;
    if (c.editor) {
      EXPECT_EQ(PositionOf(gui.GetHeaderId(1)), wxPoint(x, 10));
      x += 31;
    }
    x += 5;
    for (int kind = 2; kind <= 4; ++kind, x += 31) {
      EXPECT_EQ(PositionOf(gui.GetHeaderId(kind)), wxPoint(x, 10)) << kind;
    }
    EXPECT_EQ(PositionOf(gui.GetLabelId(127)), wxPoint(10, 10 + 16));
  }
}

TEST(EffectParameterTexts, NameValueAndUnitInCapitals) {
  struct Case {
    const char* name;
    const char* value;
    const char* unit;
    const char* shown;
  };
  for (const Case& c :
       {Case{"Gain", "0.5", "dB", "GAIN 0.5 DB"}, Case{"Mode", "fast", "Mode", "MODE FAST"},
        Case{"", "7", "", " 7"}, Case{"Mix", "50", "", "MIX 50 "}}) {
    TextsEffect effect(c.name, c.value, c.unit);
    EXPECT_EQ(EffectParameterText(&effect, 0).ToStdString(), c.shown) << c.name;
  }
}

TEST_F(EffectPanels, ThirtyParametersInEightRowsMakeFourColumns) {
  ParamsEffect effect(30, 1);
  CEffectParamsGui gui(&effect, page_);
  const int x = 40;
  const int y = 10;
  // Header 16 + title 10, a line gap and one pixel: parameters start 31 below y.
  const int top = 16 + 10 + 4 + 1;
  const int row = 10 + 4;
  const int column = 124 + 62;
  for (int maxHeight : {y + top + 8 * row, y + top + 9 * row - 1}) {
    EXPECT_EQ(gui.ArrangeOrMoveControlsGroupTo(x, y, maxHeight), 4 * (column + 5)) << maxHeight;
    for (int i : {0, 7, 8, 15, 16, 29}) {
      const wxPoint slider(x + (column + 5) * (i / 8), y + top + row * (i % 8));
      EXPECT_EQ(PositionOf(gui.GetSliderId(i)), slider) << i;
      EXPECT_EQ(PositionOf(gui.GetLabelId(i)), wxPoint(slider.x + 62 + 1, slider.y - 1)) << i;
      EXPECT_TRUE(QZBaseWindow::Controls[gui.GetSliderId(i)]->IsShown());
      EXPECT_TRUE(QZBaseWindow::Controls[gui.GetLabelId(i)]->IsShown());
    }
  }
  // Less room than one row still gives one row per column: thirty columns.
  EXPECT_EQ(gui.ArrangeOrMoveControlsGroupTo(x, y, 0), 30 * (column + 5));
  EXPECT_EQ(PositionOf(gui.GetSliderId(29)), wxPoint(x + 29 * (column + 5), y + top));
}

TEST_F(EffectPanels, OnlyTheFirst127ParametersGetControls) {
  ParamsEffect effect(200, 0);
  CEffectParamsGui gui(&effect, page_);
  EXPECT_EQ(gui.GetShownParameters(), 127);
  EXPECT_NE(gui.GetSliderId(126), 0);
  EXPECT_EQ(At<CQZStaticText>(gui.GetLabelId(126))->GetCaption().ToStdString(), "P126 250 U");
  // Entry 127 stays the dry/wet slider and the title.
  EXPECT_EQ(At<CQZSlider>(gui.GetSliderId(127))->ownerValues[1], -1);
  EXPECT_EQ(At<CQZStaticText>(gui.GetLabelId(127))->GetCaption().ToStdString(), "TEST EFFECT");
  EXPECT_EQ(CountPanelControls(), 1 + 3 + 1 + 127 * 2);
  effect_callback_parameter_automate(&effect, 150, 10);
  EXPECT_TRUE(effect.set.empty());
}

TEST_F(EffectPanels, SlidersSetTheEffectAndTheAutomationHookOnlyShows) {
  ParamsEffect effect(3, 0);
  CEffectParamsGui gui(&effect, page_);
  CQZSlider* p1 = At<CQZSlider>(gui.GetSliderId(1));
  CQZStaticText* l1 = At<CQZStaticText>(gui.GetLabelId(1));

  // A user's change reaches the effect and the label.
  p1->SetPos(640, 1);
  ASSERT_EQ(effect.set.size(), 1u);
  EXPECT_EQ(effect.set[0], std::make_pair(1, 640));
  EXPECT_EQ(l1->GetCaption().ToStdString(), "P1 640 U");

  At<CQZSlider>(gui.GetSliderId(127))->SetPos(300, 1);
  EXPECT_FLOAT_EQ(effect.getdrywetmix(), 0.3f);

  // The plug-in changed a parameter itself: the panel shows it and sets nothing back.
  effect.values[2] = 812;
  effect.automateCallback(&effect, 2, 812);
  EXPECT_EQ(At<CQZSlider>(gui.GetSliderId(2))->GetPos(), 812);
  EXPECT_EQ(At<CQZStaticText>(gui.GetLabelId(2))->GetCaption().ToStdString(), "P2 812 U");
  EXPECT_EQ(effect.set.size(), 1u);
  // Indexes the panel does not show change nothing.
  for (int bad : {-1, 3, 127, 5000}) effect.automateCallback(&effect, bad, 100);
  for (int i = 0; i < 3; ++i) EXPECT_NE(At<CQZSlider>(gui.GetSliderId(i))->GetPos(), 100);
  EXPECT_EQ(effect.set.size(), 1u);
}

// ---- Through a mixer channel with the test plug-in -------------------------------------------

class ChannelPanels : public EffectPanels {
 protected:
  void SetUp() override {
    EffectPanels::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(gain_.ok());
    table_.AddVst(gain_.path(), "Gain");
    table_.AddVst(TestFxPath("passthrough"), "Through");
    channel_ = std::make_unique<CQZMixerChannel>(nullptr, page_, 1);
  }
  void TearDown() override {
    channel_.reset();
    EffectPanels::TearDown();
  }

  CEffect* Add(const char* name) {
    CEffect* effect = nullptr;
    const std::string file = std::string(name) == "Gain" ? gain_.path() : TestFxPath("passthrough");
    EXPECT_EQ(channel_->AddExternalEffect(kEffectTypeVST, -1, name, wxString::FromUTF8(file), -1, 1,
                                          1.0f, 0, 0, 0, &effect),
              1);
    return effect;
  }
  std::vector<CEffect*> Chain() {
    std::vector<CEffect*> chain;
    for (int i = 0; i < channel_->GetExternalEffects()->GetCount(); ++i) {
      void* ptr;
      int a, b;
      channel_->GetExternalEffects()->GetElement(i, ptr, a, b);
      chain.push_back(static_cast<CEffect*>(ptr));
    }
    return chain;
  }

  TestFxLibrary gain_{"gain"};
  ScopedPluginTable table_;
  std::unique_ptr<CQZMixerChannel> channel_;
};

TEST_F(ChannelPanels, EachHostedEffectGetsAPanelLaidOutInChainOrder) {
  CEffect* gain = Add("Gain");
  CEffect* through = Add("Through");
  ASSERT_TRUE(gain && through);
  ASSERT_NE(gain->paramsGui, nullptr);
  ASSERT_NE(through->paramsGui, nullptr);
  EXPECT_EQ(At<CQZStaticText>(gain->paramsGui->GetLabelId(127))->GetCaption().ToStdString(),
            "TESTFX GAIN");
  // The test plug-in's parameters: "Gain" in "x", "Mix" in "%", "Mode" whose unit is its name.
  EXPECT_EQ(At<CQZStaticText>(gain->paramsGui->GetLabelId(2))
                ->GetCaption()
                .ToStdString()
                .rfind("MODE ", 0),
            0u);

  // Panels side by side from (10, 10), 20 pixels apart; three parameters fit one column.
  const int width = 186 + 5;
  EXPECT_EQ(PositionOf(gain->paramsGui->GetSliderId(127)), wxPoint(10, 11));
  EXPECT_EQ(PositionOf(through->paramsGui->GetSliderId(127)), wxPoint(10 + width + 20, 11));

  // ">" moves the first towards the back, "<" the second towards the front.
  Click(QZBaseWindow::Controls[gain->paramsGui->GetHeaderId(3)]);
  EXPECT_EQ(Chain(), (std::vector<CEffect*>{through, gain}));
  EXPECT_EQ(PositionOf(through->paramsGui->GetSliderId(127)), wxPoint(10, 11));
  EXPECT_EQ(PositionOf(gain->paramsGui->GetSliderId(127)), wxPoint(10 + width + 20, 11));
  Click(QZBaseWindow::Controls[gain->paramsGui->GetHeaderId(2)]);
  EXPECT_EQ(Chain(), (std::vector<CEffect*>{gain, through}));
}

TEST_F(ChannelPanels, TheRemoveButtonRemovesOnceItsEventIsOver) {
  CEffect* gain = Add("Gain");
  CEffect* through = Add("Through");
  const int controlsBefore = CountPanelControls();
  const int removeId = gain->paramsGui->GetHeaderId(4);
  QZCustomControl* remove = QZBaseWindow::Controls[removeId];

  // Two presses before the main thread gets back to its events remove one effect.
  Click(remove);
  EXPECT_EQ(QZBaseWindow::Controls[removeId], remove);
  EXPECT_EQ(Chain().size(), 2u);
  Click(remove);
  PumpEvents();

  EXPECT_EQ(Chain(), (std::vector<CEffect*>{through}));
  EXPECT_EQ(QZBaseWindow::Controls[removeId], nullptr);
  EXPECT_EQ(CountPanelControls(), controlsBefore - (1 + 3 + 1 + 3 * 2));
  // The remaining panel moved to the front.
  EXPECT_EQ(PositionOf(through->paramsGui->GetSliderId(127)), wxPoint(10, 11));
}

// A chain file's entries that wait stand in the rack where they stand in the file: a plug-in
// not listed between two that load, and one listed that does not load (no panel of its own).
// Each shows its name and that it waits, and the remove button takes it away once its event
// is over; the panels after it close up.
TEST_F(ChannelPanels, AnEntryThatWaitsStandsInItsPlaceWithItsNameAndItsRemoveButton) {
  ASSERT_EQ(LoadLanguage(wxString::FromUTF8(KOVA_SOURCE_DIR "/resources/languages/english.xml")),
            1);
  kova::test::ScriptedUiHooks hooks;
  TempDir dir;
  table_.AddVst(dir.write("Broken.so", "not a library"), "Broken");
  table_.AddVst(TestFxPath("in2_out1"), "Half Out");
  const std::string gone =
      "<effect type=\"110\" name=\"Gone EQ\" filename=\"/media/usb/GoneEQ.so\"/>";
  const std::string broken =
      "<effect type=\"110\" name=\"Broken\" filename=\"" + dir.file("Broken.so") + "\"/>";
  const std::string halfOut = "<effect type=\"110\" name=\"Half Out\" filename=\"" +
                              TestFxPath("in2_out1") + "\"/>";
  const std::string path = dir.write(
      "fx_decka.tfx",
      "<effects version=\"100\">\n<effect type=\"110\" name=\"Gain\" filename=\"" + gain_.path() +
          "\"/>\n" + gone + "\n" + broken + "\n<effect type=\"110\" name=\"Through\" filename=\"" +
          TestFxPath("passthrough") + "\"/>\n" + halfOut + "\n</effects>\n");
  ASSERT_EQ(channel_->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
  const std::vector<CEffect*> chain = Chain();
  ASSERT_EQ(chain.size(), 4u);  // gain, broken (dry), through, half out (dry)
  EXPECT_EQ(chain[1]->paramsGui, nullptr) << "what stands in for it has no panel of its own";
  EXPECT_EQ(chain[3]->paramsGui, nullptr);
  ASSERT_NE(chain[2]->paramsGui, nullptr);

  // Every waiting panel, found by its title, left to right.
  struct Waiting {
    CEffectParamsGui* gui;
    std::string title, word;
    wxPoint at;
  };
  auto waitingPanels = [] {
    std::vector<Waiting> found;
    for (int i = CEffectParamsGui::kFirstRuntimeControl; i <= CEffectParamsGui::kLastRuntimeControl;
         ++i) {
      CEffectParamsGui* gui = CEffectParamsGui::OfControl(i);
      if (!gui || gui->GetEffect() || gui->GetLabelId(127) != i) continue;
      found.push_back({gui, At<CQZStaticText>(i)->GetCaption().utf8_string(),
                       At<CQZStaticText>(gui->GetWaitingLabelId())->GetCaption().utf8_string(),
                       PositionOf(gui->GetWaitingLabelId())});
    }
    std::sort(found.begin(), found.end(),
              [](const Waiting& a, const Waiting& b) { return a.at.x < b.at.x; });
    return found;
  };
  std::vector<Waiting> waiting = waitingPanels();
  ASSERT_EQ(waiting.size(), 3u);
  EXPECT_EQ(waiting[0].title, "GONE EQ");
  EXPECT_EQ(waiting[0].word, "WAITING");
  EXPECT_EQ(waiting[1].title, "BROKEN");
  EXPECT_EQ(waiting[1].word, "WAITING");
  EXPECT_EQ(waiting[2].title, "HALF OUT");
  EXPECT_EQ(waiting[2].word, "NOT USED") << "refused for its channels: never taken";
  // Gain, Gone EQ, Broken, Through, Half Out side by side, 20 pixels apart; a waiting panel
  // is as wide as the header of an effect without an editor, its remove button at its end.
  const int gainWidth = 186 + 5;
  const int waitingWidth = 3 * 31 + 2 * 5 + 53;
  EXPECT_EQ(waiting[0].at, wxPoint(10 + gainWidth + 20, 10));
  EXPECT_EQ(waiting[1].at, wxPoint(waiting[0].at.x + waitingWidth + 20, 10));
  const int throughX = waiting[1].at.x + waitingWidth + 20;
  EXPECT_EQ(PositionOf(chain[2]->paramsGui->GetSliderId(127)), wxPoint(throughX, 11));
  EXPECT_EQ(waiting[2].at.x, throughX + gainWidth + 20);
  QZCustomControl* removeGone = QZBaseWindow::Controls[waiting[0].gui->GetHeaderId(4)];
  ASSERT_NE(removeGone, nullptr);
  EXPECT_EQ(removeGone->GetPosition(), wxPoint(waiting[0].at.x + waitingWidth - 31, 10));
  EXPECT_EQ(PositionOf(waiting[0].gui->GetLabelId(127)), wxPoint(waiting[0].at.x, 26));
  EXPECT_EQ(waiting[0].gui->GetHeaderId(1) + waiting[0].gui->GetHeaderId(2) +
                waiting[0].gui->GetHeaderId(3) + waiting[0].gui->GetSliderId(127),
            0)
      << "no editor, arrows or dry/wet";

  // Removed twice before the main thread gets back to its events: once.
  Click(removeGone);
  Click(removeGone);
  EXPECT_EQ(waitingPanels().size(), 3u) << "not inside its own event";
  PumpEvents();
  waiting = waitingPanels();
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].title, "BROKEN");
  EXPECT_EQ(waiting[0].at, wxPoint(10 + gainWidth + 20, 10)) << "the panels after it close up";
  // Broken goes with what stood in for it in the chain.
  Click(QZBaseWindow::Controls[waiting[0].gui->GetHeaderId(4)]);
  PumpEvents();
  EXPECT_EQ(Chain(), (std::vector<CEffect*>{chain[0], chain[2], chain[3]}));
  ASSERT_EQ(waitingPanels().size(), 1u);
  EXPECT_EQ(PositionOf(chain[2]->paramsGui->GetSliderId(127)), wxPoint(10 + gainWidth + 20, 11));

  const std::string saved = dir.file("saved.tfx");
  ASSERT_EQ(channel_->SaveEffectsAndParameters(wxString::FromUTF8(saved)), 1);
  std::ifstream in(saved, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("Gone EQ"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("Broken"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\n" + halfOut + "\n</effects>"), std::string::npos) << bytes;

  // The channel goes with the last waiting panel: its controls go too.
  channel_.reset();
  EXPECT_EQ(CountPanelControls(), 0);
}

TEST_F(ChannelPanels, ARemovalPendingWhenTheChannelGoesFindsNothing) {
  CEffect* gain = Add("Gain");
  Click(QZBaseWindow::Controls[gain->paramsGui->GetHeaderId(4)]);
  channel_.reset();
  EXPECT_EQ(CountPanelControls(), 0);
  PumpEvents();
  EXPECT_EQ(CountPanelControls(), 0);
}

TEST_F(ChannelPanels, APluginsOwnParameterChangeReachesThePanelAtIdle) {
  CEffect* gain = Add("Gain");
  CQZSlider* slider = At<CQZSlider>(gain->paramsGui->GetSliderId(1));
  // The plug-in reports from whatever thread it runs; the panel changes only at idle.
  gain_.CallHost(kova::platform::vst::audioMasterAutomate, 1, 0, nullptr, 0.4567f);
  gain_.CallHost(kova::platform::vst::audioMasterAutomate, 3, 0, nullptr, 0.9f);
  gain_.CallHost(kova::platform::vst::audioMasterAutomate, 500, 0, nullptr, 0.9f);
  EXPECT_NE(slider->GetPos(), 456);
  channel_->EffectsGuiIdleCall();
  EXPECT_EQ(slider->GetPos(), 456);
  for (int i : {0, 2}) EXPECT_NE(At<CQZSlider>(gain->paramsGui->GetSliderId(i))->GetPos(), 900);
}

TEST_F(ChannelPanels, ALoadedChainShowsItsValuesOnThePanels) {
  TempDir dir;
  const std::string path = dir.path() + "/fx_deckA.tfx";
  CEffect* gain = Add("Gain");
  gain->setparam(0, 123);
  gain->setparam(1, 877);
  ASSERT_EQ(channel_->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  channel_->RemoveExternalEffect(gain, -1);
  ASSERT_EQ(CountPanelControls(), 0);

  ASSERT_EQ(channel_->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
  ASSERT_EQ(Chain().size(), 1u);
  CEffectParamsGui* gui = Chain()[0]->paramsGui;
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(At<CQZSlider>(gui->GetSliderId(0))->GetPos(), 123);
  EXPECT_EQ(At<CQZSlider>(gui->GetSliderId(1))->GetPos(), 877);
  EXPECT_EQ(At<CQZStaticText>(gui->GetLabelId(1))->GetCaption(),
            EffectParameterText(Chain()[0], 1));
}

TEST_F(ChannelPanels, TheEditorButtonFollowsThePluginsEditorWindow) {
  table_.AddVst(TestFxPath("editor"), "Editor");
  CEffect* effect = nullptr;
  ASSERT_EQ(channel_->AddExternalEffect(kEffectTypeVST, -1, "Editor",
                                        wxString::FromUTF8(TestFxPath("editor")), -1, 1, 1.0f, 1, 0,
                                        0, &effect),
            1);
  auto* vst = static_cast<CVSTEffect*>(effect);
  ASSERT_EQ(vst->haseditor(), 1);
  ASSERT_EQ(vst->geteditorvisible(), 1);
  CQZButton* e = At<CQZButton>(effect->paramsGui->GetHeaderId(1));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetSwitched(), 1);

  // The button hides and shows the window and keeps its state in step.
  Click(e);
  EXPECT_EQ(vst->geteditorvisible(), 0);
  EXPECT_EQ(e->GetSwitched(), 0);
  Click(e);
  EXPECT_EQ(vst->geteditorvisible(), 1);
  EXPECT_EQ(e->GetSwitched(), 1);

  // The window's close box hides through the effect: the button follows.
  vst->GetEditorWindow()->OnCloseBox();
  EXPECT_EQ(vst->geteditorvisible(), 0);
  EXPECT_EQ(e->GetSwitched(), 0);
  // Arranging takes the window's state as it is.
  e->SetSwitched(1, 0);
  channel_->RearrangeEffectsGuis();
  EXPECT_EQ(e->GetSwitched(), 0);
}

TEST_F(ChannelPanels, ANewSliderTemplateLaysOutEveryChannelOnceTheMainWindowIsKnown) {
  // The main window's construction empties the control table, so it comes first, as at
  // start-up.
  kova::test::ShownSkinnedFrame main;
  InitializeMixerChannels();
  {
    CQZMixerChannel listed(nullptr, page_, 1);
    CEffect* effect = nullptr;
    ASSERT_EQ(listed.AddExternalEffect(kEffectTypeVST, -1, "Gain", wxString::FromUTF8(gain_.path()),
                                       -1, 1, 1.0f, 0, 0, 0, &effect),
              1);
    QZCustomControl* dryWet = QZBaseWindow::Controls[effect->paramsGui->GetSliderId(127)];
    CQZParameterList slider;
    slider.Add("graphics_mode", "1");

    // Before the main window is known the template is only kept.
    dryWet->Move(300, 120);
    EffectSetTemplateSlider(&slider);
    EXPECT_EQ(dryWet->GetPosition(), wxPoint(300, 120));

    EffectSetMainFrame(main.window());
    EXPECT_EQ(VSTmainframe, static_cast<wxWindow*>(main.window()));
    EffectSetTemplateSlider(&slider);
    EXPECT_EQ(dryWet->GetPosition(), wxPoint(10, 11));
    EffectSetMainFrame(nullptr);
  }
  DeinitializeMixerChannels();
}

// The keyboard goes only to a control the operator sees: every way of hiding, disabling, moving or
// freeing the control that holds it (or a parent of it) passes it on at once in the form's tab order,
// keys never change a control out of sight, and a click gives the keyboard to a control that takes keys.
// Tab and Backtab follow the same tab order, reaching a radio group once, at its checked button, and
// the arrow keys move the keyboard and the check within the group. An edit the keyboard reaches other
// than by a click has its text selected, to be typed over; back from a popup it keeps its caret.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Native.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestHooks.h"
#include "tests/support/KeyboardStand.h"
#include "tests/support/Pump.h"

namespace {

// A form whose controls stand in this tab order:
//   Panel { Edit1, Track1 }, Frame { Radio1, Radio2, Check }, Edit2, Child form { Track2 },
//   Lower panel { Combo, List, Button, Label, Image }.
// They are made in the reverse order, each given its place by its TabOrder: the toolkit's own order
// of the window's controls, the order in which they were made, runs the other way.
class KeyboardForm : public ::testing::Test {
 public:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBounds(10, 10, 420, 320);
    auto* lower = Place<TPanel>("Lower", 4, form, form, 0, 140, 420, 170);
    Place<TImage>("Image", 4, form, lower, 240, 64, 80, 40);
    Place<TLabel>("Label", 3, form, lower, 240, 34, 80, 20)->SetCaption("Label");
    Place<TButton>("Button", 2, form, lower, 140, 34, 80, 25);
    auto* list = Place<TListBox>("List", 1, form, lower, 4, 34, 120, 80);
    auto* combo = Place<TComboBox>("Combo", 0, form, lower, 4, 4, 120, 22);
    auto* child = Place<TForm>("Child", 3, form, form, 210, 40, 190, 60);
    child->SetBorderStyle(bsNone);
    auto* track2 = Place<TTrackBar>("Track2", 0, form, child, 4, 4, 150, 28);
    auto* edit2 = Place<TEdit>("Edit2", 2, form, form, 210, 4, 100, 21);
    auto* frame = Place<TFrame>("Frame", 1, form, form, 0, 66, 200, 70);
    Place<TCheckBox>("Check", 2, frame, frame, 4, 46, 120, 20);  // the frame owns these three
    Place<TRadioButton>("Radio2", 1, frame, frame, 4, 24, 120, 20);
    auto* radio1 = Place<TRadioButton>("Radio1", 0, frame, frame, 4, 2, 120, 20);
    auto* panel = Place<TPanel>("Panel", 0, form, form, 0, 0, 200, 64);
    auto* track1 = Place<TTrackBar>("Track1", 1, form, panel, 4, 30, 150, 28);
    auto* edit1 = Place<TEdit>("Edit1", 0, form, panel, 4, 4, 100, 21);

    edit1->SetText("eins");
    edit2->SetText("zwei");
    for (TTrackBar* t : {track1, track2}) {
      t->SetMax(100);
      t->SetPosition(40);
    }
    radio1->SetChecked(true);
    for (const char* item : {"a", "b", "c"}) {
      combo->Items()->Add(item);
      list->Items()->Add(item);
    }
    combo->SetItemIndex(0);
    list->SetItemIndex(0);
    child->Show();
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override { delete form; }

  // The control of that name ("": the form).
  TControl* operator[](const std::string& name) const { return name.empty() ? form : controls.at(name); }
  template <class T>
  T* As(const std::string& name) const {
    return dynamic_cast<T*>((*this)[name]);
  }
  // Forgets the controls a freed parent took with it.
  void Freed(TWinControl* parent) {
    for (auto it = controls.begin(); it != controls.end();)
      it = it->second == parent || parent->ContainsControl(it->second) ? controls.erase(it) : std::next(it);
    delete parent;
  }

  // What each control out of the operator's reach holds that a key could change.
  std::map<std::string, std::string> OutOfReach() const { return Values(true); }
  // What each control holds that a key could change.
  std::map<std::string, std::string> Values(bool onlyOutOfReach = false) const {
    std::map<std::string, std::string> values;
    for (const auto& [name, control] : controls) {
      auto* win = dynamic_cast<TWinControl*>(control);
      if (!win || (onlyOutOfReach && win->CanFocus())) continue;
      if (auto* t = dynamic_cast<TTrackBar*>(win))
        values[name] = std::to_string(t->Position());
      else if (auto* r = dynamic_cast<TRadioButton*>(win))
        values[name] = std::to_string(r->Checked());
      else if (auto* b = dynamic_cast<TCheckBox*>(win))
        values[name] = std::to_string(b->Checked());
      else if (auto* l = dynamic_cast<TListBox*>(win))
        values[name] = std::to_string(l->ItemIndex());
      else
        values[name] = win->Text();
    }
    return values;
  }

  // The name of the control holding the keyboard ("": the form).
  std::string KeyboardName() const {
    TControl* holder = VclTest::KeyboardHolder(form);
    if (holder == form) return "";
    return holder ? holder->Name() : "(none)";
  }

  TForm* form = nullptr;

 private:
  template <class T>
  T* Place(const std::string& name, int tabOrder, TComponent* owner, TWinControl* parent, int left, int top,
           int width, int height) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    if constexpr (std::is_base_of_v<TWinControl, T>) c->SetTabOrder(tabOrder);
    c->SetBounds(left, top, width, height);
    controls[name] = c;
    return c;
  }
  std::map<std::string, TControl*> controls;
};

using testkeyboard::OnAShownControlOrTheForm;

// ---- Taking the keyboard's control away ----
struct TakeAwayCase {
  const char* name;
  const char* holder;  // clicked first: it holds the keyboard
  std::function<void(KeyboardForm&)> takeAway;
  const char* next;           // where the keyboard is then ("": the form itself)
  bool byTheToolkit = false;  // the toolkit took it away behind the library: the first key moves it on
};

void PrintTo(const TakeAwayCase& c, std::ostream* os) { *os << c.name; }

void Hide(KeyboardForm& f, std::initializer_list<const char*> names) {
  for (const char* name : names) f[name]->Hide();
}

const TakeAwayCase TakeAwayCases[] = {
    {"TheControlHidden", "Track1", [](KeyboardForm& f) { Hide(f, {"Track1"}); }, "Radio1"},
    {"ItsPanelHidden", "Track1", [](KeyboardForm& f) { Hide(f, {"Panel"}); }, "Radio1"},
    {"ItsFrameHidden", "Radio2", [](KeyboardForm& f) { f["Frame"]->SetVisible(false); }, "Edit2"},
    {"ItsFormInsideTheWindowClosed", "Track2", [](KeyboardForm& f) { f.As<TForm>("Child")->Close(); },
     "Combo"},
    {"TheEditDisabled", "Edit2", [](KeyboardForm& f) { f["Edit2"]->SetEnabled(false); }, "Track2"},
    {"ItsPanelDisabled", "Edit1", [](KeyboardForm& f) { f["Panel"]->SetEnabled(false); }, "Radio1"},
    {"ItsFrameFreed", "Radio2", [](KeyboardForm& f) { f.Freed(f.As<TFrame>("Frame")); }, "Edit2"},
    {"TheControlTakenOutOfTheForm", "Edit1", [](KeyboardForm& f) { f["Edit1"]->SetParent(nullptr); },
     "Track1"},
    {"TheControlMovedIntoAHiddenPanel", "Edit2",
     [](KeyboardForm& f) {
       Hide(f, {"Panel"});
       f["Edit2"]->SetParent(f.As<TPanel>("Panel"));
     },
     "Track2"},
    {"TheLastOneWrapsRoundToTheFirst", "Button", [](KeyboardForm& f) { Hide(f, {"Lower"}); }, "Edit1"},
    {"NothingElseTakesKeys", "Edit2",
     [](KeyboardForm& f) {
       Hide(f, {"Panel", "Frame", "Child", "Lower", "Edit2"});
     },
     ""},
    {"HiddenByTheToolkit", "Track1",
     [](KeyboardForm& f) {
       Hide(f, {"Frame", "Edit2", "Child", "Lower", "Edit1"});
       NativeWidget(f["Panel"])->hide();
     },
     "", true},
    {"ItsPanelDisabledByTheToolkit", "Track1",
     [](KeyboardForm& f) { NativeWidget(f["Panel"])->setEnabled(false); }, "", true},
};

class TakeAway : public KeyboardForm, public ::testing::WithParamInterface<TakeAwayCase> {};

TEST_P(TakeAway, PassesTheKeyboardOnAndKeysChangeNothingOutOfSight) {
  const TakeAwayCase& c = GetParam();
  ASSERT_TRUE(VclTest::Click((*this)[c.holder]));
  ASSERT_EQ(KeyboardName(), c.holder) << "a click gives the keyboard";

  c.takeAway(*this);
  if (!c.byTheToolkit) {
    EXPECT_EQ(KeyboardName(), c.next) << "the keyboard moves on at once";
    EXPECT_TRUE(OnAShownControlOrTheForm(form));
  }

  const std::map<std::string, std::string> before = OutOfReach();
  for (uint16_t key :
       std::initializer_list<uint16_t>{VK_DOWN, VK_END, VK_RIGHT, VK_PRIOR, 'X', VK_DOWN, VK_HOME}) {
    ASSERT_TRUE(VclTest::PressKey(form, key)) << key;
    EXPECT_TRUE(OnAShownControlOrTheForm(form)) << "after key " << key;
  }
  EXPECT_EQ(OutOfReach(), before) << "a control out of sight changed";
}

INSTANTIATE_TEST_SUITE_P(Keyboard, TakeAway, testing::ValuesIn(TakeAwayCases),
                         [](const testing::TestParamInfo<TakeAwayCase>& info) { return info.param.name; });

// A control that the program shows again does not take the keyboard back: it stays where it went.
TEST_F(KeyboardForm, AControlShownAgainDoesNotTakeTheKeyboardBack) {
  ASSERT_TRUE(VclTest::Click((*this)["Edit1"]));
  Hide(*this, {"Edit1"});
  ASSERT_EQ(KeyboardName(), "Track1");
  (*this)["Edit1"]->Show();
  EXPECT_EQ(KeyboardName(), "Track1");
  ASSERT_TRUE(VclTest::PressKey(form, VK_END));
  EXPECT_EQ(As<TTrackBar>("Track1")->Position(), 100);
  EXPECT_EQ((*this)["Edit1"]->Text(), "eins");
}

// Shown before the keyboard's control hides, a control later in the order takes it, and keys type there
// (over its text, which is selected as the keyboard arrives, as with Tab).
TEST_F(KeyboardForm, ShowingTheNextBeforeHidingPassesTheKeyboardToIt) {
  Hide(*this, {"Track1", "Frame", "Edit2"});
  ASSERT_TRUE(VclTest::Click((*this)["Edit1"]));
  (*this)["Edit2"]->Show();
  Hide(*this, {"Edit1"});
  EXPECT_EQ(KeyboardName(), "Edit2");
  ASSERT_TRUE(VclTest::TypeKeys(form, "77"));
  EXPECT_EQ((*this)["Edit2"]->Text(), "77");
}

// SetFocus on a hidden or disabled control does nothing, also once it is shown or enabled again.
TEST_F(KeyboardForm, SetFocusGivesTheKeyboardOnlyToAShownEnabledControl) {
  As<TWinControl>("Edit1")->SetFocus();
  EXPECT_EQ(KeyboardName(), "Edit1");
  Hide(*this, {"Track1"});
  As<TWinControl>("Track1")->SetFocus();
  (*this)["Edit2"]->SetEnabled(false);
  As<TWinControl>("Edit2")->SetFocus();
  EXPECT_EQ(KeyboardName(), "Edit1");
  (*this)["Track1"]->Show();
  (*this)["Edit2"]->SetEnabled(true);
  EXPECT_EQ(KeyboardName(), "Edit1");
}

// ---- A click and the keyboard ----
struct ClickCase {
  const char* clicked;
  bool takesKeys;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.clicked; }

const ClickCase ClickCases[] = {
    {"Edit1", true},  {"Track1", true}, {"Radio2", true}, {"Check", true},
    {"Combo", true},  {"List", true},   {"Button", true}, {"Lower", false},
    {"Frame", false}, {"Label", false}, {"Image", false}, {"Child", false},
};

class ClickKeyboard : public KeyboardForm, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickKeyboard, GoesToAControlThatTakesKeysAndStaysPutOtherwise) {
  ASSERT_TRUE(VclTest::Click((*this)["Edit2"]));
  ASSERT_EQ(KeyboardName(), "Edit2");
  ASSERT_TRUE(VclTest::Click((*this)[GetParam().clicked]));
  EXPECT_EQ(KeyboardName(), GetParam().takesKeys ? GetParam().clicked : "Edit2");
}

INSTANTIATE_TEST_SUITE_P(Keyboard, ClickKeyboard, testing::ValuesIn(ClickCases),
                         [](const testing::TestParamInfo<ClickCase>& info) { return info.param.clicked; });

}  // namespace

namespace {

// ---- A key that finds its control out of reach ----
// The window system sends a key first as a shortcut override, then as a press and a release, each to
// the control holding the keyboard as it arrives. When the override finds the holder out of reach,
// the keyboard moves on; the press and release that follow are dropped with it, not typed into the
// control that has just taken the keyboard over.
struct LateKeyCase {
  const char* shownAgain;  // shown again by the program while the hidden holder keeps the keyboard
  uint16_t key;
};

void PrintTo(const LateKeyCase& c, std::ostream* os) { *os << c.shownAgain; }

const LateKeyCase LateKeyCases[] = {
    {"Edit2", 'X'},
    {"Child", VK_END},
    {"Frame", VK_DOWN},
    {"Lower", VK_DOWN},
};

class LateKey : public KeyboardForm, public ::testing::WithParamInterface<LateKeyCase> {};

TEST_P(LateKey, ChangesNothingAnywhereAndTheNextKeyLandsOnTheNewHolder) {
  ASSERT_TRUE(VclTest::Click((*this)["Track1"]));
  for (const char* name : {"Frame", "Edit2", "Child", "Lower", "Edit1"}) (*this)[name]->Hide();
  NativeWidget((*this)["Panel"])->hide();  // behind the library: Track1 keeps the keyboard out of sight
  (*this)[GetParam().shownAgain]->Show();
  ASSERT_EQ(KeyboardName(), "Track1");
  const std::map<std::string, std::string> before = Values();

  ASSERT_TRUE(VclTest::PressKey(form, GetParam().key));
  EXPECT_EQ(Values(), before) << "the key that found its control out of reach changed a control";
  EXPECT_TRUE(OnAShownControlOrTheForm(form));
  EXPECT_NE(KeyboardName(), "") << "a shown control takes the keyboard";

  ASSERT_TRUE(VclTest::PressKey(form, GetParam().key));
  EXPECT_NE(Values(), before) << "the next key lands on the control holding the keyboard";
}

INSTANTIATE_TEST_SUITE_P(Keyboard, LateKey, testing::ValuesIn(LateKeyCases),
                         [](const testing::TestParamInfo<LateKeyCase>& info) {
                           return info.param.shownAgain;
                         });

// ---- Tab and Backtab ----
// They walk the form's tab order, whatever order the controls were made in, past the controls that
// are hidden, disabled or no tab stop, wrapping round at either end; a radio group is one stop, at its
// checked button.
TEST_F(KeyboardForm, TabAndBacktabWalkTheTabOrder) {
  (*this)["Track1"]->Hide();
  (*this)["Check"]->SetEnabled(false);
  As<TWinControl>("List")->SetTabStop(false);
  ASSERT_TRUE(VclTest::Click((*this)["Edit1"]));
  const auto walk = [&](TShiftState shift) {
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
      EXPECT_TRUE(VclTest::PressKey(form, VK_TAB, shift));
      names.push_back(KeyboardName());
    }
    return names;
  };
  EXPECT_EQ(walk(0), (std::vector<std::string>{"Radio1", "Edit2", "Track2", "Combo", "Button", "Edit1",
                                               "Radio1", "Edit2"}));
  ASSERT_TRUE(VclTest::Click((*this)["Edit1"]));
  EXPECT_EQ(walk(ssShift), (std::vector<std::string>{"Button", "Combo", "Track2", "Edit2", "Radio1", "Edit1",
                                                     "Button", "Combo"}));
}

// ---- Typing over an edit's text ----
// An edit that gets the keyboard other than by a click has its whole text selected, and so has the
// edit holding the keyboard when the program rewrites its text: what the operator types then
// replaces the text. A click places the caret where it falls.
struct ArrivalCase {
  const char* name;
  const char* edit;  // where the keyboard arrives
  std::function<void(KeyboardForm&)> give;
  const char* typedOver;  // its text after "77" is typed
};

void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }

void ClickOn(KeyboardForm& f, const char* name) { ASSERT_TRUE(VclTest::Click(f[name])); }
void Press(KeyboardForm& f, uint16_t key, TShiftState shift = 0) {
  ASSERT_TRUE(VclTest::PressKey(f.form, key, shift));
}

const ArrivalCase ArrivalCases[] = {
    {"AsTheFirstControlOfTheWindowShown", "Edit1", [](KeyboardForm&) {}, "77"},
    {"ByTab", "Edit2", [](KeyboardForm& f) { ClickOn(f, "Check"), Press(f, VK_TAB); }, "77"},
    {"ByBacktab", "Edit2", [](KeyboardForm& f) { ClickOn(f, "Track2"), Press(f, VK_TAB, ssShift); }, "77"},
    {"BySetFocus", "Edit2", [](KeyboardForm& f) { f.As<TWinControl>("Edit2")->SetFocus(); }, "77"},
    {"FromTheRulePassingItOn", "Edit2", [](KeyboardForm& f) { ClickOn(f, "Check"), f["Frame"]->Hide(); },
     "77"},
    {"IntoAComboBoxByTab", "Combo", [](KeyboardForm& f) { ClickOn(f, "Track2"), Press(f, VK_TAB); }, "77"},
    {"ByAClick", "Edit2", [](KeyboardForm& f) { ClickOn(f, "Edit2"); }, "zwei77"},
    {"ClickedThenItsTextRewritten", "Edit2",
     [](KeyboardForm& f) { ClickOn(f, "Edit2"), f["Edit2"]->SetText("drei"); }, "77"},
    {"ClickedThenAComboBoxTextRewritten", "Combo",
     [](KeyboardForm& f) { ClickOn(f, "Combo"), f["Combo"]->SetText("drei"); }, "77"},
};

class KeyboardArrives : public KeyboardForm, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(KeyboardArrives, TheTypedValueReplacesTheTextUnlessByAClick) {
  const ArrivalCase& c = GetParam();
  c.give(*this);
  ASSERT_EQ(KeyboardName(), c.edit);
  ASSERT_TRUE(VclTest::TypeKeys(form, "77"));
  EXPECT_EQ((*this)[c.edit]->Text(), c.typedOver);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, KeyboardArrives, testing::ValuesIn(ArrivalCases),
                         [](const testing::TestParamInfo<ArrivalCase>& info) { return info.param.name; });

// A text the program writes into an edit that does not hold the keyboard is not selected: it shows
// from its start, and the keyboard stays where it was.
TEST_F(KeyboardForm, ATextRewrittenInAnEditWithoutTheKeyboardIsNotSelected) {
  ASSERT_TRUE(VclTest::Click((*this)["Edit1"]));
  (*this)["Edit2"]->SetText("drei");
  auto* edit2 = qobject_cast<QLineEdit*>(NativeWidget((*this)["Edit2"]));
  ASSERT_NE(edit2, nullptr);
  EXPECT_FALSE(edit2->hasSelectedText());
  EXPECT_EQ(edit2->cursorPosition(), 0);
  ASSERT_TRUE(VclTest::TypeKeys(form, "77"));
  EXPECT_EQ((*this)["Edit1"]->Text(), "eins77");
  EXPECT_EQ((*this)["Edit2"]->Text(), "drei");
}

}  // namespace

namespace {

// The keyboard that comes back to an edit as its window is active again (after another window had
// it) finds the caret where the operator left it.
TEST_F(KeyboardForm, AWindowActiveAgainLeavesTheCaretWhereItWas) {
  ASSERT_TRUE(VclTest::Click((*this)["Edit2"]));
  TForm other(nullptr);
  other.SetBounds(500, 10, 200, 100);
  other.Show();
  ASSERT_TRUE(
      testpump::PumpUntil(testpump::Loop::Messages, [&] { return NativeWidget(&other)->isActiveWindow(); }));
  ASSERT_FALSE(As<TWinControl>("Edit2")->Focused());
  NativeWidget(form)->activateWindow();
  ASSERT_TRUE(
      testpump::PumpUntil(testpump::Loop::Messages, [&] { return NativeWidget(form)->isActiveWindow(); }));
  ASSERT_EQ(KeyboardName(), "Edit2");
  ASSERT_TRUE(VclTest::TypeKeys(form, "77"));
  EXPECT_EQ((*this)["Edit2"]->Text(), "zwei77");
}

}  // namespace

namespace {

// ---- A control's popup ----
// A combo box's open list holds the keyboard until it closes.
class ComboPopup : public KeyboardForm {
 public:
  static constexpr uint16_t VK_F4 = VK_F1 + 3;  // opens and closes the list

  QWidget* List() const { return qobject_cast<QComboBox*>(NativeWidget((*this)["Combo"]))->view()->window(); }
  void OpenTheList() {
    ASSERT_EQ(KeyboardName(), "Combo");
    ASSERT_TRUE(VclTest::PressKey(form, VK_F4));
    ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] { return List()->isVisible(); }));
  }
};

// The keyboard that comes back to the combo box's edit as its list closes finds the caret where the
// operator left it: what the operator types next goes on from there.
TEST_F(ComboPopup, TheKeyboardBackFromTheListKeepsTheCaret) {
  ASSERT_TRUE(VclTest::Click((*this)["Combo"]));
  ASSERT_TRUE(VclTest::TypeKeys(form, "x"));
  ASSERT_EQ((*this)["Combo"]->Text(), "ax");
  OpenTheList();
  ASSERT_TRUE(VclTest::PressKey(form, VK_ESCAPE));
  ASSERT_TRUE(testpump::PumpUntil(testpump::Loop::Messages, [&] { return !List()->isVisible(); }));
  ASSERT_EQ(KeyboardName(), "Combo");
  ASSERT_TRUE(VclTest::TypeKeys(form, "77"));
  EXPECT_EQ((*this)["Combo"]->Text(), "ax77");
}

// Tab and Backtab in the open list move nothing: the list stays open with the keyboard, and the form's
// keyboard stays on the combo box.
TEST_F(ComboPopup, TabInTheOpenListMovesNothing) {
  ASSERT_TRUE(VclTest::Click((*this)["Combo"]));
  OpenTheList();
  for (TShiftState shift : {TShiftState{0}, TShiftState{ssShift}}) {
    ASSERT_TRUE(VclTest::PressKey(form, VK_TAB, shift));
    EXPECT_TRUE(List()->isVisible());
    EXPECT_EQ(KeyboardName(), "Combo");
  }
  EXPECT_EQ(As<TComboBox>("Combo")->ItemIndex(), 0);
}

}  // namespace

namespace {

// ---- Radio groups ----
// A form whose controls stand in this tab order:
//   Before, Box1 { A, B, Note, C, D }, Box2 { X, Y }, After
// The radio buttons of one parent make a group: A..D, and X, Y (Y checked).
class RadioForm : public ::testing::Test {
 public:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBounds(10, 10, 300, 260);
    Place<TButton>("After", 3, form, 200, 200, 80, 25);
    auto* box2 = Place<TGroupBox>("Box2", 2, form, 150, 40, 140, 80);
    for (const char* name : {"Y", "X"}) PlaceRadio(name, box2);
    auto* box1 = Place<TGroupBox>("Box1", 1, form, 4, 40, 140, 150);
    Place<TCheckBox>("Note", 2, box1, 8, 110, 100, 20);
    for (const char* name : {"D", "C", "B", "A"}) PlaceRadio(name, box1);
    Place<TEdit>("Before", 0, form, 4, 4, 100, 21);
    Radio("Y")->SetChecked(true);
  }
  void TearDown() override { delete form; }

  // Shows the form: its keyboard goes to its first tab stop.
  void ShowForm() {
    form->Show();
    Application->ProcessMessages();
    clicks.clear();
  }

  TWinControl* operator[](const std::string& name) const { return controls.at(name); }
  TRadioButton* Radio(const std::string& name) const {
    return dynamic_cast<TRadioButton*>(controls.at(name));
  }
  // The name of the control holding the keyboard ("": the form).
  std::string KeyboardName() const {
    TControl* holder = VclTest::KeyboardHolder(form);
    if (holder == form) return "";
    return holder ? holder->Name() : "(none)";
  }
  // The names of the checked radio buttons, in alphabetical order.
  std::string Checked() const {
    std::string names;
    for (const auto& [name, control] : controls)
      if (auto* radio = dynamic_cast<TRadioButton*>(control); radio && radio->Checked()) names += name;
    return names;
  }
  // The tab stops met by pressing Tab (Shift+Tab) from Before until the keyboard is back there.
  std::vector<std::string> Walk(TShiftState shift) {
    (*this)["Before"]->SetFocus();
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
      EXPECT_TRUE(VclTest::PressKey(form, VK_TAB, shift));
      if (KeyboardName() == "Before") break;
      names.push_back(KeyboardName());
    }
    return names;
  }

  TForm* form = nullptr;
  std::vector<std::string> clicks;  // the radio buttons whose OnClick fired, in turn

 private:
  template <class T>
  T* Place(const std::string& name, int tabOrder, TWinControl* parent, int left, int top, int width,
           int height) {
    auto* c = new T(form);
    c->SetName(name);
    c->SetParent(parent);
    c->SetTabOrder(tabOrder);
    c->SetBounds(left, top, width, height);
    controls[name] = c;
    return c;
  }
  // Placed last first: each at the top of its group in the order they were made, and 0, 1, 3, 4 in tab order.
  void PlaceRadio(const char* name, TWinControl* parent) {
    const int index = name[0] >= 'X' ? name[0] - 'X' : name[0] - 'A';
    auto* radio =
        Place<TRadioButton>(name, index < 2 ? index : index + 1, parent, 8, 20 + 20 * index, 100, 20);
    radio->OnClick = [this, name](TObject*) { clicks.push_back(name); };
  }
  std::map<std::string, TWinControl*> controls;
};

// Tab and Backtab reach a radio group once: at its checked button, else at its first button in reach.
struct GroupStopCase {
  const char* name;
  const char* checked;  // in Box1 ("": none)
  std::initializer_list<const char*> disabled;
  std::vector<std::string> stops;  // met by Tab from Before
};

void PrintTo(const GroupStopCase& c, std::ostream* os) { *os << c.name; }

const GroupStopCase GroupStopCases[] = {
    {"AtTheCheckedButton", "C", {}, {"Note", "C", "Y", "After"}},
    {"AtTheFirstWithNoneChecked", "", {}, {"A", "Note", "Y", "After"}},
    {"AtTheFirstInReachWithNoneChecked", "", {"A"}, {"B", "Note", "Y", "After"}},
    {"AtTheFirstInReachWithTheCheckedOneDisabled", "D", {"D", "A"}, {"B", "Note", "Y", "After"}},
    {"NotAtAllWithNoneInReach", "B", {"A", "B", "C", "D"}, {"Note", "Y", "After"}},
};

class RadioGroupStop : public RadioForm, public ::testing::WithParamInterface<GroupStopCase> {};

TEST_P(RadioGroupStop, TabAndBacktabReachTheGroupOnce) {
  const GroupStopCase& c = GetParam();
  if (*c.checked) Radio(c.checked)->SetChecked(true);
  for (const char* name : c.disabled) (*this)[name]->SetEnabled(false);
  ShowForm();
  EXPECT_EQ(Walk(0), c.stops);
  EXPECT_EQ(Walk(ssShift), std::vector<std::string>(c.stops.rbegin(), c.stops.rend()));
  EXPECT_TRUE(clicks.empty()) << "Tab checked a radio button";
}

INSTANTIATE_TEST_SUITE_P(Keyboard, RadioGroupStop, testing::ValuesIn(GroupStopCases),
                         [](const testing::TestParamInfo<GroupStopCase>& info) { return info.param.name; });

// The arrow keys move the keyboard and the check together within the group, wrapping round, past the
// buttons out of reach, and fire the OnClick of the button they check.
struct ArrowCase {
  const char* name;
  const char* from;  // checked, holding the keyboard
  uint16_t key;
  std::initializer_list<const char*> outOfReach;  // disabled; hidden when it starts with '-'
  const char* to;
};

void PrintTo(const ArrowCase& c, std::ostream* os) { *os << c.name; }

const ArrowCase ArrowCases[] = {
    {"DownToTheNext", "A", VK_DOWN, {}, "B"},
    {"RightToTheNext", "A", VK_RIGHT, {}, "B"},
    {"UpToThePrevious", "C", VK_UP, {}, "B"},
    {"LeftToThePrevious", "C", VK_LEFT, {}, "B"},
    {"DownPastTheLastWrapsToTheFirst", "D", VK_DOWN, {}, "A"},
    {"UpPastTheFirstWrapsToTheLast", "A", VK_UP, {}, "D"},
    {"PastADisabledButton", "B", VK_DOWN, {"C"}, "D"},
    {"PastAHiddenButton", "D", VK_UP, {"-C"}, "B"},
    {"PastButtonsOutOfReachRoundTheEnd", "C", VK_DOWN, {"D", "-A"}, "B"},
    {"WithinTheGroupOfTheSameParent", "Y", VK_DOWN, {}, "X"},
};

class RadioArrows : public RadioForm, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(RadioArrows, MoveTheKeyboardAndTheCheckAsAClickWould) {
  const ArrowCase& c = GetParam();
  for (const char* name : c.outOfReach)
    if (name[0] == '-')
      (*this)[name + 1]->Hide();
    else
      (*this)[name]->SetEnabled(false);
  Radio(c.from)->SetChecked(true);
  ShowForm();
  (*this)[c.from]->SetFocus();
  const bool inBox1 = c.from[0] < 'X';
  ASSERT_EQ(Checked(), std::string(inBox1 ? c.from : "") + (inBox1 ? "Y" : c.from));

  ASSERT_TRUE(VclTest::PressKey(form, c.key));
  EXPECT_EQ(KeyboardName(), c.to);
  EXPECT_EQ(Checked(), std::string(inBox1 ? c.to : "") + (inBox1 ? "Y" : c.to));
  EXPECT_EQ(clicks, std::vector<std::string>{c.to});
}

INSTANTIATE_TEST_SUITE_P(Keyboard, RadioArrows, testing::ValuesIn(ArrowCases),
                         [](const testing::TestParamInfo<ArrowCase>& info) { return info.param.name; });

// In a group with no other button in reach, the arrows move nothing and change nothing; nor does Space on
// the checked button.
TEST_F(RadioForm, ArrowsAloneInReachAndSpaceOnTheCheckedButtonChangeNothing) {
  for (const char* name : {"A", "C", "D"}) (*this)[name]->SetEnabled(false);
  Radio("B")->SetChecked(true);
  ShowForm();
  (*this)["B"]->SetFocus();
  for (uint16_t key : {VK_DOWN, VK_UP, VK_LEFT, VK_RIGHT, VK_SPACE}) {
    ASSERT_TRUE(VclTest::PressKey(form, key)) << key;
    EXPECT_EQ(KeyboardName(), "B") << key;
  }
  EXPECT_EQ(Checked(), "BY");
  EXPECT_TRUE(clicks.empty());
}

// The arrow keys on a push button or check box move the keyboard as Tab and Backtab do, from tab stop
// to tab stop: into a radio group only at its checked button, and checking nothing.
TEST_F(RadioForm, ArrowsOnOtherButtonsMoveTheKeyboardAsTabDoes) {
  Radio("B")->SetChecked(true);
  ShowForm();
  const struct {
    const char* from;
    uint16_t key;
    const char* to;
  } cases[] = {{"Note", VK_DOWN, "Y"}, {"Note", VK_RIGHT, "Y"},      {"Note", VK_UP, "B"},
               {"Note", VK_LEFT, "B"}, {"After", VK_DOWN, "Before"}, {"After", VK_UP, "Y"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
    (*this)[c.from]->SetFocus();
    ASSERT_TRUE(VclTest::PressKey(form, c.key));
    EXPECT_EQ(KeyboardName(), c.to);
  }
  EXPECT_EQ(Checked(), "BY");
  EXPECT_TRUE(clicks.empty());
}

// Tab from a button of a group that the program gave the keyboard, not the group's tab stop, leaves
// the group: it does not stop at the group's checked button on the way.
TEST_F(RadioForm, TabFromAnUncheckedButtonLeavesItsGroup) {
  (*this)["Note"]->SetTabStop(false);
  Radio("C")->SetChecked(true);
  ShowForm();
  (*this)["B"]->SetFocus();
  ASSERT_TRUE(VclTest::PressKey(form, VK_TAB));
  EXPECT_EQ(KeyboardName(), "Y");
  (*this)["D"]->SetFocus();
  ASSERT_TRUE(VclTest::PressKey(form, VK_TAB, ssShift));
  EXPECT_EQ(KeyboardName(), "Before");
  EXPECT_EQ(Checked(), "CY");
}

// An arrow that finds its radio button out of reach (its box hidden by the toolkit, behind the
// library) is dropped whole: the keyboard moves on to the next group's checked button, whose check
// the arrow does not move either.
TEST_F(RadioForm, AnArrowToAButtonOutOfReachMovesNoCheck) {
  (*this)["Note"]->SetTabStop(false);
  Radio("C")->SetChecked(true);
  ShowForm();
  (*this)["C"]->SetFocus();
  for (const char* name : {"Before", "Box2", "After"}) (*this)[name]->Hide();
  NativeWidget((*this)["Box1"])->hide();  // with nothing else in reach, C keeps the keyboard
  (*this)["Box2"]->Show();
  ASSERT_EQ(KeyboardName(), "C");
  ASSERT_TRUE(VclTest::PressKey(form, VK_DOWN));
  EXPECT_EQ(KeyboardName(), "Y");
  EXPECT_EQ(Checked(), "CY");
  EXPECT_TRUE(clicks.empty());
}

// A window's first control, and the keyboard passing on from a control that leaves reach, land on a
// radio group's checked button; from the checked button itself, past the rest of its group.
TEST_F(RadioForm, TheFirstControlAndTheKeyboardPassingOnLandOnTheCheckedButton) {
  (*this)["Before"]->SetTabStop(false);
  (*this)["Note"]->SetTabStop(false);
  Radio("C")->SetChecked(true);
  ShowForm();
  EXPECT_EQ(KeyboardName(), "C") << "as the window's first control";

  (*this)["Before"]->SetTabStop(true);
  (*this)["Before"]->SetFocus();
  (*this)["Before"]->Hide();
  EXPECT_EQ(KeyboardName(), "C") << "passed on from the control before the group";

  (*this)["C"]->SetEnabled(false);
  EXPECT_EQ(KeyboardName(), "Y") << "passed on from the checked button";
  EXPECT_EQ(Checked(), "CY");
  EXPECT_TRUE(clicks.empty());
}

}  // namespace

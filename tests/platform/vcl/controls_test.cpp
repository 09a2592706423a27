// Controls: the owner and parent trees, change events fired from code, the message hook, mouse input,
// forms, labels, images and owner-drawn lists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QPoint>
#include <QRect>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Native.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestHooks.h"
#include "tests/platform/vcl/EventCounter.h"

namespace {

// A control that counts its destruction.
template <class Base>
class Probe : public Base {
 public:
  // Keeps the counter pointer without owning it; the caller's int must outlive every probe, since
  // the destructor writes through it.
  Probe(TComponent* owner, int* deaths) : Base(owner), deaths_(deaths) {}
  // Each deletion adds one, whether it comes from the owner, a parent or a direct delete, so a
  // count above the number of probes would show a control deleted twice.
  ~Probe() override { ++*deaths_; }

 private:
  int* deaths_;
};

// Each test gets a fresh application state with no message hook and no recorded boxes, plus a
// shown form at (10, 10) sized 400x300 that owns most controls the tests create.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    Application->OnMessage = nullptr;
    VclTest::ClearShownBoxes();
    // The form has no owner, so only TearDown deletes it, and with it every component it still
    // owns; components owned elsewhere the tests delete themselves.
    form = new TForm(nullptr);
    form->SetBounds(10, 10, 400, 300);
    // Shown so that its children report Showing and can take mouse and key input.
    form->Show();
  }
  void TearDown() override { delete form; }
  TForm* form = nullptr;
};

// ---- Ownership ----
TEST_F(ControlsTest, OwnerDeletesWhatItOwnsAndAParentDetachesWhatItDoesNotOwn) {
  int deaths = 0;
  // A second owner with no parent, so one label on the panel is owned by something other than its
  // parent.
  auto* otherOwner = new TComponent(nullptr);
  auto* panel = new Probe<TPanel>(form, &deaths);
  panel->SetParent(form);
  auto* ownedChild = new Probe<TLabel>(panel, &deaths);
  ownedChild->SetParent(panel);
  auto* foreignChild = new Probe<TLabel>(otherOwner, &deaths);
  foreignChild->SetParent(panel);
  // The panel lists both labels as controls whoever owns them.
  ASSERT_EQ(panel->ControlCount(), 2);

  // Deleting the panel should delete itself and the label it owns (two deaths) and only detach the
  // label owned elsewhere.
  delete panel;
  EXPECT_EQ(deaths, 2) << "the panel and the label it owns";
  EXPECT_EQ(foreignChild->Parent(), nullptr) << "a child owned elsewhere is detached, not deleted";
  EXPECT_FALSE(foreignChild->Showing());
  // The panel was the form's only component and only control, so both counts fall back to zero.
  EXPECT_EQ(form->ComponentCount(), 0);
  EXPECT_EQ(form->ControlCount(), 0);

  // Reparenting the detached label shows it survived intact and can be shown again.
  foreignChild->SetParent(form);  // still a working control
  EXPECT_TRUE(foreignChild->Showing());
  // The other owner deletes the label, the third death, and the label must also leave the form's
  // control list.
  delete otherOwner;
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(form->ControlCount(), 0) << "a deleted control leaves its parent";
}

TEST_F(ControlsTest, DeletingAnOwnedComponentEarlyRemovesItFromItsOwner) {
  int deaths = 0;
  auto* owner = new TComponent(nullptr);
  auto* timer = new Probe<TTimer>(owner, &deaths);
  timer->SetName("PollingTimer");
  auto* label = new Probe<TLabel>(owner, &deaths);
  // The lookup ignores case: the name was set as "PollingTimer" and is found as "pollingtimer".
  ASSERT_EQ(owner->FindComponent("pollingtimer"), timer);
  // Deleting an owned component directly must unregister it, or the owner would keep a pointer to
  // freed memory.
  delete timer;
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->FindComponent("PollingTimer"), nullptr);
  EXPECT_EQ(owner->Components(0), label);
  delete owner;  // must not delete the timer a second time
  // Two deaths, the timer and the label once each; three would mean the owner deleted the timer
  // again.
  EXPECT_EQ(deaths, 2);
}

TEST_F(ControlsTest, InsertComponentMovesOwnership) {
  int deaths = 0;
  auto* first = new TComponent(nullptr);
  auto* second = new TComponent(nullptr);
  auto* label = new Probe<TLabel>(first, &deaths);
  // InsertComponent takes the label from its first owner, so the first owner's list is empty
  // afterwards.
  second->InsertComponent(label);
  EXPECT_EQ(label->Owner(), second);
  EXPECT_EQ(first->ComponentCount(), 0);
  // Deleting the old owner leaves the label alive (0 deaths); only the new owner deletes it (1).
  delete first;
  EXPECT_EQ(deaths, 0);
  delete second;
  EXPECT_EQ(deaths, 1);
}

TEST_F(ControlsTest, AControlCannotBePlacedInsideItself) {
  auto* outer = new TPanel(form);
  outer->SetParent(form);
  auto* inner = new TPanel(form);
  inner->SetParent(outer);
  // Making outer a child of its own child would close a loop in the parent tree; the call throws
  // Exception and outer stays on the form.
  EXPECT_THROW(outer->SetParent(inner), Exception);
  EXPECT_EQ(outer->Parent(), form);
}

TEST_F(ControlsTest, AFormParentedIntoAPanelBehavesAsAChild) {
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(20, 30, 200, 150);
  // A form with no owner, borderless so that its client area is its whole bounds: width 100 gives
  // ClientWidth 100.
  auto* inner = new TForm(nullptr);
  inner->SetBorderStyle(bsNone);
  inner->SetParent(panel);
  inner->SetBounds(5, 6, 100, 80);
  inner->Show();
  EXPECT_TRUE(inner->Showing());
  EXPECT_EQ(inner->Left(), 5);
  EXPECT_EQ(inner->ClientWidth(), 100);
  // The two screen origins differ by (5, 6), the form's bounds in the panel, so the form is placed
  // in the panel's client coordinates.
  TPoint origin = inner->ClientToScreen(TPoint(0, 0));
  TPoint panelOrigin = panel->ClientToScreen(TPoint(0, 0));
  EXPECT_EQ(origin.X - panelOrigin.X, 5);
  EXPECT_EQ(origin.Y - panelOrigin.Y, 6);
  // Hiding the panel takes the child form off screen (Showing false) while the form's own Visible
  // flag stays set.
  panel->Hide();
  EXPECT_FALSE(inner->Showing());
  EXPECT_TRUE(inner->Visible()) << "Visible is the form's own flag";
  delete panel;  // does not own the form
  // The panel only detaches the form it does not own; the test deletes the form itself.
  EXPECT_EQ(inner->Parent(), nullptr);
  EXPECT_FALSE(inner->Showing());
  delete inner;
}

TEST_F(ControlsTest, ChildrenFollowTheParentFontUntilTheirOwnIsChanged) {
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  auto* follows = new TLabel(panel);
  follows->SetParent(panel);
  auto* own = new TLabel(panel);
  own->SetParent(panel);
  // Changing the name gives this label a font of its own, which later changes to the panel's font
  // pass by.
  own->Font()->SetName("DejaVu Sans Mono");
  // Changes to the panel's font reach every child that never changed its own font.
  panel->Font()->SetHeight(-19);
  panel->Font()->SetName("Arial");
  EXPECT_EQ(follows->Font()->Height(), -19);
  EXPECT_EQ(follows->Font()->Name(), "Arial");
  EXPECT_EQ(own->Font()->Name(), "DejaVu Sans Mono");
  // Only the name of own's font was changed, yet its height does not follow either: one change on
  // a child ends all following.
  EXPECT_NE(own->Font()->Height(), -19);
}

// ---- Change events from code ----
struct ChangeCase {
  const char* name;
  // Builds the control on the form, performs the change in code and returns the events fired.
  std::function<int(TForm*)> run;
  // Compared with run's result; for ProgressBarClampsWithoutEvents the lambda returns the final
  // position, not an event count.
  int expectedEvents;
};

// Lets the test framework print a failing case by its name rather than by the struct's bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// Each case gets a fresh form from ControlsTest, so controls a case builds are deleted in
// TearDown.
class ChangeEvents : public ControlsTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeEvents, FireAsTheClassLibraryDoes) {
  // run builds its control on the fixture's form; the form owns it, so the lambda need not delete
  // anything.
  EXPECT_EQ(GetParam().run(form), GetParam().expectedEvents);
}

// Creates a T owned by the form and placed on it, so it is shown with the form and deleted with
// it.
template <class T>
T* Make(TForm* form) {
  auto* c = new T(form);
  c->SetParent(form);
  return c;
}

// Each lambda returns -100 when the control did not reach the state the case assumes, so a wrong
// state can never pass as a right event count.
const ChangeCase kChangeCases[] = {
    {"TrackBarPosition",
     [](TForm* f) {
       auto* t = Make<TTrackBar>(f);
       int n = 0;
       // `s == t` adds 1 only for events whose sender is this track bar, 0 otherwise.
       t->OnChange = [&](TObject* s) { n += s == t; };
       t->SetPosition(5);
       return n;
     },
     1},
    {"TrackBarSamePosition",
     [](TForm* f) {
       auto* t = Make<TTrackBar>(f);
       // Set before the handler is attached, so the second SetPosition(5) is no change and must
       // fire nothing.
       t->SetPosition(5);
       int n = 0;
       t->OnChange = [&](TObject*) { ++n; };
       t->SetPosition(5);
       return n;
     },
     0},
    {"TrackBarPositionClampedToMax",
     [](TForm* f) {
       auto* t = Make<TTrackBar>(f);
       // With Min 10 and Max 60, the case expects no event when a value below Min is set, checked
       // only once Position() reads 10.
       t->SetMin(10);
       t->SetMax(60);
       int n = 0;
       t->OnChange = [&](TObject*) { ++n; };
       t->SetPosition(3);  // a stored 3 shows as 10
       return t->Position() == 10 ? n : -100;
     },
     0},
    {"TrackBarPositionClampedAboveMax",
     [](TForm* f) {
       auto* t = Make<TTrackBar>(f);
       t->SetMax(255);
       t->SetPosition(100);
       int n = 0;
       t->OnChange = [&](TObject*) { ++n; };
       // 300 is clamped to Max 255; the position still moves from 100, so exactly one event fires.
       t->SetPosition(300);
       return t->Position() == 255 ? n : -100;
     },
     1},
    {"TrackBarMaxBelowPosition",
     [](TForm* f) {
       auto* t = Make<TTrackBar>(f);
       t->SetPosition(8);
       int n = 0;
       t->OnChange = [&](TObject*) { ++n; };
       // Lowering Max to 4 drags the position down from 8 to 4, which counts as one change.
       t->SetMax(4);
       return t->Position() == 4 ? n : -100;
     },
     1},
    {"CheckBoxChecked",
     [](TForm* f) {
       auto* c = Make<TCheckBox>(f);
       int n = 0;
       c->OnClick = [&](TObject* s) { n += s == c; };
       // The second SetChecked(true) changes nothing; true then false gives two OnClick calls.
       c->SetChecked(true);
       c->SetChecked(true);
       c->SetChecked(false);
       return n;
     },
     2},
    {"RadioButtonCheckedFiresOnlyForTheOneTurnedOn",
     [](TForm* f) {
       auto* a = Make<TRadioButton>(f);
       auto* b = Make<TRadioButton>(f);
       // Both buttons sit on the form; turning b on turns a off, and a's handler adds 100 so any
       // event for the one turned off pushes the result well past the expected 1.
       a->SetChecked(true);
       int n = 0;
       a->OnClick = [&](TObject*) { n += 100; };
       b->OnClick = [&](TObject* s) { n += s == b; };
       b->SetChecked(true);
       return a->Checked() ? -100 : n;
     },
     1},
    {"RadioButtonCleared",
     [](TForm* f) {
       auto* a = Make<TRadioButton>(f);
       a->SetChecked(true);
       int n = 0;
       a->OnClick = [&](TObject*) { ++n; };
       // Clearing the checked button in code fires nothing, so 0 is expected.
       a->SetChecked(false);
       return a->Checked() ? -100 : n;
     },
     0},
    {"EditText",
     [](TForm* f) {
       auto* e = Make<TEdit>(f);
       int n = 0;
       e->OnChange = [&](TObject*) { ++n; };
       e->SetText("12.5");
       return e->Text() == "12.5" ? n : -100;
     },
     1},
    {"ComboItemIndexInCode",
     [](TForm* f) {
       auto* c = Make<TComboBox>(f);
       c->SetStyle(csDropDownList);
       c->Items()->Add("1");
       c->Items()->Add("2");
       int n = 0;
       c->OnChange = [&](TObject*) { ++n; };
       // Setting ItemIndex in code fires no OnChange, unlike the user's choice in
       // UserChoiceInAComboFiresOnChange.
       c->SetItemIndex(1);
       return c->Text() == "2" ? n : -100;
     },
     0},
    {"ListBoxItemIndexInCode",
     [](TForm* f) {
       auto* l = Make<TListBox>(f);
       l->Items()->Add("a");
       l->Items()->Add("b");
       int n = 0;
       l->OnClick = [&](TObject*) { ++n; };
       // As with the combo, a selection made in code fires no OnClick.
       l->SetItemIndex(1);
       return l->ItemIndex() == 1 ? n : -100;
     },
     0},
    {"ProgressBarClampsWithoutEvents",
     [](TForm* f) {
       auto* p = Make<TProgressBar>(f);
       p->SetMax(30);
       // 31 steps of 1 against Max 30: the position stops at 30 rather than 31, and no event is
       // involved.
       for (int i = 0; i < 31; ++i) p->StepBy(1);
       return p->Position();
     },
     30},
};

// The generator names each instance after its case; gtest requires these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Controls, ChangeEvents, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlsTest, UserChoiceInAComboFiresOnChange) {
  auto* c = Make<TComboBox>(form);
  c->SetStyle(csDropDownList);
  c->Items()->Add("Skin 1");
  c->Items()->Add("Skin 2");
  int n = 0;
  c->OnChange = [&](TObject*) { ++n; };
  // The down key, from no selection, picks the first item (index 0) and fires OnChange once.
  VclTest::KeyDown(c, VK_DOWN);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(c->ItemIndex(), 0);
}

TEST_F(ControlsTest, ItemListsRaiseOnABadIndex) {
  auto* l = Make<TListBox>(form);
  l->Items()->Add("a");
  // Index 1 past the single item and index -1 both throw EStringListError; the failed Delete
  // leaves the count at 1.
  EXPECT_THROW(l->Items()->Strings(1), EStringListError);
  EXPECT_THROW(l->Items()->Delete(-1), EStringListError);
  EXPECT_EQ(l->Items()->Count(), 1);
}

// ---- Message hook and mouse input ----
struct WheelCase {
  const char* name;
  // Signed turn as the message carries it; the cases use 120 per notch, so 240 is two notches in
  // one message.
  int delta;
  // When the hook sets handled, the panel's handler must not run at all.
  bool handledByHook;
  bool throughComponent;  // TApplicationEvents instead of Application->OnMessage
};

// Prints the name and the turn, so a failing instance shows both.
void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name << " delta " << c.delta; }

class WheelHook : public ControlsTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelHook, SeesTheTurnAndItsTargetBeforeDispatch) {
  const WheelCase& c = GetParam();
  // The panel is 100x100; the wheel handler below expects the position (50, 50), its middle.
  auto* panel = Make<TPanel>(form);
  panel->SetBounds(10, 10, 100, 100);
  std::vector<std::string> order;
  TMsg seen;
  // Records the whole message and its place in the order; other messages are ignored so the order
  // lists wheel events only.
  TMessageEvent hook = [&](TMsg& msg, bool& handled) {
    if (msg.message != WM_MOUSEWHEEL) return;
    seen = msg;
    order.push_back("hook");
    // Every hook sees handled still false, since nothing runs before it.
    EXPECT_FALSE(handled);
    handled = c.handledByHook;
  };
  // Owned by the form and deleted with it; per case only one of its OnMessage and
  // Application->OnMessage is set.
  auto* events = new TApplicationEvents(form);
  if (c.throughComponent)
    events->OnMessage = hook;
  else
    Application->OnMessage = hook;
  int delta = 0;
  panel->OnMouseWheel = [&](TObject* sender, TShiftState, int d, TPoint pos, bool& handled) {
    EXPECT_EQ(sender, panel);
    EXPECT_EQ(pos, TPoint(50, 50));
    order.push_back("panel");
    delta = d;
    // Marking the turn handled keeps it from going on to the panel's parent.
    handled = true;
  };
  // Fails the test at once when the turn could not be delivered, before the checks read seen.
  ASSERT_TRUE(VclTest::Wheel(panel, c.delta));
  // Cleared before the locals the hook captures go out of scope; SetUp clears it again for the
  // next test.
  Application->OnMessage = nullptr;
  EXPECT_EQ(seen.Control, panel);
  // GetWheelDeltaWParam takes the signed turn out of wParam, so -120 arrives as -120 and 240 as
  // 240.
  EXPECT_EQ(GetWheelDeltaWParam(seen.wParam), c.delta);
  // A hook that handles the turn stops dispatch: the order holds the hook alone.
  if (c.handledByHook) {
    EXPECT_EQ(order, (std::vector<std::string>{"hook"}));
  } else {
    EXPECT_EQ(order, (std::vector<std::string>{"hook", "panel"}));
    EXPECT_EQ(delta, c.delta);
  }
}

// Five cases cover both signs, a double notch, and both ways of hooking, each handled or not.
INSTANTIATE_TEST_SUITE_P(Controls, WheelHook,
                         ::testing::Values(WheelCase{"NotchBack", -120, false, false},
                                           WheelCase{"NotchForward", 120, false, true},
                                           WheelCase{"TwoNotches", 240, false, false},
                                           WheelCase{"HandledByHook", -120, true, false},
                                           WheelCase{"HandledByComponent", 120, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlsTest, UnhandledWheelReachesTheParent) {
  auto* panel = Make<TPanel>(form);
  // Owned by the form but placed on the panel, and given no wheel handler of its own.
  auto* image = new TImage(form);
  image->SetParent(panel);
  int panelDelta = 0;
  panel->OnMouseWheel = [&](TObject*, TShiftState, int d, TPoint, bool& handled) {
    panelDelta = d;
    handled = true;
  };
  // The image has no OnMouseWheel, so the turn passes up the parent chain to the panel, carrying
  // its delta unchanged.
  VclTest::Wheel(image, -120);
  EXPECT_EQ(panelDelta, -120);
}

TEST_F(ControlsTest, MouseEventsCarryButtonShiftAndClientPosition) {
  auto* image = Make<TImage>(form);
  image->SetBounds(50, 40, 120, 80);
  std::vector<std::string> log;
  image->OnMouseDown = [&](TObject* s, TMouseButton b, TShiftState shift, int x, int y) {
    EXPECT_EQ(s, image);
    // Each entry holds the button as a number (the expected log has 0 for mbLeft, 1 for mbRight),
    // whether ssLeft is set, and the client position.
    log.push_back("down " + std::to_string(b) + " " + std::to_string(shift & ssLeft ? 1 : 0) + " " +
                  std::to_string(x) + "," + std::to_string(y));
  };
  image->OnMouseMove = [&](TObject*, TShiftState shift, int x, int y) {
    log.push_back("move " + std::to_string(shift & ssLeft ? 1 : 0) + " " + std::to_string(x) + "," +
                  std::to_string(y));
  };
  image->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
    log.push_back("up " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
  };
  image->OnClick = [&](TObject*) { log.push_back("click"); };
  VclTest::MouseDown(image, mbLeft, 10, 20);
  VclTest::MouseMove(image, -5, 25, ssLeft);  // captured: left of the control
  // 11,21 lies inside the 120x80 image, so this release counts as a click.
  VclTest::MouseUp(image, mbLeft, 11, 21);
  VclTest::MouseDown(image, mbRight, 3, 4);
  VclTest::MouseUp(image, mbRight, 3, 4);
  // "click" comes before "up": OnClick fires ahead of OnMouseUp; the right button gives no click.
  EXPECT_EQ(log, (std::vector<std::string>{"down 0 1 10,20", "move 1 -5,25", "click", "up 0 11,21",
                                           "down 1 0 3,4", "up 1 3,4"}));
}

TEST_F(ControlsTest, ReleaseOutsideTheControlIsNoClick) {
  auto* panel = Make<TPanel>(form);
  panel->SetBounds(0, 0, 50, 50);
  int clicks = 0;
  panel->OnClick = [&](TObject*) { ++clicks; };
  VclTest::MouseDown(panel, mbLeft, 10, 10);
  // x 80 is past the panel's width of 50, so releasing there is no click; a full VclTest::Click
  // afterwards counts one.
  VclTest::MouseUp(panel, mbLeft, 80, 10);
  EXPECT_EQ(clicks, 0);
  VclTest::Click(panel);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, HiddenOrDisabledControlsTakeNoInput) {
  auto* panel = Make<TPanel>(form);
  auto* image = new TImage(form);
  image->SetParent(panel);
  int events = 0;
  image->OnClick = [&](TObject*) { ++events; };
  image->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++events; };
  panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++events; };

  // A hidden control takes no click: Click returns false and nothing is delivered.
  image->Hide();
  EXPECT_FALSE(VclTest::Click(image));
  image->Show();
  panel->SetEnabled(false);  // children of a disabled control are disabled too
  EXPECT_FALSE(VclTest::Click(image));
  // Delivered anyway, as a window system might: still no handler runs.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // A raw press sent to the native widget skips the test helpers; the disabled control must still
  // run no handler, so events stays 0.
  QApplication::sendEvent(NativeWidget(image), &press);
  EXPECT_EQ(events, 0);
  panel->SetEnabled(true);
  // Enabled again, one click runs the image's OnMouseDown and OnClick: 2; the panel's OnMouseDown
  // would have made it 3.
  EXPECT_TRUE(VclTest::Click(image));
  EXPECT_EQ(events, 2);
}

TEST_F(ControlsTest, AClickHandlerMayDeleteTheFrameItBelongsTo) {
  int deaths = 0;
  // Owned by the form, so the form would delete it too if the handler did not.
  auto* frame = new Probe<TFrame>(form, &deaths);
  frame->SetParent(form);
  auto* image = new TImage(frame);
  image->SetParent(frame);
  auto* button = new TButton(frame);
  button->SetParent(frame);
  button->SetTop(120);
  // The handler deletes the frame that owns the image whose click is being dispatched; dispatch
  // must not touch the image after the handler returns.
  image->OnClick = [&](TObject*) { delete frame; };
  ASSERT_TRUE(VclTest::Click(image));
  EXPECT_EQ(deaths, 1);
  // The same from a button's click, with the button deleted along with its frame.
  auto* second = new Probe<TFrame>(form, &deaths);
  second->SetParent(form);
  auto* secondButton = new TButton(second);
  secondButton->SetParent(second);
  secondButton->OnClick = [&](TObject*) { delete second; };
  ASSERT_TRUE(VclTest::Click(secondButton));
  EXPECT_EQ(deaths, 2);
}

TEST_F(ControlsTest, ButtonsAndCheckBoxesRespondToClicks) {
  auto* button = Make<TButton>(form);
  auto* check = Make<TCheckBox>(form);
  // Moved down so that the two controls do not overlap and each click lands on its own control.
  check->SetTop(40);
  int buttonClicks = 0, checkClicks = 0;
  button->OnClick = [&](TObject* s) { buttonClicks += s == button; };
  check->OnClick = [&](TObject*) { ++checkClicks; };
  VclTest::Click(button);
  VclTest::Click(check);
  EXPECT_EQ(buttonClicks, 1);
  EXPECT_EQ(checkClicks, 1);
  EXPECT_TRUE(check->Checked());
  button->Click();  // as code does
  EXPECT_EQ(buttonClicks, 2);
}

TEST_F(ControlsTest, ExceptionInAClickHandlerIsShownAndInputGoesOn) {
  auto* button = Make<TButton>(form);
  int clicks = 0;
  button->OnClick = [&](TObject*) {
    ++clicks;
    // The exception leaves the handler; the library catches it and shows a box, recorded by
    // VclTest::ShownBoxes, and input goes on, so the second click runs as well.
    throw Exception("Knopf kaputt");
  };
  // Captured only to keep the library's report of the exception out of the test output.
  testing::internal::CaptureStderr();
  VclTest::Click(button);
  VclTest::Click(button);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(clicks, 2);
  auto boxes = VclTest::ShownBoxes();
  // One box per throw, whose text is the exception's message.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Knopf kaputt");
}

TEST_F(ControlsTest, EditKeyDownSeesReturn) {
  auto* edit = Make<TEdit>(form);
  uint16_t seen = 0;
  edit->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
    // Only Return is recorded; 13 is the value of VK_RETURN.
    if (key == VK_RETURN) seen = key;
  };
  VclTest::TypeText(edit, "1.5");
  VclTest::KeyDown(edit, VK_RETURN);
  EXPECT_EQ(seen, 13);
  // Return reaches OnKeyDown without changing the text typed before it.
  EXPECT_EQ(edit->Text(), "1.5");
}

// ---- Forms ----
class CreatedForm : public TForm {
 public:
  explicit CreatedForm(TComponent* owner) : TForm(owner) {
    // OnCreate is set before constructed becomes true, so a handler run during construction would
    // record false.
    OnCreate = [this](TObject*) { createdAfterConstructor = constructed; };
    // Set last in the constructor body, so it is true only once the constructor has finished.
    constructed = true;
  }
  bool constructed = false;
  bool createdAfterConstructor = false;
};

TEST_F(ControlsTest, OnCreateFiresAfterTheConstructor) {
  CreatedForm* f = nullptr;
  TForm* mainBefore = Application->MainForm();
  // CreateForm constructs f with Application as owner and fires OnCreate after the constructor has
  // finished.
  Application->CreateForm(f);
  EXPECT_TRUE(f->createdAfterConstructor);
  EXPECT_EQ(f->Owner(), Application);
  // The new form becomes the main form only if there was none before.
  if (!mainBefore) {
    EXPECT_EQ(Application->MainForm(), f);
  }
  delete f;
  // Deleting the form restores the main form as it was before, null if there was none.
  EXPECT_EQ(Application->MainForm(), mainBefore);
}

TEST_F(ControlsTest, OnResizeFiresOnEveryClientSizeChangeEvenWhileHidden) {
  auto* hidden = new TForm(nullptr);
  int resizes = 0;
  hidden->OnResize = [&](TObject*) { ++resizes; };
  hidden->SetBounds(0, 0, 500, 400);
  hidden->SetBounds(10, 10, 500, 400);  // moved only
  // Two resizes are expected: the first SetBounds to 500x400, then the width change; the move
  // alone reports none.
  hidden->SetClientWidth(600);
  EXPECT_EQ(resizes, 2);
  hidden->Show();
  EXPECT_EQ(resizes, 2) << "showing does not report the same size again";
  delete hidden;
}

TEST_F(ControlsTest, OnCanResizeVetoesSmallSizes) {
  int resizes = 0;
  form->OnResize = [&](TObject*) { ++resizes; };
  // Vetoes any width or height below 462.
  form->OnCanResize = [](TObject*, int& w, int& h, bool& resize) {
    if (w < 462 || h < 462) resize = false;
  };
  form->SetBounds(0, 0, 800, 600);
  // A user resize to 400 wide is refused: the size stays 800x600, and OnResize counted only the
  // SetBounds change from 400x300.
  VclTest::UserResize(form, 400, 600);
  EXPECT_EQ(form->Width(), 800);
  EXPECT_EQ(form->Height(), 600);
  EXPECT_EQ(resizes, 1);
}

TEST_F(ControlsTest, CloseButtonOfASecondaryFormRunsOnCloseAndHidesIt) {
  auto* second = new TForm(nullptr);
  second->Show();
  TCloseAction seen = caNone;
  second->OnClose = [&](TObject*, TCloseAction& action) { seen = action; };
  // The title bar's close button on a form that is not the main form: the default action caHide
  // hides it and the application is not terminated.
  VclTest::CloseButton(second);
  EXPECT_EQ(seen, caHide);
  EXPECT_FALSE(second->Visible());
  EXPECT_FALSE(Application->Terminated());
  delete second;
}

TEST_F(ControlsTest, CloseRefusedByOnCloseQueryKeepsTheForm) {
  auto* second = new TForm(nullptr);
  second->Show();
  second->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
  bool closed = false;
  second->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
  // With canClose false, OnClose never runs and the form stays visible.
  second->Close();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(second->Visible());
  delete second;
}

TEST_F(ControlsTest, ShowModalReturnsTheModalResultOfTheButtonPressed) {
  auto* dialog = new TForm(nullptr);
  auto* ok = new TButton(dialog);
  ok->SetParent(dialog);
  ok->SetModalResult(mrOk);
  // Owned by the dialog; its ticks run inside ShowModal's own message loop.
  auto* press = new TTimer(dialog);
  press->SetInterval(1);
  press->OnTimer = [&](TObject*) {
    // Disabled first, so later ticks of the modal loop cannot click again.
    press->SetEnabled(false);
    // A button whose ModalResult is mrOk ends ShowModal with that value and hides the dialog.
    VclTest::Click(ok);
  };
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_FALSE(dialog->Visible());
  delete dialog;
}

TEST_F(ControlsTest, CloseWithCaFreeDeletesTheFormAtTheNextDispatch) {
  int deaths = 0;
  auto* second = new Probe<TForm>(nullptr, &deaths);
  second->Show();
  // caFree asks the form to delete itself once its close has finished.
  second->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
  second->Close();
  EXPECT_EQ(deaths, 0) << "not inside its own handler";
  // The deletion happens at the next dispatch, which the Probe counts.
  Application->ProcessMessages();
  EXPECT_EQ(deaths, 1);
}

TEST_F(ControlsTest, ScrollBoxReachesChildrenBeyondItsArea) {
  auto* box = Make<TScrollBox>(form);
  box->SetBounds(0, 0, 200, 100);
  auto* wide = new TPanel(form);
  wide->SetParent(box);
  // A 1280-wide panel inside a 200-wide box gives the horizontal scroll bar a range above zero.
  wide->SetBounds(0, 0, 1280, 80);
  EXPECT_GT(box->HorzScrollBar()->Range(), 0);
  box->HorzScrollBar()->SetPosition(500);
  EXPECT_EQ(box->HorzScrollBar()->Position(), 500);
  // Left stays 0 after scrolling to 500: positions are relative to the scrolled content, not to
  // the visible area.
  EXPECT_EQ(wide->Left(), 0) << "positions stay relative to the scrolled area";
}

TEST_F(ControlsTest, ReportListViewShowsItemsAndSubItems) {
  auto* view = Make<TListView>(form);
  view->SetViewStyle(vsReport);
  view->Columns()->Add()->SetCaption("Name");
  // The first column shows each item's caption, the second its first sub-item.
  view->Columns()->Add()->SetCaption("Wert");
  TListItem* item = view->Items()->Add();
  item->SetCaption("Akku");
  item->SubItems()->Add("12.4 V");
  // Dispatches pending work so that the view has taken up the added item.
  Application->ProcessMessages();
  EXPECT_EQ(view->Items()->Count(), 1);
  EXPECT_EQ(item->Index(), 0);
  // An index past the last item gives nullptr rather than throwing, unlike the string lists in
  // ItemListsRaiseOnABadIndex.
  EXPECT_EQ(view->Items()->Item(1), nullptr);
  view->Items()->Clear();
  Application->ProcessMessages();
  EXPECT_EQ(view->Items()->Count(), 0);
}

TEST_F(ControlsTest, AlignedChildrenFillTheirParent) {
  auto* top = Make<TPanel>(form);
  top->SetHeight(30);
  // alTop stretches the panel across the form's 400-wide client at its own height 30; alClient
  // then fills the rest, y 30 to 300.
  top->SetAlign(alTop);
  auto* client = Make<TPanel>(form);
  client->SetAlign(alClient);
  EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 400, 30));
  EXPECT_EQ(client->BoundsRect(), TRect(0, 30, 400, 300));
  // Shrinking the client height aligns again: the client panel's bottom follows to 200.
  form->SetClientHeight(200);
  EXPECT_EQ(client->BoundsRect(), TRect(0, 30, 400, 200));
}

TEST_F(ControlsTest, ScreenHasAFixedHeadlessSize) {
  ASSERT_TRUE(VclTest::Headless());
  // With no display the screen is 1280x1024, which tests depending on screen size rely on.
  EXPECT_EQ(Screen->Width(), 1280);
  EXPECT_EQ(Screen->Height(), 1024);
}

// ---- Labels and images ----
TEST_F(ControlsTest, AutoSizedLabelFollowsItsTextMetrics) {
  auto* label = Make<TLabel>(form);
  label->Font()->SetName("Verdana");
  label->Font()->SetHeight(16);
  label->SetCaption("Akku Zustand");
  // A scratch bitmap's canvas with the label's font measures the size an auto-sized label should
  // take.
  TBitmap bitmap;
  bitmap.SetSize(10, 10);
  bitmap.Canvas()->Font()->Assign(label->Font());
  EXPECT_EQ(label->Width(), bitmap.Canvas()->TextWidth("Akku Zustand"));
  EXPECT_EQ(label->Height(), bitmap.Canvas()->TextHeight("Akku Zustand"));
  EXPECT_LE(label->Height(), 16) << "a positive height is the cell height";
  EXPECT_GE(label->Height(), 12);
  int shortWidth = label->Width();
  label->SetCaption("Akku Zustand unbekannt");
  EXPECT_GT(label->Width(), shortWidth);
  // A negative height sets the character height, 30 here, and the label's height adds the font's
  // leading on top, so it exceeds 30.
  label->Font()->SetHeight(-30);
  EXPECT_GT(label->Height(), 30);
  // With AutoSize off, a shorter caption leaves the label at its wider size.
  label->SetAutoSize(false);
  label->SetCaption("x");
  EXPECT_GT(label->Width(), shortWidth) << "without AutoSize the size stays";
}

// A label measured again after each change of its font, there and back, has each time the size of
// its text in the font it has then.
TEST_F(ControlsTest, AutoSizedLabelFollowsEveryFontChangeThereAndBack) {
  auto* label = Make<TLabel>(form);
  label->SetCaption("Span 1000 MHz");
  // Measures the caption in the label's current font on a scratch bitmap; called after each
  // change, so it always uses the font as it is then.
  const auto expected = [&] {
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    bitmap.Canvas()->Font()->Assign(label->Font());
    return std::pair{bitmap.Canvas()->TextWidth("Span 1000 MHz"),
                     bitmap.Canvas()->TextHeight("Span 1000 MHz")};
  };
  // Name, height and style go there and back, so metrics left over from an earlier font would show
  // as a mismatch on a later change.
  const std::function<void()> changes[] = {
      [&] { label->Font()->SetName("Verdana"); }, [&] { label->Font()->SetHeight(-24); },
      [&] { label->Font()->SetStyle(fsBold); },   [&] { label->Font()->SetColor(clRed); },
      [&] { label->Font()->SetStyle(0); },        [&] { label->Font()->SetHeight(-11); },
      [&] { label->Font()->SetName("Arial"); },   [&] { label->Font()->SetStyle(fsItalic); },
      [&] { label->Font()->SetHeight(-24); },     [&] { label->Font()->SetStyle(fsBold); }};
  // Collects the widths to prove the changes really change the size; at least three distinct
  // widths are required.
  std::set<int> widths;
  for (const auto& change : changes) {
    change();
    EXPECT_EQ(std::pair(label->Width(), label->Height()), expected());
    widths.insert(label->Width());
  }
  EXPECT_GE(widths.size(), 3u) << "heights and weights measure apart";
}

// A control's text takes its font's colour through every font change, also after its parent's
// colour changed.
TEST_F(ControlsTest, TextTakesTheFontColourThroughEveryFontChange) {
  auto* panel = Make<TPanel>(form);
  auto* box = new TCheckBox(panel);
  box->SetParent(panel);
  const auto textColour = [&] {
    // `& 0xFFFFFF` drops the alpha byte of the QRgb.
    return NativeWidget(box)->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF;
  };
  // ColorToRGB turns the font's colour into a plain colour value for the comparison.
  const auto fontColour = [&] { return unsigned(ColorToRGB(box->Font()->Color())); };
  const std::function<void()> changes[] = {
      [&] { box->Font()->SetColor(clRed); },  [&] { box->Font()->SetHeight(-20); },
      [&] { panel->SetColor(clBlue); },       [&] { box->Font()->SetColor(clLime); },
      [&] { box->Font()->SetStyle(fsBold); }, [&] { box->Font()->SetColor(clRed); }};
  for (const auto& change : changes) {
    change();
    const unsigned bgr = fontColour();  // the class library's colours are BGR
    // Swaps the outer bytes: a BGR value 0x0000FF becomes 0xFF0000, with the middle byte left in
    // place.
    EXPECT_EQ(textColour(), (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF));
  }
}

// Renders the control's native widget into an image, so a test can read its pixels.
QImage Grab(TControl* control) { return NativeWidget(control)->grab().toImage(); }

// How two grabs of a control differ, empty when they do not: their sizes, or how many pixels differ,
// the box around them and the first one's colour in each.
std::string ImageDifference(const QImage& a, const QImage& b) {
  const auto size = [](const QImage& image) {
    return std::to_string(image.width()) + "x" + std::to_string(image.height());
  };
  // Grabs of different sizes are not compared pixel by pixel.
  if (a.size() != b.size()) return "sizes " + size(a) + " and " + size(b);
  int count = 0;
  QRect box;
  QPoint first;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        // The first differing pixel in row order, whose colours the report gives.
        if (count++ == 0) first = {x, y};
        // The union grows the box to hold every differing pixel.
        box |= QRect(x, y, 1, 1);
      }
  if (count == 0) return "";
  const auto at = [&](const QImage& image) {
    return image.pixelColor(first).name(QColor::HexArgb).toStdString();
  };
  return std::to_string(count) + " of " + std::to_string(a.width() * a.height()) +
         " pixels differ, within x " + std::to_string(box.left()) + "-" + std::to_string(box.right()) +
         ", y " + std::to_string(box.top()) + "-" + std::to_string(box.bottom()) + "; the first at (" +
         std::to_string(first.x()) + ", " + std::to_string(first.y()) + ") is " + at(a) + " then " + at(b);
}

// probe is the pixel read from the grab; expectRed tells whether it should be the picture's red.
struct StretchCase {
  const char* name;
  bool stretch;
  bool center;
  QPoint probe;
  bool expectRed;
};

void PrintTo(const StretchCase& c, std::ostream* os) {
  *os << c.name << " at (" << c.probe.x() << ", " << c.probe.y() << ")";
}

class ImageDrawing : public ControlsTest, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(ImageDrawing, PlacesThePicture) {
  const StretchCase& c = GetParam();
  auto* image = Make<TImage>(form);
  // A 40x40 image holding a 4x4 red bitmap.
  image->SetBounds(0, 0, 40, 40);
  TBitmap red;
  red.SetSize(4, 4);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(TRect(0, 0, 4, 4));
  image->Picture()->Assign(&red);
  image->SetStretch(c.stretch);
  image->SetCenter(c.center);
  QImage shot = Grab(image);
  EXPECT_EQ(shot.pixelColor(c.probe) == QColor(Qt::red), c.expectRed);
}

// Drawn at natural size the picture covers only 0..3, so (2, 2) is red and (30, 30) is not;
// stretched it fills 40x40; centred it starts at (40 - 4) / 2 = 18, covering 18..21, so (20, 20)
// is red and (2, 2) is not.
INSTANTIATE_TEST_SUITE_P(
    Controls, ImageDrawing,
    ::testing::Values(StretchCase{"NaturalTopLeft", false, false, QPoint(2, 2), true},
                      StretchCase{"NaturalNotBeyond", false, false, QPoint(30, 30), false},
                      StretchCase{"Stretched", true, false, QPoint(30, 30), true},
                      StretchCase{"Centered", false, true, QPoint(20, 20), true},
                      StretchCase{"CenteredNotCorner", false, true, QPoint(2, 2), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlsTest, PictureAssignCopiesAndNullClears) {
  auto* image = Make<TImage>(form);
  TBitmap source;
  source.SetSize(8, 6);
  image->Picture()->Assign(&source);
  // Resizing the source after Assign leaves the picture at 8x6: Assign copies rather than shares.
  source.SetSize(20, 20);
  EXPECT_EQ(image->Picture()->Width(), 8);
  EXPECT_EQ(image->Picture()->Height(), 6);
  // The cast picks the TBitmap overload; assigning null leaves the picture with no graphic.
  image->Picture()->Assign(static_cast<const TBitmap*>(nullptr));
  EXPECT_EQ(image->Picture()->Graphic(), nullptr);
}

TEST_F(ControlsTest, ImageCanvasDrawsIntoABitmapOfTheImageSize) {
  auto* image = Make<TImage>(form);
  // Drawing on the image's canvas gives the picture a bitmap of the image's 30x20 size, whose last
  // pixel is (29, 19).
  image->SetBounds(0, 0, 30, 20);
  image->Canvas()->Brush()->SetColor(clBlue);
  image->Canvas()->FillRect(TRect(0, 0, 30, 20));
  EXPECT_EQ(image->Picture()->Width(), 30);
  EXPECT_EQ(image->Picture()->Bitmap()->Canvas()->Pixels(29, 19), clBlue);
  EXPECT_EQ(Grab(image).pixelColor(15, 10), QColor(Qt::blue));
}

TEST_F(ControlsTest, OwnerDrawnListBoxPaintsItemsThroughOnDrawItem) {
  auto* list = Make<TListBox>(form);
  list->SetBounds(0, 0, 120, 200);
  list->SetStyle(lbOwnerDrawFixed);
  // With lbOwnerDrawFixed each item is 28 high and is painted only by OnDrawItem.
  list->SetItemHeight(28);
  list->Items()->Add("eins");
  // AddObject keeps a pointer beside the string, checked at the end through Objects(1).
  list->Items()->AddObject("zwei", list);
  // Selecting item 1 makes its draw state carry odSelected while item 0's does not.
  list->SetItemIndex(1);
  std::vector<int> drawn;
  std::vector<int> heights;
  std::vector<TOwnerDrawState> states;
  list->OnDrawItem = [&](TWinControl* control, int index, const TRect& rect, TOwnerDrawState state) {
    EXPECT_EQ(control, list);
    drawn.push_back(index);
    heights.push_back(rect.Height());
    states.push_back(state);
    list->Canvas()->Brush()->SetColor(index == 0 ? clRed : clLime);
    list->Canvas()->FillRect(rect);
  };
  // The grab paints the list, which calls the handler once for each of the two items.
  QImage shot = Grab(list);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], 0);
  EXPECT_EQ(drawn[1], 1);
  EXPECT_EQ(heights[0], 28);
  EXPECT_EQ(states[0] & odSelected, 0u);
  EXPECT_NE(states[1] & odSelected, 0u);
  // A point 20 right and 10 down inside item 0's rectangle, which lies in the viewport's
  // coordinates.
  QPoint inFirst = list->ItemRect(0).Left >= 0
                       ? QPoint(list->ItemRect(0).Left + 20, list->ItemRect(0).Top + 10)
                       : QPoint();
  QWidget* viewport = NativeWidget(list)->findChild<QWidget*>("qt_scrollarea_viewport");
  ASSERT_NE(viewport, nullptr);
  // The grab covers the whole list widget including its frame, so the point is mapped from the
  // viewport to the widget first.
  EXPECT_EQ(shot.pixelColor(viewport->mapTo(NativeWidget(list), inFirst)), QColor(Qt::red));
  EXPECT_EQ(list->Items()->Objects(1), list);
}

TEST_F(ControlsTest, PaintHandlerPresentsOnInvalidateAtTheNextDispatchAndOnRepaintAtOnce) {
  auto* window = new TForm(nullptr);
  window->SetBorderStyle(bsNone);
  window->SetParent(form);
  window->SetBounds(0, 0, 64, 48);
  window->Show();
  int paints = 0;
  QRect client;
  // The handler paints the window's client and receives it as the whole 64x48 rectangle.
  SetPaintHandler(window, [&](QPainter& painter, const QRect& rect) {
    ++paints;
    client = rect;
    painter.fillRect(rect, Qt::green);
  });
  // Handles pending paints from showing, so that the count starts clean.
  Application->ProcessMessages();
  int before = paints;
  window->Invalidate();
  EXPECT_EQ(paints, before) << "Invalidate only marks the window";
  Application->ProcessMessages();
  EXPECT_GT(paints, before);
  EXPECT_EQ(client, QRect(0, 0, 64, 48));
  before = paints;
  window->Repaint();
  // Repaint paints at once and exactly once.
  EXPECT_EQ(paints, before + 1);
  EXPECT_EQ(Grab(window).pixelColor(10, 10), QColor(Qt::green));
  // Removed before the window is deleted, since the handler captures this test's locals.
  SetPaintHandler(window, nullptr);
  delete window;
}

// A handler that paints every pixel hides what the control paints itself, which is then clipped
// away unpainted (its paint event still fires); while it does not, the control paints as before.
TEST_F(ControlsTest, AHandlerThatCoversTheClientLeavesTheControlsOwnPaintingClippedAway) {
  auto* window = new TForm(nullptr);
  window->SetBorderStyle(bsNone);
  window->SetParent(form);
  window->SetBounds(0, 0, 64, 48);
  window->SetColor(clRed);
  window->Show();
  int ownPaints = 0;
  window->OnPaint = [&](TObject*) { ++ownPaints; };
  bool covers = false;
  // Paints the left half only, so that what lies under the right half shows.
  SetPaintHandler(
      window,
      [](QPainter& painter, const QRect& rect) {
        painter.fillRect(0, 0, rect.width() / 2, rect.height(), Qt::green);
      },
      [&] { return covers; });
  // The window painted over blue: the colours of a pixel in the left half and in the right half.
  const auto painted = [&] {
    // Rendered over blue, so any pixel that no one paints stays blue.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    NativeWidget(window)->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return std::pair{image.pixelColor(10, 10), image.pixelColor(50, 10)};
  };
  // Not covering: the left half is the handler's green, the right half the window's own red.
  EXPECT_EQ(painted(), std::pair(QColor(Qt::green), QColor(Qt::red)));
  covers = true;
  const int before = ownPaints;
  // Covering: the right half stays blue, so the window's own painting was clipped away, yet its
  // OnPaint still fired once.
  EXPECT_EQ(painted(), std::pair(QColor(Qt::green), QColor(Qt::blue)));
  EXPECT_EQ(ownPaints, before + 1);
  SetPaintHandler(window, nullptr);
  // With no handler the window paints red across both halves.
  EXPECT_EQ(painted(), std::pair(QColor(Qt::red), QColor(Qt::red)));
  delete window;
}

// A track bar's tick marks keep their colour from its first paint on, whether or not the style has
// its groove in its pixmap cache.
TEST_F(ControlsTest, TrackBarLooksTheSameAtItsFirstPaintAsLater) {
  auto* bar = Make<TTrackBar>(form);
  bar->SetBounds(0, 0, 125, 28);
  bar->SetPosition(5);
  // With the cache cleared the first grab paints without a cached groove; the second may use one,
  // and the two must not differ.
  QPixmapCache::clear();
  const QImage first = Grab(bar);
  EXPECT_EQ(ImageDifference(first, Grab(bar)), "") << "the first paint against the next";
}

// A window shown inside another (the settings window over the main window) is painted once, its page
// control placed as it shows: placed a moment later, it would be painted again, a frame after the
// first paint put it on the screen.
TEST_F(ControlsTest, AWindowShownWithAPageControlIsPaintedOnce) {
  auto* window = new TForm(nullptr);
  window->SetBorderStyle(bsNone);
  window->SetParent(form);
  window->SetBounds(0, 0, 300, 200);
  auto* pages = new TPageControl(window);
  pages->SetParent(window);
  pages->SetBounds(4, 4, 280, 180);
  auto* sheet = new TTabSheet(window);
  sheet->SetPageControl(pages);
  sheet->SetCaption("Display");
  // Handles pending work first, so only paints after Show are counted.
  Application->ProcessMessages();
  // Counts the paint events that reach the page control's native widget.
  EventCounter paints(NativeWidget(pages), QEvent::Paint);
  window->Show();
  form->Repaint();  // a paint at once, as a click's screen is presented
  Application->ProcessMessages();
  // Exactly one paint: the page control was placed as the window showed.
  EXPECT_EQ(paints.count, 1);
  delete window;
}

TEST_F(ControlsTest, PageControlHoldsTabSheets) {
  auto* pages = Make<TPageControl>(form);
  auto* info = new TTabSheet(form);
  // A sheet joins a page control through SetPageControl; the first to join becomes the active
  // page.
  info->SetPageControl(pages);
  info->SetCaption("Info");
  auto* display = new TTabSheet(form);
  display->SetPageControl(pages);
  display->SetCaption("Display");
  auto* button = new TButton(form);
  button->SetParent(display);
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), info);
  pages->SetActivePage(display);
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  // The button on the sheet shows once its sheet is the active page.
  EXPECT_TRUE(button->Showing());
  // Deleting a sheet removes it from the page control, which leaves display at index 0.
  delete info;
  EXPECT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(pages->Pages(0), display);
}

}  // namespace

// Hooks for headless tests and tools: synthetic input and scripted answers for boxes and dialogs.
// Everything here runs on the GUI thread, except the scripting functions, which any thread may call.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace VclTest {

// True when no real display is used (QT_QPA_PLATFORM=offscreen or minimal).
bool Headless();

// ---- Synthetic input: delivered as the window system would, through the application's message
// hook and then to the control. Each returns false (and delivers nothing) when the control is not
// showing or not enabled. Positions are client pixels of the control.
bool Click(TControl* control);  // left button down and up at the centre
bool MouseDown(TControl* control, TMouseButton button, int x, int y, TShiftState shift = 0);
bool MouseMove(TControl* control, int x, int y, TShiftState shift = 0);
bool MouseUp(TControl* control, TMouseButton button, int x, int y, TShiftState shift = 0);
bool DoubleClick(TControl* control, int x, int y);
// A click that arrives while the program is busy: the left button's down and up at the centre are
// queued as the window system queues them, and delivered (through the message hook to the control)
// by the next loop that dispatches messages. False (nothing queued) when the control is not showing
// or not enabled.
bool PostClick(TControl* control);
// Left button down and up at (x, y) of the form's client area, delivered to the control the window
// system finds there: the topmost visible child under the point, whatever covers whom. Returns
// false (and delivers nothing) when the point lies outside the form or on a disabled control.
bool ClickAt(TForm* form, int x, int y);
// True when a click at (x, y) of the form's client area would reach the control (or a child of it),
// that is, when nothing else covers the control at that point.
bool Reaches(TForm* form, int x, int y, TControl* control);
// Wheel turn of `delta` (+-120 per notch) over the control at (x, y); (-1, -1): its centre.
bool Wheel(TControl* control, int delta, int x = -1, int y = -1);
bool KeyDown(TControl* control, uint16_t key, TShiftState shift = 0);
// A key pressed and released on the keyboard while the form's window has it: delivered as the window
// system delivers it, to where that window sends its keys (the control holding its keyboard, else the
// form): the shortcut override first, then the press and the release, each to where the keyboard is
// as it arrives. False (nothing sent) when the window is not shown.
bool PressKey(TForm* form, uint16_t key, TShiftState shift = 0);
// Letters and digits typed that way, one key each (upper-case letters with Shift); false for any
// other character (nothing after it is typed).
bool TypeKeys(TForm* form, const std::string& keys);
// The control that the form's window sends its keys to: the control holding its keyboard, else the
// window's own form (for a form inside another form, the outer one's window counts).
TControl* KeyboardHolder(TForm* form);
// Types text into an edit or combo box as the user would.
bool TypeText(TControl* control, const std::string& text);
// Resizes a form as the user would by dragging its border (OnCanResize may veto or change it).
void UserResize(TForm* form, int width, int height);
// Presses the form's close button.
void CloseButton(TForm* form);
// A press of the form's close button while the program is busy: the window system's close request
// is queued to the form's window and delivered by the next loop that dispatches messages, after the
// input queued before it (PostClick).
void PostCloseRequest(TForm* form);

// ---- Scripted answers for message boxes and dialogs, consumed in order ----
// A message box returns the next scripted button; an open/save dialog returns the next scripted
// file name (empty: cancelled), given as in the dialog: with its DefaultExt where it has no
// extension; a colour dialog the next scripted colour or cancel. Without a scripted answer, a
// message box returns its default button and a dialog is cancelled.
void ScriptMessageBoxAnswer(int id);                       // IDOK, IDYES, IDNO, IDCANCEL, ...
void ScriptFileDialogAnswer(const std::string& fileName);  // "" cancels
void ScriptColorDialogAnswer(TColor color);
void ScriptDialogCancel();
void ClearScriptedAnswers();
// Headless boxes and dialogs are shown on the offscreen screen and wait until they are closed (by
// a termination signal or DismissDialogs), as with a display; off: they answer at once.
void SetHeadlessDialogsWait(bool on);
// Forgets a termination signal and a dismissal of the dialogs, so that a test can start afresh.
void ResetTermination();
int ScriptedAnswersLeft();

// Every box and dialog shown so far (caption and text), oldest first; Clear empties it.
struct ShownBox {
  std::string caption;
  std::string text;
  int answer = 0;
};
std::vector<ShownBox> ShownBoxes();
void ClearShownBoxes();

// ---- Timers: `held` is asked about every tick as it falls due (under a dispatch hold too; the one
// tick that runs for a hold when it ends is not asked again); the ticks it answers true for are
// dropped, so a test can look at a state that a timer would clear after a while, however slowly the
// run goes. An empty function releases all timers.
void HoldTimerTicks(std::function<bool(const TTimer*)> held);

// ---- The window system's pace: from now on the first expose of a form's window after each show
// reaches the window `milliseconds` late (0: as the window system sends it), as on a busy display
// server; the window is painted only then.
void DelayFirstExpose(unsigned milliseconds);
// The wait of ProcessMessages for new windows: `watch` hears of each form a wait begins to wait for
// and of each it gives up on at its bound. An empty function stops it.
enum class FirstPaintWait { Begins, GivesUp };
void WatchFirstPaintWaits(std::function<void(const TForm* form, FirstPaintWait what)> watch);
// What the window system holds for the form's window (what it shows of it), as a 32-bit bitmap of
// the window's size; an empty bitmap when it holds nothing.
void CaptureWindow(TForm* form, TBitmap* bitmap);

// ---- Who holds the keyboard: what the last question to the X server cost, its round trips (the
// requests sent together count once) and its requests. Nothing (zeros) without X.
struct KeyboardQuestionCost {
  int roundTrips = 0;
  int requests = 0;
};
KeyboardQuestionCost LastKeyboardQuestionCost();
// Hears of each form that shows once it has decided whether it takes the keyboard, before its window
// is mapped: a test can hold the program there. An empty function stops it.
void WatchShowDecisions(std::function<void(const TForm* form)> watch);
// How long a window shown again waits, before its states are written and it is mapped, for the window
// manager to withdraw it from its last show (2 s unless set).
void SetWithdrawalWait(std::chrono::milliseconds bound);
// The platform's own X connection (the X server's clock, the operator's clicks): the window it reads the
// clock by (0 while it has none), how often data on its socket has woken the program, whether it is open
// (opened at the first hide of a modal window or of a window that holds the keyboard; not once broken),
// whether it hears the clicks (XInput 2.2) and the descriptor of its socket.
struct OwnXConnection {
  unsigned long clockWindow = 0;
  int wakeups = 0;
  bool open = false;
  bool hearsClicks = false;
  int descriptor = -1;  // kept once it has broken and been closed; -1 before it opens
};
OwnXConnection OwnXConnectionState();
// The own X connection, when it opens after this call, hears no clicks, as on an X server without the
// XInput extension (2.2).
void HearNoClicks();

// ---- The watch for the operator's turn after a window shown in place took the keyboard ----
// Hears of each form shown in place of the hidden keyboard window as it takes the keyboard once
// exposed: at the stage Timed once the take's time is read from the X server's clock, before the focus
// request; at Asked once the request is sent, before anything judges whether it holds the keyboard. A
// test can hold the program there. An empty function stops it.
enum class TakeStage { Timed, Asked };
void WatchKeyboardTakes(std::function<void(const TForm* form, TakeStage stage)> watch);
// How many moves of the keyboard away from their windows the watches have judged so far (a request for
// attention a move brought has reached the X server by then), counted from the start of the process.
int TurnMovesJudged();
// The file descriptors the watches that run now hold (their X connections and stop pipes).
std::vector<int> TurnWatchDescriptors();

// ---- The keyboard's return from a modal window: `watch` hears of each modal window of the process (a
// form shown modal, a box, a dialog, a box a dialog of the toolkit raises) once it has hidden and the X
// server has unmapped it, before the program asks for the keyboard's return to the window it blocked:
// a test can hold the program there. An empty function stops it.
void WatchModalWindowsHidden(std::function<void()> watch);

// ---- Process-wide caches of the toolkit ----
// Empties the style's cache of drawn control pictures. A program run that ends with its process
// leaves this cache behind with it; a tool that starts the program many times in one process (the
// soak) calls this between runs, as a new process would start with it empty. Its size is bounded
// by the toolkit either way.
void ClearStyleCache();

}  // namespace VclTest

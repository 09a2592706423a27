// A window the program shows on its own while the operator works in another program asks the window
// manager for attention. The request goes into the window's _NET_WM_STATE rather than through Qt's
// alert, which asks only of a window the window manager already holds: written before the map, the
// window manager takes it on with the window, on whichever desktop it puts it (a hidden desktop never
// exposes it). A window shown again first waits until the window manager has withdrawn it from its last
// show (mapped before that, openbox can leave it unmanaged), and its states (the request, a passive
// modal window's modal state) are asked again by the client message once it is mapped: a window manager
// still busy with the withdrawal erases what was written before the map. With no window manager, which
// would take a request for attention back as its window gets the keyboard, the program does.
#include "platform/vcl/Attention.h"

#include <QGuiApplication>
#include <QWindow>

#include <chrono>
#include <thread>

#include "platform/vcl/PassiveModal.h"
#include "platform/vcl/ProgramWindows.h"
#include "platform/vcl/TestHooks.h"
#include "platform/vcl/XWindowState.h"

namespace {

const char* const attentionState = "_NET_WM_STATE_DEMANDS_ATTENTION";
// How long a window shown again waits for the window manager to withdraw it from its last show.
std::chrono::milliseconds withdrawalWait{2000};  // test hook: SetWithdrawalWait
// The program may have asked for attention: until then no window of it holds a request to take back.
bool attentionMayBeAsked = false;

}  // namespace

namespace vcl {

void AwaitWithdrawal(QWidget* window) {
  if (window->isVisible() || !window->windowHandle()) return;
  const auto givesUp = std::chrono::steady_clock::now() + withdrawalWait;
  while (x11::HeldByWindowManager(window) && std::chrono::steady_clock::now() < givesUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void SetAttentionWhenShown(QWidget* window, bool asks) {
  if (asks) {
    window->winId();  // the native window, unmapped, for the window manager's hints
    AttentionMayBeAsked();
  }
  x11::SetStateOfUnmappedWindow(x11::StateLock(), window, attentionState, asks);
}

void AskStatesOnceMapped(QWidget* window) {
  x11::AskStatesOfMappedWindow(window, attentionState,
                               IsPassiveModal(window) ? "_NET_WM_STATE_MODAL" : nullptr);
}

void AskForAttention(QWidget* window) {
  AttentionMayBeAsked();
  if (x11::WindowManagerRuns())
    x11::AskStatesOfMappedWindow(window, attentionState, nullptr);
  else
    x11::SetStateOfUnmappedWindow(x11::StateLock(), window, attentionState, true);
}

void AttentionMayBeAsked() { attentionMayBeAsked = true; }

// Qt's focus event can be old (read after a busy spell, the keyboard gone since), so the X server is
// asked whether the window holds it, under the lock on the states: a turn watch that asks for
// attention meanwhile (TurnWatch.h) does so before the question or after the state is taken back.
void TakeBackAttentionWithTheKeyboard() {
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focus) {
    if (!attentionMayBeAsked) return;
    QWidget* window = WidgetOfWindow(focus);
    if (!window || x11::WindowManagerRuns()) return;
    const x11::StateLock held;
    if (HoldsTheKeyboard(window)) x11::SetStateOfUnmappedWindow(held, window, attentionState, false);
  });
}

}  // namespace vcl

void VclTest::SetWithdrawalWait(std::chrono::milliseconds bound) { withdrawalWait = bound; }

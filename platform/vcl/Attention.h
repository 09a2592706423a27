// A window the program shows without the keyboard asks the window manager for the operator's
// attention, and the states a window is given before it maps (that request, the modal state of a
// passive modal window) reach the window manager (Attention.cpp). Only platform/vcl includes this.
#pragma once
#include <QWidget>

namespace vcl {

// Before a window hidden earlier shows again: a window manager that still holds it from its last show
// is given the time to withdraw it, up to a bound. A window mapped again before that can be lost to
// the window manager, and the withdrawal erases the states written on it for the new show.
void AwaitWithdrawal(QWidget* window);
// Before the window shows: shown without the keyboard, it asks the window manager for the
// operator's attention as the window manager takes it on, on whichever desktop it puts it; shown
// with the keyboard, it asks for none (a request left from an earlier show is taken back). With no
// window manager a window of the program takes its request back once it gets the keyboard.
void SetAttentionWhenShown(QWidget* window, bool asks);
// Once a window shown without the keyboard is mapped: the states it was given before the map (the
// request for attention, the modal state of a passive modal window) are asked again of the window
// manager. A window hidden and shown again at once can still be in the window manager's hands from its
// last show (AwaitWithdrawal has a bound), and the withdrawal then erases what was written before the map.
void AskStatesOnceMapped(QWidget* window);
// Asks for the operator's attention on a mapped window: the window manager owns the state of a window
// it holds; with none, the state is written on the window.
void AskForAttention(QWidget* window);
// A request for attention may come from now on other than by SetAttentionWhenShown or AskForAttention:
// the watch for a turn after a take (TurnWatch.h) asks on a connection of its own.
void AttentionMayBeAsked();
// With no window manager nobody takes a request for attention back: a window of the program that gets
// the keyboard (the operator gave it, or a click on a window it blocks brought it up) takes back its
// own, as a window manager does. Connected once, as the application starts (ConnectWindowRules); it asks
// nothing of the X server before the program may first have asked for attention.
void TakeBackAttentionWithTheKeyboard();

}  // namespace vcl

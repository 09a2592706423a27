// A window that holds the keyboard asks for the operator's attention once the keyboard leaves it for
// another program, watched on an X connection and a thread of their own (XAttentionWatch.cpp), so that
// the request goes out while the program is busy. Only platform/vcl includes this.
#pragma once
#include <QWidget>

#include <memory>

namespace vcl::x11 {

// From its making until its end, or until the window is unmapped: once the X input focus moves from
// the window to a window of another client, the window asks for attention (the window manager's client
// message, which it takes only for a window it does not see focused, so the request goes out after the
// move; with none, its _NET_WM_STATE), once. A move to a window of the program, to none, to PointerRoot
// or to the root is not a turn to another program. Nothing without X.
class AttentionOnTurnAway {
 public:
  explicit AttentionOnTurnAway(QWidget* window);
  ~AttentionOnTurnAway();  // the watch ends before this returns
  AttentionOnTurnAway(const AttentionOnTurnAway&) = delete;
  AttentionOnTurnAway& operator=(const AttentionOnTurnAway&) = delete;

 private:
  struct Watch;
  std::unique_ptr<Watch> watch_;
};

}  // namespace vcl::x11

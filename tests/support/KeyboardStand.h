// Where a form's keyboard stands, for the tests of the keyboard rule.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestHooks.h"

namespace testkeyboard {

// The keyboard is on a control the operator sees and can use, or on the form itself.
inline testing::AssertionResult OnAShownControlOrTheForm(TForm* form) {
  TControl* holder = VclTest::KeyboardHolder(form);
  if (holder == form) return testing::AssertionSuccess();
  auto* win = dynamic_cast<TWinControl*>(holder);
  if (!win) return testing::AssertionFailure() << "the keyboard is on no control of the window";
  if (win->CanFocus()) return testing::AssertionSuccess();
  const std::string called = win->Name().empty() ? "a control" : win->Name();
  return testing::AssertionFailure() << "the keyboard is on " << called << ", which is "
                                     << (win->Showing() ? "disabled" : "hidden");
}

}  // namespace testkeyboard

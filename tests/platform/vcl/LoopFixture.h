// The fixture of the tests that run the application's message loop: a fresh application state for
// each test (no idle or message handler, no main form shown by Run, no scripted answers or recorded
// boxes), restored when the test ends.
#pragma once
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestHooks.h"

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    Application->OnIdle = nullptr;
    Application->OnMessage = nullptr;
    Application->SetShowMainForm(false);
    VclTest::ClearScriptedAnswers();
    VclTest::ClearShownBoxes();
  }
  void TearDown() override {
    Application->OnIdle = nullptr;
    Application->SetShowMainForm(true);
    VclTest::HoldTimerTicks(nullptr);
    VclTest::SetHeadlessDialogsWait(false);
    VclTest::ResetTermination();
  }
};

// Pumps until done() holds; a generous bound turns a hang into a failure.
template <class Pred>
bool PumpUntil(Pred done) {
  for (int i = 0; i < 20000 && !done(); ++i) {
    Application->ProcessMessages();
    if (!done()) Sleep(1);
  }
  return done();
}

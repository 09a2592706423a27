/*
 * Builds a frame with two radio groups (sweep range and module) and two buttons that copy the
 * device's filter records to files and back. Clicking a radio button only forwards to OnChange,
 * and the receiver reads the choice through CheckRange and CheckModule. Both button handlers do
 * nothing while the link is down or IOCtrl is null. Each gathers every record first (from the
 * device or from the files) and only then writes. Each device call takes HardwareLock on its own,
 * and a failed call clears LinkUp.
 */
#include "service/Filterframeunit.h"

#include <cstdint>
#include <exception>

#include "device/InOut.h"
#include "platform/rtl/SysUtils.h"
#include "service/ServiceInput.h"
#include "base/Globals.h"
#include "base/Guard.h"
#include "base/HardwareLockGuard.h"

namespace {
using RecordBytes = std::array<uint8_t, FilterRecordFileSize>;

// Record numbers passed here come only from the loops over 0 to FilterRecordCount - 1.
std::string FilterFilePath(int record) { return ProgramFolder + FilterFileName(record); }

// The owner frees the button and the parent group box shows it; the checked state is set here,
// before any OnClick is attached.
TRadioButton* MakeRadio(TComponent* owner, TWinControl* parent, const char* caption, int y, bool checked) {
  TRadioButton* rb = new TRadioButton(owner);
  rb->SetParent(parent);
  rb->SetBounds(8, y, 100, 20);
  rb->SetCaption(caption);
  rb->SetChecked(checked);
  return rb;
}
}  // namespace

// A number outside the table gives an empty name instead of reading past the array, so messages
// built from it stay valid.
const char* FilterFileName(int record) {
  static const char* const names[FilterRecordCount] = {"Filter_W_0.fil", "Filter_W_1.fil", "Filter_W_2.fil",
                                                       "Filter_A_3.fil", "Filter_A_4.fil", "Filter_A_5.fil"};
  return record >= 0 && record < FilterRecordCount ? names[record] : "";
}

TFilterUserFrame::TFilterUserFrame(TComponent* AOwner) : TModeFrameBase(AOwner) {
  SetBounds(0, 0, 220, 250);
  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetParent(this);
  GroupBox1->SetBounds(8, 8, 200, 90);
  GroupBox1->SetCaption("Sweep");
  RB1 = MakeRadio(this, GroupBox1, "18 MHz", 18, true);
  RB2 = MakeRadio(this, GroupBox1, "4 MHz", 40, false);
  RB3 = MakeRadio(this, GroupBox1, "1 MHz", 62, false);
  GroupBox2 = new TGroupBox(this);
  GroupBox2->SetParent(this);
  GroupBox2->SetBounds(8, 104, 200, 68);
  GroupBox2->SetCaption("Modul");
  RBModWobbel = MakeRadio(this, GroupBox2, "Wobbel", 18, true);
  RBModAudio = MakeRadio(this, GroupBox2, "Audio", 40, false);
  // Handlers after the initial selection, so that building the frame starts nothing.
  for (TRadioButton* rb : {RB1, RB2, RB3}) rb->OnClick = [this](TObject* s) { OnRBSweepClick(s); };
  for (TRadioButton* rb : {RBModWobbel, RBModAudio}) rb->OnClick = [this](TObject* s) { OnRBModulClick(s); };
  Button1 = new TButton(this);
  Button1->SetParent(this);
  Button1->SetBounds(8, 180, 200, 25);
  Button1->SetCaption("Save Filter from PIC");
  Button1->OnClick = [this](TObject* s) { OnSaveFilterButClick(s); };
  Button2 = new TButton(this);
  Button2->SetParent(this);
  Button2->SetBounds(8, 210, 200, 25);
  Button2->SetCaption("Save Filter to PIC-EEPROM");
  Button2->OnClick = [this](TObject* s) { OnUpdateEEPROMButClick(s); };
}

// RB3 is tested first: 1 MHz gives 2, 4 MHz gives 1, and 18 MHz (or nothing checked) gives 0.
int TFilterUserFrame::CheckRange() const { return RB3->Checked() ? 2 : (RB2->Checked() ? 1 : 0); }
// Audio gives 1; Wobbel or no choice gives 0.
int TFilterUserFrame::CheckModule() const { return RBModAudio->Checked() ? 1 : 0; }

// Forwards the click only; the listener reads the new selection through CheckRange and
// CheckModule.
void TFilterUserFrame::OnRBSweepClick(TObject* Sender) {
  if (OnChange) OnChange(Sender);
}

void TFilterUserFrame::OnRBModulClick(TObject* Sender) {
  if (OnChange) OnChange(Sender);
}

void TFilterUserFrame::OnSaveFilterButClick(TObject*) {
  Guarded("TFilterUserFrame::OnSaveFilterButClick", [&] {
    if (!LinkUp || !IOCtrl) return;
    // All six records are read before a file is written, so a failed read leaves no mixed backup.
    std::array<RecordBytes, FilterRecordCount> records{};
    for (int k = 0; k < FilterRecordCount; ++k) {
      // The lock is held for one record and released between records.
      HardwareLockGuard lock;
      if (!IOCtrl->ReadFilterRecord(static_cast<uint8_t>(k), records[static_cast<size_t>(k)].data())) {
        // A failed read takes the link down and returns before any file is opened.
        LinkUp = 0;
        return;
      }
    }
    for (int k = 0; k < FilterRecordCount; ++k) {
      try {
        // A write failure stops at file k: the files before it already hold the new data, and the
        // later ones keep their old contents.
        SaveFilterRecord(records[static_cast<size_t>(k)].data(), FilterFilePath(k));
      } catch (const std::exception& e) {
        ShowServiceMessage(std::string(FilterFileName(k)) + " could not be written: " + e.what());
        return;
      }
    }
  });
}

void TFilterUserFrame::OnUpdateEEPROMButClick(TObject*) {
  Guarded("TFilterUserFrame::OnUpdateEEPROMButClick", [&] {
    if (!LinkUp || !IOCtrl) return;
    // Every file is read and checked (present, readable, holding at least the record's 40 bytes)
    // before the question, so a bad file never leaves the EEPROM with some records restored and
    // others not.
    std::array<RecordBytes, FilterRecordCount> records{};
    for (int k = 0; k < FilterRecordCount; ++k) {
      try {
        LoadFilterRecord(records[static_cast<size_t>(k)].data(), FilterFilePath(k));
      } catch (const std::exception& e) {
        ShowServiceMessage(std::string(FilterFileName(k)) + " cannot be used (" + e.what() +
                           "); nothing was written to the device");
        return;
      }
    }
    // The question comes only after every file has loaded; any answer but Yes leaves the device
    // untouched.
    if (MessageBox("EEPROM wirklich updaten ?", "Filterdaten in EEPROM schreibrn",
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    for (int k = 0; k < FilterRecordCount; ++k) {
      HardwareLockGuard lock;
      // A failed write takes the link down; the records written before it stay written.
      if (!IOCtrl->WriteFilterRecord(static_cast<uint8_t>(k), records[static_cast<size_t>(k)].data())) {
        LinkUp = 0;
        return;
      }
    }
  });
}

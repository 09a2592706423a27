// A program of the platform alone for the window-manager tests: a main form, and a timer that shows
// a window on its own when a request file appears in the folder named by its argument ("box": a
// message box with Yes and No, "form": a form shown modal, "show": a form shown). The answer of a box
// or modal form is written to the file "answer" in that folder; "replace": the main form hides and a
// form shows in its place. A "hold" request makes the program busy: once its main form holds the
// keyboard ("hold-away": once it does not) it writes "holding" and reads no events until the next
// request, so a window it shows then follows a turn of the keyboard it has not read. The program
// writes "started" once its main form has taken the keyboard at the start.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace fs = std::filesystem;

namespace {

// Takes the request: true when the file was there.
bool Requested(const fs::path& file) {
  std::error_code error;
  return fs::remove(file, error);
}

void WriteAnswer(const fs::path& folder, int answer) {
  const fs::path written = folder / "answer.new";
  std::ofstream(written) << answer << "\n";
  fs::rename(written, folder / "answer");
}

// Busy until another request file appears: no event is read meanwhile. Waits first until the events
// read tell that the main form holds the keyboard (or, asked so, that it does not).
void HoldEvents(const fs::path& folder, TForm* main, bool mainActive) {
  while (main->Active() != mainActive) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::ofstream(folder / "holding") << "";
  const auto requested = [&] {
    for (const char* request : {"box", "form", "show", "replace"})
      if (fs::exists(folder / request)) return true;
    return false;
  };
  // Ends also when the folder has gone with the test that made it.
  while (!requested() && fs::exists(folder)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Writes "started" once the events read tell that the main form has taken the keyboard at the start.
void NoteTheStart(const fs::path& folder, TForm* main) {
  static bool noted = false;
  if (noted || !main->Active()) return;
  noted = true;
  std::ofstream(folder / "started") << "";
}

// The main form hides and a form shows in its place.
void ShowInPlaceOfMain(TForm* main, std::unique_ptr<TForm>& shown) {
  main->Hide();
  shown = std::make_unique<TForm>(nullptr);
  shown->SetCaption("Form in place of the main form");
  shown->SetBounds(0, 0, 300, 150);
  shown->Show();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <request folder>\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  Application->Initialize();
  TForm* main = nullptr;
  Application->CreateForm(main);
  main->SetCaption("Passive window main");
  main->SetBounds(0, 0, 600, 500);
  std::unique_ptr<TForm> shown;
  TTimer timer(nullptr);
  timer.SetInterval(50);
  timer.OnTimer = [&](TObject*) {
    NoteTheStart(folder, main);
    if (Requested(folder / "hold")) HoldEvents(folder, main, true);
    if (Requested(folder / "hold-away")) HoldEvents(folder, main, false);
    if (Requested(folder / "replace")) ShowInPlaceOfMain(main, shown);
    if (Requested(folder / "box"))
      WriteAnswer(folder, MessageBox("Raised on its own", "Passive box", MB_YESNO));
    if (Requested(folder / "form")) {
      TForm form(nullptr);
      form.SetCaption("Passive form");
      form.SetBounds(350, 300, 300, 150);
      WriteAnswer(folder, form.ShowModal());
    }
    if (Requested(folder / "show")) {
      shown = std::make_unique<TForm>(nullptr);
      shown->SetCaption("Shown form");
      shown->SetBounds(350, 300, 300, 150);
      shown->Show();
    }
  };
  Application->Run();
  return 0;
}

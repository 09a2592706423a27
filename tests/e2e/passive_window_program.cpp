// A program of the platform alone for the window-manager tests: a main form, and a timer that shows
// a window on its own when a request file appears in the folder named by its argument ("box": a
// message box with Yes and No, "form": a form shown modal, "show": a form shown). The answer of a box
// or modal form is written to the file "answer" in that folder. A "hold" request makes the program
// busy: once its main form holds the keyboard it writes "holding" and reads no events until the next
// request, so a window it shows then follows a turn of the keyboard it has not read.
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

// Busy until a request file other than "hold" appears: no event is read meanwhile. Waits first for
// the main form to hold the keyboard, as far as the events read tell.
void HoldEvents(const fs::path& folder, TForm* main) {
  while (!main->Active()) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::ofstream(folder / "holding") << "";
  const auto requested = [&] {
    for (const char* request : {"box", "form", "show"})
      if (fs::exists(folder / request)) return true;
    return false;
  };
  while (!requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
    if (Requested(folder / "hold")) HoldEvents(folder, main);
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

// A program of the platform alone for the window-manager tests: a main form with an edit, and timers
// that show a window on its own when a request file appears in the folder named by its argument
// ("box": a message box with Yes and No, "form": a form with an edit and an OK button shown modal,
// "colour": the colour dialog, "show": a form shown, "reshow": the modal form shown again, not modal,
// "replace": the main form hidden and another form shown in its place). A request can come while the
// window of another shows. The answer of a box, modal form or dialog is written to the file "answer"
// in that folder, the text of the modal form's edit, once it closes, to the file "edited", and the
// text of the main form's edit, as it changes, to "main-typed". The program writes "started" once its
// main form has taken the keyboard at the start. SIGTERM ends the program with exit code 0 whatever it
// waits for, its forms freed as at any end.
//
// A "hold" request makes the program busy: once its main form holds the keyboard ("hold-away": once it
// does not) it writes "holding" and reads no events until the next request, so a window it shows then
// follows a turn of the keyboard it has not read. "hide-hold" hides the main form, writes "holding",
// reads no events until "go" comes, and then shows a form in its place; the form shown in place has an
// edit, whose text, as it changes, goes to "in-place-typed". "hide-hold-<point>" does the same and holds
// the show at the point named: it writes the file "<point>" there and reads no events until "go" comes
// again. The points: "shown", once the form in place is shown; "decided", once it has decided whether it
// takes the keyboard, before its window is mapped; "exposed", once it has been painted (it is exposed,
// and takes the keyboard then), as the whole program holds with its exit screen; "timed", once the
// time of its take of the keyboard as it was exposed has been read, before it asks; "taken", once it has
// asked for the keyboard, before anything judges whether it holds it. A point is one line of
// holdPoints. "mark" writes the count of its requests to "marked": the program has read the events that
// came before.
//
// "again" hides the form of "show" and shows it at once, writes the round to "hidden" after the hide and
// to "reshown" after the show, and does so again on each "next" until "done", reading no events
// meanwhile. "form-twice" shows the modal form modal, and once it closes writes its answer to "closed"
// and shows it modal again at once; "close" closes it (Cancel); each show of the modal form writes the
// count of its shows to "modal-shown". A "patient" request lets a window shown again wait up to two
// minutes for the window manager to withdraw it from its last show. "hide-main" hides the main form;
// "show-main" shows it again and, once it is painted, writes "main-shown".
//
// A "native" request gives a panel of the main form, and a form that is not shown, X windows of their
// own; an "asked-show" request shows a form as "show" does and writes what its question of who holds
// the keyboard cost to the file "asked" ("<round trips> <requests>"). "own-connection" writes the state
// of the platform's own X connection to the file "own-state": "<clock window> <wakeups> <open> <hears
// clicks>" (the last two 0 or 1). "no-clicks" has that connection, opened later (at the first hide of a
// modal window or of a window that holds the keyboard), hear no clicks, as on an X server without the
// XInput extension (2.2).
//
// The watch for the operator's turn once the form in place has taken the keyboard: "watch-judged"
// writes to "judged" how many moves of the keyboard away from their windows the watches have judged so
// far; "spawn" starts a child process while they run and writes the count of their descriptors to
// "watch-descriptors" and, to "inherited", those the child has open too (what each names, a line each).
//
// "open-box", "save-box", "open-colour" and "open-form" show the open (or save) dialog on the folder
// "files", write the name chosen to "chosen" and show at once a box with OK ("Not loaded"), the colour
// dialog or the modal form, whose answer goes to "answer". "open-only" shows the open dialog, and
// "save-asking" the save dialog that asks before it replaces a file, on the folder "files", and writes
// the name chosen to "chosen" ("" when cancelled).
//
// "hold-at-close" has the next modal window that closes hold the program once its window is unmapped,
// before the keyboard goes back to the window it blocked: the program writes "held-at-close" there and
// reads no events until "go" comes. It writes "holds-at-close" once the request is taken.
// "reuse-descriptor" writes "holding-connection" and reads no events until "go" comes (meanwhile the
// platform's own X connection can be killed); then it hides the main form, whose hide looks at the X
// server's clock on that connection, opens descriptors until a pipe's reading end takes the number the
// connection's socket had, writes a byte into the pipe, shows the main form again and writes the number
// to "reused" ("-1" when the number could not be taken again).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Native.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestHooks.h"

namespace fs = std::filesystem;

namespace {

// Takes the request: true when the file was there.
bool Requested(const fs::path& file) {
  std::error_code error;
  return fs::remove(file, error);
}

void WriteFile(const fs::path& folder, const std::string& name, const std::string& text) {
  const fs::path written = folder / (name + ".new");
  std::ofstream(written) << text;
  std::error_code error;  // the folder may have gone with the test that made it
  fs::rename(written, folder / name, error);
}

void WriteAnswer(const fs::path& folder, int answer) {
  WriteFile(folder, "answer", std::to_string(answer) + "\n");
}

// The program is asked to end (SIGTERM, as the tests end it) or its folder has gone with the test that
// made it: a busy wait gives up, so that the program ends as it would when idle.
bool Ending(const fs::path& folder) { return Application->TerminationRequested() || !fs::exists(folder); }

// Busy until one of the request files appears, which it takes: no event is read meanwhile. Ends with
// an empty name when the program is ending.
std::string AwaitRequest(const fs::path& folder, const std::vector<std::string>& names) {
  while (!Ending(folder)) {
    for (const std::string& name : names)
      if (Requested(folder / name)) return name;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

// Busy until another request file appears: no event is read meanwhile. Waits first until the events
// read tell that the main form holds the keyboard (or, asked so, that it does not).
void HoldEvents(const fs::path& folder, TForm* main, bool mainActive) {
  while (main->Active() != mainActive && !Ending(folder)) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::ofstream(folder / "holding") << "";
  const auto requested = [&] {
    for (const char* request : {"box", "form", "reshow", "show", "replace"})
      if (fs::exists(folder / request)) return true;
    return false;
  };
  while (!requested() && !Ending(folder)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

using Action = std::function<void()>;

// The points where the show of a form in place of the hidden main form can hold ("hide-hold-<name>";
// "hide-hold" has none): there the program writes the file "<name>" and reads no events until "go"
// comes. Each runs the show with the hold at its point.
struct HoldPoint {
  const char* name;
  void (*showWithHold)(const Action& show, const Action& hold);
};

void ShowWithoutHold(const Action& show, const Action&) { show(); }

void HoldOnceShown(const Action& show, const Action& hold) {
  show();
  hold();
}

void HoldOncePainted(const Action& show, const Action& hold) {
  show();
  Application->ProcessMessages();  // up to the form's first paint
  hold();
}

// Holds where the platform's watch (a test hook) hears of the form shown, while the show goes on.
template <void (*Watch)(std::function<void(const TForm*)>)>
void HoldInHook(const Action& show, const Action& hold) {
  Watch([&](const TForm*) { hold(); });
  show();
  Watch(nullptr);
}

// Holds at the stage of the form's take of the keyboard, which comes as the form is exposed after its
// show: the program reads events up to it.
template <VclTest::TakeStage holdStage>
void HoldAtTheTake(const Action& show, const Action& hold) {
  bool taken = false;
  VclTest::WatchKeyboardTakes([&](const TForm*, VclTest::TakeStage stage) {
    if (stage != holdStage) return;
    taken = true;
    hold();
  });
  show();
  while (!taken && !Application->TerminationRequested()) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  VclTest::WatchKeyboardTakes(nullptr);
}

const HoldPoint holdPoints[] = {
    {"", ShowWithoutHold},
    {"shown", HoldOnceShown},
    {"decided", HoldInHook<VclTest::WatchShowDecisions>},  // whether it takes the keyboard; before the map
    {"exposed", HoldOncePainted},                          // exposed: it takes the keyboard then
    {"timed", HoldAtTheTake<VclTest::TakeStage::Timed>},   // the take's time read; not yet asked
    {"taken", HoldAtTheTake<VclTest::TakeStage::Asked>},   // asked for the keyboard; not yet judged
};

// What the descriptor names, as the process's descriptor table shows it ("pipe:[1234]", "socket:[5678]").
std::string Target(const fs::path& descriptor) {
  std::error_code error;
  const fs::path target = fs::read_symlink(descriptor, error);
  return error ? "" : target.string();
}

// Starts a child process while the turn watches run and writes the count of the watches' descriptors to
// "watch-descriptors" and, to "inherited", those of them the child has open too (what each names, a
// line each).
void WriteInheritedDescriptors(const fs::path& folder) {
  const std::vector<int> watched = VclTest::TurnWatchDescriptors();
  const fs::path listing = folder / "child-descriptors";
  std::system(("ls -l /proc/self/fd/ > '" + listing.string() + "'").c_str());
  std::ifstream child(listing);
  const std::string childs((std::istreambuf_iterator<char>(child)), std::istreambuf_iterator<char>());
  std::string inherited;
  for (int descriptor : watched) {
    const std::string target = Target(fs::path("/proc/self/fd") / std::to_string(descriptor));
    if (!target.empty() && childs.find(target) != std::string::npos) inherited += target + "\n";
  }
  WriteFile(folder, "watch-descriptors", std::to_string(watched.size()));
  WriteFile(folder, "inherited", inherited);
}

// Writes "started" once the events read tell that the main form has taken the keyboard at the start.
void NoteTheStart(const fs::path& folder, TForm* main) {
  static bool noted = false;
  if (noted || !main->Active()) return;
  noted = true;
  std::ofstream(folder / "started") << "";
}

// Opens descriptors until the reading end of a new pipe takes the number, and writes a byte into the pipe,
// which is left open: a watch still on that number finds it readable. False when the number is taken.
bool PipeOnDescriptor(int number) {
  std::vector<int> below;  // the free numbers below it, taken meanwhile
  int fd = -1;
  while ((fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0 && fd < number) below.push_back(fd);
  bool taken = fd == number;
  if (fd >= 0) close(fd);
  int ends[2] = {-1, -1};
  taken = taken && pipe2(ends, O_CLOEXEC) == 0 && ends[0] == number && write(ends[1], "x", 1) == 1;
  for (const int each : below) close(each);
  return taken;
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
  auto* mainEdit = new TEdit(main);  // the main form owns it and frees it as the program ends
  mainEdit->SetParent(main);
  mainEdit->SetBounds(10, 100, 200, 24);
  mainEdit->OnChange = [&folder, mainEdit](TObject*) {
    WriteFile(folder, "main-typed", mainEdit->Caption());
  };
  TForm modal(nullptr);
  modal.SetCaption("Passive form");
  modal.SetBounds(350, 300, 300, 150);
  TEdit edit(&modal);
  edit.SetParent(&modal);
  edit.SetBounds(10, 10, 200, 24);
  TButton ok(&modal);
  ok.SetParent(&modal);
  ok.SetCaption("OK");
  ok.SetBounds(10, 60, 75, 25);
  ok.SetModalResult(mrOk);
  int modalShows = 0;
  modal.OnShow = [&](TObject*) { WriteFile(folder, "modal-shown", std::to_string(++modalShows)); };
  std::unique_ptr<TForm> shown, inPlace;
  // A timer for each request: a timer does not fire again while its handler runs, so one request
  // comes while the window of another shows.
  std::vector<std::unique_ptr<TTimer>> timers;
  const auto onRequest = [&](const std::string& request, std::function<void()> handle) {
    auto& timer = timers.emplace_back(std::make_unique<TTimer>(nullptr));
    timer->SetInterval(50);
    timer->OnTimer = [&folder, request, handle](TObject*) {
      if (Requested(folder / request)) handle();
    };
  };
  TTimer startWatch(nullptr);
  startWatch.SetInterval(50);
  startWatch.OnTimer = [&](TObject*) { NoteTheStart(folder, main); };
  onRequest("hold", [&] { HoldEvents(folder, main, true); });
  onRequest("hold-away", [&] { HoldEvents(folder, main, false); });
  onRequest("box", [&] { WriteAnswer(folder, MessageBox("Raised on its own", "Passive box", MB_YESNO)); });
  onRequest("form", [&] {
    edit.SetCaption("");
    const TModalResult result = modal.ShowModal();
    WriteFile(folder, "edited", edit.Caption());
    WriteAnswer(folder, result);
  });
  onRequest("form-twice", [&] {
    WriteFile(folder, "closed", std::to_string(modal.ShowModal()));
    WriteAnswer(folder, modal.ShowModal());
  });
  onRequest("close", [&] { modal.SetModalResult(mrCancel); });
  onRequest("patient", [] { VclTest::SetWithdrawalWait(std::chrono::minutes(2)); });
  onRequest("colour", [&] {
    TColorDialog dialog(nullptr);
    WriteAnswer(folder, dialog.Execute() ? mrOk : mrCancel);
  });
  onRequest("reshow", [&] { modal.Show(); });
  const auto showAForm = [&] {
    shown = std::make_unique<TForm>(nullptr);
    shown->SetCaption("Shown form");
    shown->SetBounds(350, 300, 300, 150);
    shown->Show();
  };
  onRequest("show", showAForm);
  const Action showInPlace = [&] {
    inPlace = std::make_unique<TForm>(nullptr);
    inPlace->SetCaption("In place form");
    inPlace->SetBounds(0, 0, 600, 500);
    auto* inPlaceEdit = new TEdit(inPlace.get());  // the form owns it
    inPlaceEdit->SetParent(inPlace.get());
    inPlaceEdit->SetBounds(10, 100, 200, 24);
    inPlaceEdit->OnChange = [&folder, inPlaceEdit](TObject*) {
      WriteFile(folder, "in-place-typed", inPlaceEdit->Caption());
    };
    inPlace->Show();
  };
  onRequest("replace", [&] {
    main->Hide();
    showInPlace();
  });
  for (const HoldPoint& point : holdPoints) {
    const std::string name = point.name;
    onRequest(name.empty() ? "hide-hold" : "hide-hold-" + name, [&folder, main, &showInPlace, point, name] {
      main->Hide();
      std::ofstream(folder / "holding") << "";
      if (AwaitRequest(folder, {"go"}) != "go") return;
      point.showWithHold(showInPlace, [&] {
        std::ofstream(folder / name) << "";
        AwaitRequest(folder, {"go"});
      });
    });
  }
  onRequest("again", [&] {
    if (!shown) return;
    int round = 0;
    do {
      shown->Hide();
      WriteFile(folder, "hidden", std::to_string(++round));
      shown->Show();
      WriteFile(folder, "reshown", std::to_string(round));
    } while (AwaitRequest(folder, {"next", "done"}) == "next");
  });
  TForm notShown(nullptr);
  onRequest("native", [&] {
    NativeWidget(&notShown)->winId();
    auto* panel = new TPanel(main);  // the main form owns it
    panel->SetParent(main);
    panel->SetBounds(10, 10, 200, 100);
    NativeWidget(panel)->winId();
  });
  onRequest("asked-show", [&] {
    showAForm();
    const VclTest::KeyboardQuestionCost cost = VclTest::LastKeyboardQuestionCost();
    WriteFile(folder, "asked", std::to_string(cost.roundTrips) + " " + std::to_string(cost.requests) + "\n");
  });
  // A dialog on the folder "files", answered by the operator, and at once another modal window.
  const auto dialogOnFiles = [&](bool save, TOpenOptions options) {
    TOpenDialog open(nullptr);
    TSaveDialog saveAs(nullptr);
    TOpenDialog& dialog = save ? saveAs : open;
    dialog.SetOptions(options);
    dialog.SetInitialDir((folder / "files").string());
    WriteFile(folder, "chosen", dialog.Execute() ? fs::path(dialog.FileName()).filename().string() : "");
  };
  const auto dialogThen = [&](bool save, std::function<int()> next) {
    dialogOnFiles(save, TOpenDialog(nullptr).Options());
    WriteAnswer(folder, next());
  };
  const auto notLoadedBox = [] { return MessageBox("The file was not loaded", "Not loaded", MB_OK); };
  onRequest("open-box", [&] { dialogThen(false, notLoadedBox); });
  onRequest("save-box", [&] { dialogThen(true, notLoadedBox); });
  onRequest("open-colour", [&] {
    dialogThen(false, [] {
      TColorDialog colour(nullptr);
      return colour.Execute() ? mrOk : mrCancel;
    });
  });
  onRequest("open-form", [&] {
    dialogThen(false, [&] {
      edit.SetCaption("");
      return modal.ShowModal();
    });
  });
  onRequest("hide-main", [&] { main->Hide(); });
  onRequest("show-main", [&] {
    main->Show();
    Application->ProcessMessages();  // up to the first paint, after the window system mapped it
    WriteFile(folder, "main-shown", "1");
  });
  onRequest("own-connection", [&] {
    const VclTest::OwnXConnection own = VclTest::OwnXConnectionState();
    WriteFile(folder, "own-state",
              std::to_string(own.clockWindow) + " " + std::to_string(own.wakeups) + " " +
                  std::to_string(own.open ? 1 : 0) + " " + std::to_string(own.hearsClicks ? 1 : 0) + "\n");
  });
  onRequest("no-clicks", [] { VclTest::HearNoClicks(); });
  onRequest("open-only", [&] { dialogOnFiles(false, TOpenDialog(nullptr).Options()); });
  onRequest("save-asking", [&] { dialogOnFiles(true, TOpenDialog(nullptr).Options() | ofOverwritePrompt); });
  int marks = 0;
  onRequest("mark", [&] { WriteFile(folder, "marked", std::to_string(++marks)); });
  onRequest("watch-judged", [&] { WriteFile(folder, "judged", std::to_string(VclTest::TurnMovesJudged())); });
  onRequest("spawn", [&] { WriteInheritedDescriptors(folder); });
  bool holdAtClose = false;
  VclTest::WatchModalWindowsHidden([&] {
    if (!std::exchange(holdAtClose, false)) return;
    std::ofstream(folder / "held-at-close") << "";
    AwaitRequest(folder, {"go"});
  });
  onRequest("hold-at-close", [&] {
    holdAtClose = true;
    std::ofstream(folder / "holds-at-close") << "";
  });
  onRequest("reuse-descriptor", [&] {
    std::ofstream(folder / "holding-connection") << "";
    if (AwaitRequest(folder, {"go"}) != "go") return;
    main->Hide();
    const int number = VclTest::OwnXConnectionState().descriptor;
    const bool reused = number >= 0 && PipeOnDescriptor(number);
    main->Show();
    WriteFile(folder, "reused", std::to_string(reused ? number : -1));
  });
  Application->Run();
  return 0;
}

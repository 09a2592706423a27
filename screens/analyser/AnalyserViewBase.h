// The life cycle the six analyser views share: the detail trace fed by a detail sweep thread at a
// span of 10 MHz or less and the overview trace fed by an overview sweep thread above it, switched
// at the boundary; the frequency, up/down and volume frames parented while the view is entered;
// peak search, auto-centre, drag, wheel and volume; the band strip; centre and span taken from
// the program's settings on Enter and written back on Leave. A view adds only its differences
// through the hooks below.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Buffers.h"
#include "engine/SweepThreads.h"
#include "engine/SweepWideThreads.h"
#include "engine/Threads.h"
#include "base/Guard.h"
#include "screens/ModeFrameBase.h"

class SearchMarkList;
class StdDisplay;
class TImage;

// The numbers of the view's windows.
namespace analyser {
constexpr double DetailSpanLimit = 10.0;  // MHz: at or below, the detail sweep runs
constexpr int DetailPoints = 1000;
constexpr int DragPoints = 3000;
constexpr int OverviewPoints = 300000;  // 0..15 GHz on the 50 kHz grid
// A window of trace points [From, To), the same for the views as for the sweep threads.
using Window = GridWindow;
// How a view counts the 10-kHz points of a detail span (MHz): trunc(span x 100) in the spectrum, audio
// and digital views, trunc(span x 0.1 x 1000) in the intensity, differential and max hold views. In
// double arithmetic the two differ by one point at some spans (1.4 MHz: 140 and 139).
enum class DetailCount { SpanTimes100, SpanTimesTenthTimes1000 };
// The detail window of a span (MHz): its points, counted as the view counts them, about point 500.
Window DetailWindow(double spanMHz, DetailCount count);
// The centre the receiver is tuned to for a typed centre (MHz): the centre itself inside the band
// (0 .. 15000 MHz), the nearer band edge past it (ClampFrequency).
double TunedCentre(double centreMHz);
// How many detail points (100 a MHz) the typed centre lies above the tuned one: the detail trace,
// measured about the tuned centre, is drawn that much shifted, in whole points (DetailShift), so that
// each point stands at the frequency it was measured at, to half a point. 0 inside the band.
double DetailOffset(double centreMHz);
// How far above the tuned centre the demodulator listens while a drag shows draggedHz under the
// marker (Hz): the receiver stays at the tuned centre, so the distance is taken from there; held to
// the frozen copy's reach about it (+-15 MHz), as no farther point of it was measured.
double HeardOffset(double draggedHz, double centreMHz);
// A detail window shifted by an offset in points, its ends in double (an offset can be huge).
Window Shifted(const Window& window, double offset);
// An offset in whole points, held to +-2^20: as far as it reaches past every row of detail points
// that a window of at most DragPoints shows, and small enough to add to an index without overflow.
int HeldOffset(double offset);
// The detail offset in whole points (HeldOffset): the detail trace, its waterfall and the drag's
// frozen copy are all drawn shifted by it, so that their windows are whole points that one exact
// split gives the plot's columns, and each column of the waterfall shows the points of its trace's.
int DetailShift(double centreMHz);
// The overview window of a range (MHz) in 50 kHz points; it reaches past the overview trace where the
// range reaches past 0..15 GHz (see OverviewGridWindow).
Window OverviewWindow(double startMHz, double stopMHz);
// Centre after a detail-trace hit at index of a trace measured about the tuned centre (MHz; single
// precision, as the display shows it).
double DetailHitCentre(double tunedCentreMHz, int index);
// Centre after an overview hit at grid index.
double OverviewHitCentre(int index);
// Centre while the overview is dragged by dx virtual pixels over a viewport of the given width.
double OverviewDragCentre(int dx, double spanMHz, int viewportWidth, double pressCentreHz);
// Band strip place for a viewport (virtual 1024 x 768) on a render window of w x h pixels.
TRect StripBounds(int viewLeft, int viewTop, int viewWidth, int w, int h);
}  // namespace analyser

class TAnalyserViewBase : public TModeFrameBase {
 public:
  // viewClass names the view in its failure reports ("TUDigitalFrame").
  TAnalyserViewBase(TComponent* AOwner, std::string viewClass, std::string detailTitle,
                    std::string overviewTitle);
  ~TAnalyserViewBase() override;

  // The control strip's background takes skin panel 3, then the view its own skin texts.
  void UpdateSkin();
  // The "Class::Method" text under which an exception escaping the named operation ends the
  // program, or empty where the view leaves that operation to the caller.
  std::string FailureText(const std::string& method) const;

  void OnResize(TObject* Sender) override;
  void OnWheel(int Delta) override;
  void OnRenderWinMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void OnRenderWinMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void OnRenderWinMouseMove(TShiftState Shift, int X, int Y) override;
  void UpdateFromIni() override;

  // Set by the main window: the window caption, the info line (text, milliseconds), clearing it.
  std::function<void(const std::string&)> SetCaptionCallback;
  std::function<void(const std::string&, int)> ShowInfoCallback;
  std::function<void()> ClearInfoCallback;
  // Set by the main window: shows the screen as it stands, at once (the scene presented, the window
  // painted). Enter calls it once the view's screen is composed, before the device set-up of its
  // overview sweep, which waits for the instrument to settle.
  std::function<void()> ShowScreenCallback;

  bool DetailRunning() const { return aSlot_.Running(); }
  bool OverviewRunning() const { return wSlot_.Running(); }
  NormalBuffer* DetailTrace() const { return detail_.get(); }
  NormalBuffer* OverviewTrace() const { return overview_.get(); }
  StdDisplay* DetailDisplay() const { return detailDisplay_.get(); }
  StdDisplay* OverviewDisplay() const { return overviewDisplay_.get(); }
  Sweep10MhzThread* AThread() const { return aThread_; }
  SweepWideThread* WThread() const { return wThread_; }

  TImage* Image = nullptr;  // skin background, filling the view

  // Handlers of the control frames while the view is entered.
  void UpdateFreqSpan();
  void SearchUpDown(bool up);
  void UpdateVolume(int volume);
  void AutoCenter();

 protected:
  void StartWork() override;
  void StopWork() override;

  // The differences of the views.
  // The detail and overview sweeps, with their target buffers set (kept alive by the thread).
  virtual Sweep10MhzThread* MakeAThread();
  virtual SweepWideThread* MakeWThread();
  // Points a display at the view's data when its sweep starts.
  virtual void ShowDetailData(StdDisplay& display);
  virtual void ShowOverviewData(StdDisplay& display);
  // Peak searches on the view's data (true and the hits, nearest first).
  virtual bool SearchDetail(bool up, SearchMarkList& list);
  virtual bool SearchOverview(int start, int lower, int upper, bool up, SearchMarkList& list);
  virtual bool FindDetailCentre(int& index);
  virtual bool FindOverviewCentre(int start, int& index);
  // A detail hit at index before (search) or after (auto-centre) the retune.
  virtual void DetailHit(int /*index*/, bool /*beforeRetune*/) {}
  // Drag of the detail picture: a frozen copy shown from offset 1000 of the drag buffer while the
  // pointer moves, and copied back (shifted by offset) when it is released.
  virtual void FreezeDetail(StdDisplay& display);
  virtual void ThawDetail(StdDisplay& display, int offset);
  // The highest centre a drag of the overview reaches (MHz).
  virtual double MaxDragCentre() const { return 15000.0; }
  // How the view counts the points of its detail window.
  virtual analyser::DetailCount DetailPointCount() const { return analyser::DetailCount::SpanTimes100; }
  // Right after the frequency frame was parented and entered (Enter).
  virtual void FreqFrameEntered() {}
  // Parents further control frames after the volume frame (Enter), and takes them away again before
  // the frequency frame leaves (Leave, after the threads stopped).
  virtual void EnterExtraControls() {}
  virtual void LeaveExtraControls() {}
  // The last step of Leave, after centre and span were written back.
  virtual void LeaveDone() {}
  // Makes the view's further displays (once the scene exists) with AddExtraDisplay.
  virtual void CreateExtraDisplays() {}
  // After every change of centre or span and on Enter, with the new windows set.
  virtual void AfterFreqSpan() {}
  // The detail sweep's filter after the normal IF bandwidth (inside the lock); false on a failure.
  virtual bool SetDetailFilter() { return true; }
  // How the detail sweep's set-up puts the sound path up: the speaker switches before the sound
  // word (0x74), or after it with their failure ending the start, or after it with their result
  // ignored.
  enum class SoundSetUp { SpeakerThenSoundWord, SoundWordThenSpeaker, SoundWordThenSpeakerUnchecked };
  virtual SoundSetUp DetailSoundSetUp() const { return SoundSetUp::SpeakerThenSoundWord; }
  // The left button went down (true) or up (false) over the running overview.
  virtual void HoldOverview(bool /*held*/) {}
  // Skin-dependent texts of the view, after the background took the skin (with a skin only).
  virtual void SkinChanged() {}
  // Just before the overview thread is made, with the overview display showing the overview data.
  virtual void BeforeWThread() {}
  // After the detail sweep thread was stopped or ended by itself.
  virtual void DetailThreadEnded() {}
  // Leaving keeps the volume slider where it is (true) or moves it to 0 (false).
  virtual bool KeepsVolumeOnLeave() const { return false; }
  // Enter has the render window lay itself out once more, 500 ms later.
  virtual bool StartsDeferredResize() const { return true; }
  // Whether the view reports failures of the named operation itself (see FailureText).
  virtual bool ReportsFailuresOf(const std::string& method) const;

  // Runs an operation of the view under its failure report, where the view has one.
  template <typename Body>
  void Operation(const char* method, Body&& body) {
    const std::string where = FailureText(method);
    if (where.empty())
      body();
    else
      Guarded(where.c_str(), body);
  }

  // A further display of the view: listed after the two main displays while the view is entered,
  // given the INI settings with them, its texts shown when asked.
  StdDisplay* AddExtraDisplay(const std::string& title, int left, int top, int width, int height,
                              bool showTexts = true);

  // Place of the detail and overview displays on the virtual screen.
  void SetMainViewport(int left, int top, int width, int height);
  // Place of the detail and overview displays' fade symbols on the virtual screen.
  void SetSymbolPlace(int x, int y);

  void StartAThread();
  // Inside Enter the overview sweep is made and given its settings with the screen; its device
  // set-up and its start follow once the screen is shown (LaunchWThread).
  void StartWThread();
  void StopAThread();
  void StopWThread();
  void SetAModeFromControlFrame();
  void ChangeWThreadSettings();
  // The waterfall's columns: the detail window's while the detail sweep runs, whole rows otherwise.
  void InitWaterColumns(StdDisplay& water) const;
  // The display of the running sweep, or null.
  StdDisplay* ActiveDisplay() const;
  // The detail and overview displays share one place: shows the one of the running sweep.
  void ShowSweepDisplay(bool detail);
  void Fade(StdDisplay* display, int symbol);
  void PlaceOverlayStrip(StdDisplay* display);

  std::shared_ptr<NormalBuffer> detail_, drag_, overview_;
  std::unique_ptr<StdDisplay> detailDisplay_, overviewDisplay_;
  Sweep10MhzThread* aThread_ = nullptr;
  SweepWideThread* wThread_ = nullptr;
  ThreadSlot aSlot_, wSlot_;
  std::string viewClass_, detailTitle_, overviewTitle_;
  double lastSpan_ = 1000.0;

 private:
  void CreateDisplays();
  // Enter's work up to the overview sweep's device set-up: controls, displays, windows, labels and
  // the sweep of the span.
  void ComposeScreen();
  // The main and further displays, in display-list order.
  std::vector<StdDisplay*> AllDisplays() const;
  void EnterControls();
  void LeaveControls();
  void ShowOverlayStrip();
  void HideOverlayStrip();
  void DrawBandStrip();
  // Common end of a stopped or ended measurement thread.
  void ThreadEnded(bool detail);
  void SetDetailWindow();
  // The drag's window over the frozen copy (dragFrom_, dragWidth_, dragShift_) on the detail display.
  void ShowDragWindow();
  // Device calls on the GUI thread while no thread runs; false (LinkUp cleared) on a failure.
  bool Prepare(const std::function<bool()>& calls);
  // The overview sweep's device set-up; false (LinkUp cleared) on a failure.
  bool PrepareWThread();
  // Sets the instrument up for the overview sweep made by StartWThread and lets it run; a failed
  // set-up drops the sweep. Nothing when no sweep waits for its launch.
  void LaunchWThread();
  // The sound word and the speaker switches of the detail sweep, in the view's order.
  bool SetUpDetailSound();

  int viewLeft_ = 20, viewTop_ = 60, viewWidth_ = 984, viewHeight_ = 700;
  int symbolX_ = 50, symbolY_ = 200;
  // Drag state.
  bool dragging_ = false;
  bool detailFrozen_ = false;
  int pressX_ = 0;
  double pressCentre_ = 0.0;
  // The dragged window over the frozen copy: its first point and width in the copy's points, and the
  // detail shift it is drawn shifted by.
  int dragFrom_ = 0, dragWidth_ = 0;
  int dragShift_ = 0;
  double draggedCentre_ = 0.0;
  bool stripShown_ = false;
  // Enter is composing the screen; the overview sweep made meanwhile waits for its launch.
  bool composingScreen_ = false;
  bool wLaunchDue_ = false;
  struct ExtraDisplay {
    std::unique_ptr<StdDisplay> display;
    bool showTexts = true;
  };
  std::vector<ExtraDisplay> extras_;
  bool extrasMade_ = false;
};

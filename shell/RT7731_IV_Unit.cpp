// The main window's construction, teardown and life-cycle events.
#include "shell/RT7731_IV_Unit.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "device/InOut.h"
#include "display/DirectXBase.h"
#include "display/Display.h"
#include "display/Imagebase.h"
#include "engine/Buffers.h"
#include "engine/Threads.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "screens/analyser/Freqcontrolframeunit.h"
#include "screens/analyser/Intensitysettingsframeunit.h"
#include "screens/analyser/Testsoundframeunit.h"
#include "screens/analyser/Uanalyzerframeunit.h"
#include "screens/analyser/Updownframeunit.h"
#include "screens/analyser/Volumeframeunit.h"
#include "screens/locate/FingerprintLogic.h"
#include "screens/locate/Usonarframeunit.h"
#include "service/Audiotestframeunit.h"
#include "service/Ddsuserframeunit.h"
#include "service/Filterframeunit.h"
#include "service/ServicePrograms.h"
#include "service/Sweepaframeunit.h"
#include "service/Testframeunit.h"
#include "shell/CategoryFrames.h"
#include "shell/Settings.h"
#include "shell/Splashinunit.h"
#include "shell/Splashoutunit.h"
#include "base/Globals.h"
#include "base/HardwareLockGuard.h"
#include "base/IniService.h"
#include "base/Language.h"
#include "base/Log.h"
#include "base/RangeDef.h"

// Set by the constructor, and cleared by the destructor only while it still points at this window.
TMainWin* MainWin = nullptr;

namespace {

// The pointer is cleared before the object goes, so a handler run while it is being destroyed (a
// resize as its children leave) does not reach a half-destroyed frame.
template <class T>
void DeleteAndClear(T*& object) {
  // Clears through the reference, so the caller's member or global is null afterwards; a null
  // object makes this a no-op.
  T* doomed = object;
  object = nullptr;
  delete doomed;
}

template <class T>
T* MakeChild(TWinControl* parent, TComponent* owner) {
  T* control = new T(owner);
  control->SetParent(parent);
  return control;
}

// Stretched so the skin picture fills the panel at any size; LayoutPanels sizes it to the panel's
// client area.
TImage* MakePanelImage(TPanel* panel, TComponent* owner) {
  TImage* image = MakeChild<TImage>(panel, owner);
  image->SetStretch(true);
  return image;
}

TTimer* MakeTimer(TComponent* owner, const char* name, unsigned interval, TNotifyEvent tick) {
  // Timers are built stopped, and each is enabled by the code that needs it. A null tick, as for
  // the video timer, leaves it with nothing to run.
  TTimer* timer = new TTimer(owner);
  timer->SetName(name);
  timer->SetEnabled(false);
  timer->SetInterval(interval);
  timer->OnTimer = std::move(tick);
  return timer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The form's components (what the form resource holds)

void TMainWin::BuildComponents() {
  // Builds what a form resource would hold. It fixes the client size the layout starts from,
  // builds the panels (service controls included) and the timers, and hooks the window and
  // application events to the window's handlers.
  SetClientWidth(1024);
  SetClientHeight(726);
  BuildPanels();
  BuildTimers();
  ApplicationEvents1 = new TApplicationEvents(this);
  ApplicationEvents1->OnMessage = [this](TMsg& msg, bool& handled) { OnAppEventMessage(msg, handled); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  TControl::OnResize = [this](TObject* s) { FormResize(s); };
  OnCanResize = [this](TObject* s, int& w, int& h, bool& r) { FormCanResize(s, w, h, r); };
  // The window manager is told the smallest size the resize check allows, so no drag goes below it.
  Constraints()->SetMinWidth(MinMainWidth);
  Constraints()->SetMinHeight(MinMainHeight);
}

void TMainWin::BuildPanels() {
  LeftPanel = MakeChild<TPanel>(this, this);
  LeftPanelImage = MakePanelImage(LeftPanel, this);

  ActionPanel = MakeChild<TPanel>(this, this);
  ActionPanelImage = MakePanelImage(ActionPanel, this);
  // Each button starts at the full 80 x 80 size and the pitch of 92; LayoutMainButtons re-places
  // them for the bar's real width. All nine share one click handler, which tells them apart by
  // sender.
  TImage** buttons[] = {&MainBut1, &MainBut2, &MainBut3, &MainBut4, &MainBut5,
                        &MainBut6, &MainBut7, &MainBut8, &MainBut9};
  for (int n = 1; n <= 9; ++n) {
    TImage* button = MakeChild<TImage>(ActionPanel, this);
    button->SetBounds(8 + 92 * (n - 1), 0, 80, 80);
    button->OnClick = [this](TObject* s) { OnMainButClick(s); };
    *buttons[n - 1] = button;
  }

  VersionPanel = MakeChild<TPanel>(this, this);
  VersionPanelImage = MakePanelImage(VersionPanel, this);
  TestImage = MakeChild<TImage>(VersionPanel, this);
  TestImage->SetVisible(false);
  // A click on the version panel or its picture re-centres the window; a right press on the
  // picture also toggles the settings window.
  VersionPanel->OnClick = [this](TObject* s) { OnAutoCenterWindowPanelClick(s); };
  VersionPanelImage->OnClick = [this](TObject* s) { OnAutoCenterWindowPanelClick(s); };
  VersionPanelImage->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    OnVersionPanelImageMouseDown(s, b, sh, x, y);
  };

  TitlePanel = MakeChild<TPanel>(this, this);
  TitlePanelImage = MakePanelImage(TitlePanel, this);
  // The battery texts are centred in a fixed width; each is as high as a line of its font (sized
  // while it still sizes itself), so that no descender is cut off.
  auto makeBatteryLabel = [this](int fontHeight, const std::string& caption) {
    TLabel* label = MakeChild<TLabel>(TitlePanel, this);
    label->SetTransparent(true);
    label->SetAlignment(taCenter);
    label->Font()->SetName("Verdana");
    label->Font()->SetHeight(-fontHeight);
    label->SetCaption(caption);
    label->SetAutoSize(false);
    return label;
  };
  AkkuLabel1 = makeBatteryLabel(16, "Akku Zustand");
  AkkuLabel2 = makeBatteryLabel(11, "unknow");
  AkkuImage1 = MakeChild<TImage>(TitlePanel, this);
  // A hidden list box, which the constructor hands to the log as its list box.
  llb = MakeChild<TListBox>(TitlePanel, this);
  llb->SetVisible(false);

  FramePanel = MakeChild<TPanel>(this, this);
  FramePanelImage = MakePanelImage(FramePanel, this);

  DisplayPanel = MakeChild<TPanel>(this, this);
  StatusView = MakeChild<TListView>(DisplayPanel, this);
  StatusView->SetViewStyle(vsReport);
  StatusView->SetGridLines(true);
  // A width of 0 leaves the column at its default width.
  for (auto [caption, width] : {std::pair{"Status", 0},
                                {"Modul Name", 200},
                                {"Bauteil", 120},
                                {"I2C Adr", 0},
                                {"Strom", 0},
                                {"Soll", 0},
                                {"Info", 200}}) {
    TListColumn* column = StatusView->Columns()->Add();
    column->SetCaption(caption);
    if (width) column->SetWidth(width);
  }
  // The self-check list shows only when the self-check switch is set.
  StatusView->SetVisible(SelfCheckSwitch != 0);
  MainListView = MakeChild<TListView>(DisplayPanel, this);
  MainListView->SetVisible(false);
  ScrollBox = MakeChild<TScrollBox>(DisplayPanel, this);
  ScrollBox->SetVisible(false);
  TestInputFreqPanel = MakeChild<TPanel>(DisplayPanel, this);
  TestInputFreqPanel->SetVisible(false);

  UserPanel = MakeChild<TPanel>(this, this);
  UserPanelImage = MakePanelImage(UserPanel, this);

  StatusPanel = MakeChild<TPanel>(this, this);
  StatusPanelImage = MakePanelImage(StatusPanel, this);
  InfoImage = MakeChild<TImage>(StatusPanel, this);
  InfoLabel = MakeChild<TLabel>(StatusPanel, this);
  InfoLabel->SetTransparent(true);
  InfoLabel->Font()->SetName("Verdana");
  InfoLabel->Font()->SetHeight(-13);
  BuildServiceControls();
}

void TMainWin::BuildTimers() {
  // Intervals are in milliseconds, and every timer starts stopped. The resize timer is made
  // separately by the constructor.
  PollingTimer = MakeTimer(this, "PollingTimer", 300, [this](TObject* s) { OnPollingTimer(s); });
  NoLinkUpTimer = MakeTimer(this, "NoLinkUpTimer", 10, [this](TObject* s) { OnNoLinkUpTimer(s); });
  InfoPanelTimer = MakeTimer(this, "InfoPanelTimer", 2000, [this](TObject* s) { OnInfoPanelTimerClick(s); });
  AkkuTimer = MakeTimer(this, "AkkuTimer", 1000, [this](TObject* s) { OnAkkuTimer(s); });
  TestTimer = MakeTimer(this, "TestTimer", 5000, [this](TObject* s) { OnTestTimer(s); });
  VideoTimer = MakeTimer(this, "VideoTimer", 1000, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Construction

void TMainWin::StepSplash() {
  // Advances the splash only while one exists, so construction runs the same without it.
  if (SplashIn) SplashIn->Step();
}

// Order matters throughout. The ini service comes before the saved bounds and the first layout,
// and the render window before DirectX. The settings window must exist before the setting frame
// that keeps it, and the render window and list view before the frames that take them. DirectX
// must be up before the test objects built on its device. The first LayoutPanels runs with no
// render window or frames; the second places the frames.
TMainWin::TMainWin(TComponent* AOwner) : TForm(AOwner) {
  BuildComponents();
  ProgramFolder = GetProgramFolder();
  LogFolder = ProgramFolder;
  SetProgramFileTypes(FingerFileFilter);  // the files of the program that an operator picks
  MainWindow = this;
  MainWin = this;
  LogList = new TStringList();
  LogListBox = llb;
  ResizeTimer = MakeTimer(this, "ResizeTimer", 500, [this](TObject* s) { OnResizeTimer(s); });
  ImageBaseGlobal = new ImageBase();
  // Both are tested by LayoutPanels, which runs below before either exists.
  RenderWindow = nullptr;
  SettingsWindow = nullptr;
  LinkUp = 0;
  SetCaption("RT 7731 IV");
  HardwareLock = new TCriticalSection();
  TestImageList = new TList();
  MinMaxSweepParam = 8;
  SplashOut = new TSplashOut(nullptr);
  StepSplash();

  TPanel* panels[] = {ActionPanel,  VersionPanel, TitlePanel,  FramePanel,
                      DisplayPanel, UserPanel,    StatusPanel, LeftPanel};
  for (TPanel* panel : panels) {
    // Double buffering keeps the panels from flickering while their images repaint.
    panel->SetDoubleBuffered(true);
    panel->SetCaption("");
  }
  StepSplash();
  ActionPanelRef = ActionPanel;
  FramePanelRef = FramePanel;
  WriteLog("Panels erzeugt...");

  GlobalIniService = new IniService(ProgramFolder);
  // The saved bounds are applied before the first layout, so the panels are placed for the
  // restored size.
  GlobalIniService->LoadFormBounds(this);
  LayoutPanels();
  StepSplash();
  CreateRenderWindow();
  StartDirectX();
  StepSplash();

  // Built without an owner but parented to the window; the destructor deletes it itself. Its three
  // change events go to the grid, display and skin handlers.
  SettingsWindow = new TSettingsWin(nullptr, GlobalIniService);
  SettingsWindow->SetVisible(false);
  SettingsWindow->SetParent(this);
  SettingsWindow->OnGridChange = [this](int c, int a, int w) { OnSettingsGridChange(c, a, w); };
  SettingsWindow->OnDisplayChange = [this](int t, bool d, int b) { OnSettingsDisplayChange(t, d, b); };
  SettingsWindow->OnSkinChange = [this] { OnSettingsSkinChange(); };

  StartLinkPolling();
  IOCtrl = new IOControl(0);
  IOCtrl->Dds400ClockOffset = GlobalIniService->ReadXO400Offset();
  GlobalIOSettings = new IOSettings();
  GlobalIOSettings->SetDefaults();
  StepSplash();
  DisplayListGlobal = new DisplayList();
  WriteLog("vor Frames...");

  BuildServiceFrames();
  BuildCategoryFrames();
  BuildControlFrames();
  // Laid out before the skin set-up, so that it makes the shown title once, in its final size.
  LayoutPanels();

  // Created only after the frames, so InitSkin further down applies the skin to them; until this
  // exists, ShowInfo drops every message.
  GlobalLanguageSkinTool = new LanguageSkinTool();
  StepSplash();
  WriteLog("nach Frames...");
  GlobalRangeDefList = new RangeDefList();
  GlobalRangeDefList->CreateDefaultList();
  GlobalRangeDefList->SortList();
  OverlayStripPanel = new TPanel(this);
  OverlayStripPanel->SetDoubleBuffered(true);
  OverlayStripPanel->SetVisible(false);
  OverlayStripPanel->SetEnabled(false);
  OverlayStripPanel->SetBevelOuter(bvNone);
  OverlayStripImage = new TImage(this);
  OverlayStripImage->SetVisible(false);
  OverlayStripImage->SetEnabled(false);
  StepSplash();

  // Needs xBase from StartDirectX for its displays and its mesh.
  BuildTestObjects();

  InitHardware();
  WriteLog("nach InitHardware...");
  StepSplash();
  UpdateFromIni();
  WriteLog("nach UpdateFromIni...");
  InitSkin();
  WriteLog("nach InitSkin...");
  ClearInfo();
  WriteLog("nach ClearInfo...");
  // A link raised during start-up announced itself while the window was still being built, and
  // the info line was cleared since: announce it again so it is seen.
  if (LinkUp && GlobalLanguageSkinTool) ShowInfo(GlobalLanguageSkinTool->GetMessageText(1), 2000);

  // The idle loop is hooked only once everything it may use is built, and the destructor unhooks
  // it first.
  Application->OnIdle = [this](TObject* s, bool& done) { IdleLoop(s, done); };
  StepSplash();
  AkkuTimer->SetEnabled(true);
  // The branding is recorded last, once the device control is set up.
  WriteDistributor();
}

// The four service views start hidden in the user panel, and the test frame hidden in the
// right-hand column. The test frame then gets pointers to the render window and to each service
// view, so all of them must exist first. The main list view moves onto the render window.
void TMainWin::BuildServiceFrames() {
  DDSUserFrame = new TDDSUserFrame(this);
  DDSUserFrame->SetParent(UserPanel);
  DDSUserFrame->SetVisible(false);
  StepSplash();
  FilterUserFrame = new TFilterUserFrame(this);
  FilterUserFrame->SetParent(UserPanel);
  FilterUserFrame->SetVisible(false);
  StepSplash();
  SweepAFrame = new TSweepAFrame(this);
  SweepAFrame->SetParent(UserPanel);
  SweepAFrame->SetVisible(false);
  StepSplash();
  AudioTestFrame = new TAudioTestFrame(this);
  AudioTestFrame->SetParent(UserPanel);
  AudioTestFrame->SetVisible(false);
  StepSplash();
  TestFrame = new TTestFrame(this);
  TestFrame->SetParent(FramePanel);
  TestFrame->SetVisible(false);
  StepSplash();
  TestFrame->RenderWindow = RenderWindow;
  TestFrame->DDSUserFrame = DDSUserFrame;
  TestFrame->FilterUserFrame = FilterUserFrame;
  TestFrame->SweepAFrame = SweepAFrame;
  TestFrame->AudioTestFrame = AudioTestFrame;
  MainListView->SetParent(RenderWindow);
  StepSplash();
}

void TMainWin::BuildCategoryFrames() {
  // Frames are created in the order of CategoryFrame's table, so button n enters the frame made
  // n-th. Each goes into the right-hand column, and hosted ones also get the user panel for their
  // views (video, project and help are not hosted). Every view switch presents a frame through
  // PresentFrame, and only the analyser starts visible.
  auto place = [this](TCategoryFrameBase* frame, bool visible, bool hosted) {
    frame->SetVisible(visible);
    frame->SetParent(FramePanel);
    if (hosted) frame->HostPanel = UserPanel;
    frame->OnViewSwitched = [this] { PresentFrame(); };
    StepSplash();
  };
  AnalyzerFrame = new TAnalyzerFrame(this);
  AnalyzerFrame->AnalyzerFrame->SetCaptionCallback = [this](const std::string& text) { SetCaption(text); };
  AnalyzerFrame->AnalyzerFrame->ShowInfoCallback = [this](const std::string& text, int ms) {
    ShowInfo(text, ms);
  };
  AnalyzerFrame->AnalyzerFrame->ClearInfoCallback = [this] { ClearInfo(); };
  // The cast expects every view the analyser frame lists to derive from TAnalyserViewBase.
  for (TModeFrameBase* view : AnalyzerFrame->Views())
    static_cast<TAnalyserViewBase*>(view)->ShowScreenCallback = [this] { ShowScreenNow(); };
  place(AnalyzerFrame, true, true);
  AutoFrame = new TAutoFrame(this);
  AutoFrame->MainListView = MainListView;
  AutoFrame->ScrollBox = ScrollBox;
  place(AutoFrame, false, true);
  LocateFrame = new TLocateFrame(this);
  // Kept for the destructor, which clears it before the locate frame goes, since it points at one
  // of that frame's views.
  SonarFrameRef = LocateFrame->SonarFrame;
  place(LocateFrame, false, true);
  VlfFrame = new TVlfFrame(this);
  place(VlfFrame, false, true);
  VideoFrame = new TVideoFrame(this);
  place(VideoFrame, false, false);
  FingerFrame = new TFingerFrame(this);
  place(FingerFrame, false, true);
  ProjectFrame = new TProjectFrame(this);
  place(ProjectFrame, false, false);
  SettingFrame = new TSettingFrame(this);
  // The setting frame keeps the settings window, which LayoutPanels has it re-place.
  SettingFrame->SettingsForm = SettingsWindow;
  place(SettingFrame, false, true);
  HelpFrame = new THelpFrame(this);
  place(HelpFrame, false, false);
}

void TMainWin::BuildControlFrames() {
  // The control frames are made visible but are given no parent here.
  auto make = [this](TFrame* frame) {
    frame->SetVisible(true);
    StepSplash();
    return frame;
  };
  FreqControlFrame = make(new TFreqControlFrame(this));
  UpDownFrame = make(new TUpDownFrame(this));
  VolumeFrame = make(new TVolumeFrame(this));
  TestSoundFrame = make(new TTestSoundFrame(this));
  IntensitySettingsFrame = make(new TIntensitySettingsFrame(this));
}

// Builds a 670-point test buffer filled with a sine of amplitude 127 inside its ±255 range, and a
// test texture list and mesh on the DirectX device, or on a null device without xBase. In a build
// with the test display switch it also starts the test timer and lays out the test displays, which
// replaces this buffer.
void TMainWin::BuildTestObjects() {
  WriteLog("vor Test...");
  TestDisplay1 = new StdDisplay(xBase, 1024, 768);
  TestDisplay2 = new StdDisplay(xBase, 1024, 768);
  TestBuffer = new NormalBuffer(670);
  TestBuffer->SetRange(0.0f, 670.0f, -255.0f, 255.0f);
  TestDisplay1->DataBuffer = TestBuffer;
  TestDisplay1->SetUnit("MHz");
  TestDisplay1->SetTitle("Test - Display");
  TestDisplay1->SetPosition(50, 50, 300, 400);
  for (unsigned i = 0; i < 670; ++i)
    TestBuffer->SetPoint(i, static_cast<float>(127.0 * std::sin(3.0 * i * 0.017453292519943295)));
  StepSplash();

  scene::Device* device = xBase ? xBase->Device : nullptr;
  TestTextureList = new ZTextureList(device);
  TestMesh = new ZMesh(device);
  WriteLog("vor TestMesh->Open...");
  TestMesh->Open(PlatformPath(ProgramFolder + "meshes\\Text001.X"),
                 TestTextureList);  // a missing mesh is ignored
  StepSplash();
  if (TestDisplaySwitch) {
    TestTimer->SetEnabled(true);
    CreateTestDisplays();
  }
  WriteLog("nach Test...");
}

// ---------------------------------------------------------------------------------------------
// Life-cycle events

void TMainWin::FormCreate(TObject*) {
  int version = 0;
  // Without a device, or when the PIC version cannot be read, link polling is restarted and no
  // view is entered; the version value itself is not used. Otherwise the analyser is entered
  // unless a self-check or a service program is selected.
  if (!IOCtrl || !IOCtrl->DevicePresent() || !IOCtrl->GetPicVersion(&version)) {
    StartLinkPolling();
    return;
  }
  // a service build opens no view
  if (AnalyzerFrame && !SelfCheckSwitch && ServiceProgramNumber == 0) AnalyzerFrame->Enter();
}

void TMainWin::FormShow(TObject*) {
  // A size the window took on its way to the screen is laid out at its first appearance, and its
  // first paint shows the entered view's first frame (grid, frame, labels) rather than the bare
  // render window.
  LayoutPanels();
  PresentFrame();
  // The splash is closed and its closing processed before it is freed; DeleteAndClear leaves
  // SplashIn null, so StepSplash does nothing afterwards.
  if (!SplashIn) return;
  SplashIn->Close();
  Application->ProcessMessages();
  DeleteAndClear(SplashIn);
}

void TMainWin::FormClose(TObject*, TCloseAction&) {
  // Every category, so that no view (the self-test view too) is left running.
  HideAllCategories();
}

void TMainWin::ShowExitScreen() {
  // Runs once, since exiting_ turns later calls into no-ops. The reason goes to stderr and the
  // log, and the main window hides. The exit splash then shows for three seconds, during which the
  // sleep blocks the message loop, and the window closes.
  if (exiting_) return;
  exiting_ = true;
  // The user sees only the exit screen: say why the program ends where it can be read afterwards.
  const std::string reason = ExitReason();
  std::fprintf(stderr, "RT7731_IV: %s\n", reason.c_str());
  std::fflush(stderr);
  WriteLog(reason);
  Hide();
  Application->ProcessMessages();
  if (SplashOut) {
    SplashOut->Show();
    Application->ProcessMessages();
  }
  Sleep(3000);
  Close();
}

std::string TMainWin::ExitReason() {
  // The device check takes the hardware lock. A missing device reports only the lost link.
  // Otherwise the suffix is added to the last thread failure or, when none was recorded, to a
  // report naming the entered views.
  bool present = false;
  if (IOCtrl) {
    HardwareLockGuard lock;
    present = IOCtrl->DevicePresent();
  }
  if (!present) return LinkLostMessage;
  std::string failure = LastThreadFailureReport();
  if (failure.empty()) {
    // A view's own device call failed: name the views that were entered and the call.
    failure = DeviceFailureReport(EnteredViewNames(), "no module call failed");
  }
  return failure + CommandFailedSuffix;
}

std::string TMainWin::EnteredViewNames() const {
  // Joins the class names of every entered view with ", ", category by category in CategoryFrame
  // order, and returns "no view" when none is entered.
  std::string names;
  for (int n = 1; n <= 9; ++n)
    if (const TCategoryFrameBase* frame = CategoryFrame(n))
      for (const TModeFrameBase* view : frame->Views())
        if (view->IsEntered()) names += (names.empty() ? "" : ", ") + ClassName(typeid(*view));
  return names.empty() ? "no view" : names;
}

void TMainWin::ClearTestImages() {
  if (!TestImageList) return;
  // Each image is deleted and its slot nulled before the list is emptied; null slots do no harm,
  // since deleting null does nothing.
  for (int i = 0; i < TestImageList->Count(); ++i) {
    delete static_cast<TImage*>(TestImageList->Items(i));
    TestImageList->Items(i) = nullptr;
  }
  TestImageList->Clear();
}

void TMainWin::WriteDistributor() {
  uint8_t cell = 0;
  // Only a value read from the instrument is recorded: a failed read must not overwrite the
  // branding stored by an earlier run.
  if (!IOCtrl || !IOCtrl->ReadEEPromByte(BrandingCell, &cell)) return;
  // A failed registry write is reported on stderr with the store's file name and is otherwise
  // ignored.
  if (!WriteBrandingRegistry(IsDistributorCell(cell))) {
    const std::string store = TRegistry::StoreFileName();
    std::fprintf(stderr, "%s: cannot write \\Software\\RT7731IV Distributor\n", store.c_str());
    std::fflush(stderr);
  }
}

TCategoryFrameBase* TMainWin::CategoryFrame(int n) const {
  TCategoryFrameBase* frames[] = {AnalyzerFrame, AutoFrame,    LocateFrame,  VlfFrame, VideoFrame,
                                  FingerFrame,   ProjectFrame, SettingFrame, HelpFrame};
  // Returns category n for n from 1 to 9 in the order of the main buttons, and null outside that
  // range. Entries are null until BuildCategoryFrames runs, and again once the destructor has
  // freed them.
  return n >= 1 && n <= 9 ? frames[n - 1] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Teardown

TMainWin::~TMainWin() {
  // The idle hook goes first, so the idle loop never runs on a dying window. Timers then stop and
  // the test displays leave the list. Orphaned threads are joined before the frames they write
  // into are freed. After the frames, threads are joined and the synchronize queue is run again,
  // so none outlives the device control, display list or DirectX base freed after them.
  if (Application && MainWindow == this) Application->OnIdle = nullptr;
  VideoTimer->SetEnabled(false);
  TestTimer->SetEnabled(false);
  // Only a build with the test display switch created them.
  if (TestDisplaySwitch) KillTestDisplays();
  // Views were left on closing; a thread whose stop timed out still writes their buffers and displays.
  JoinOrphanedThreads();
  // The camera objects belong to the analyser views, which free them with themselves.
  DeleteAndClear(OverlayStripPanel);
  DeleteAndClear(OverlayStripImage);
  DeleteAndClear(GlobalIOSettings);
  DeleteAndClear(GlobalRangeDefList);
  ClearTestImages();
  DeleteAndClear(TestImageList);
  // Powered down here; the control object itself is freed only after every frame and thread is
  // gone.
  if (IOCtrl) IOCtrl->SetDevicePower(false);
  DeleteAndClear(GlobalLanguageSkinTool);
  DeleteAndClear(TestMesh);
  DeleteAndClear(TestTextureList);
  // Emptied before the test displays are deleted, so the list never holds a freed display.
  if (DisplayListGlobal) DisplayListGlobal->Clear();
  DeleteAndClear(TestDisplay1);
  DeleteAndClear(TestDisplay2);
  DeleteAndClear(TestBuffer);
  // Saved while the window still has its size, before the frames and panels' users go.
  if (GlobalIniService) GlobalIniService->SaveFormBounds(this);
  DeleteAndClear(UpDownFrame);
  DeleteAndClear(IntensitySettingsFrame);
  DeleteAndClear(TestSoundFrame);
  DeleteAndClear(FreqControlFrame);
  DeleteAndClear(HelpFrame);
  DeleteAndClear(SettingFrame);
  DeleteAndClear(ProjectFrame);
  DeleteAndClear(FingerFrame);
  DeleteAndClear(VideoFrame);
  DeleteAndClear(VlfFrame);
  SonarFrameRef = nullptr;
  DeleteAndClear(LocateFrame);
  DeleteAndClear(AutoFrame);
  DeleteAndClear(AnalyzerFrame);
  DeleteAndClear(TestFrame);
  // The service views are left (their work stopped) before they go.
  TModeFrameBase* serviceViews[] = {SweepAFrame, DDSUserFrame, FilterUserFrame, AudioTestFrame};
  for (TModeFrameBase* view : serviceViews)
    if (view) view->Leave();
  DeleteAndClear(SweepAFrame);
  DeleteAndClear(DDSUserFrame);
  DeleteAndClear(FilterUserFrame);
  DeleteAndClear(AudioTestFrame);
  DeleteAndClear(VolumeFrame);
  JoinOrphanedThreads();  // frames stopped their threads on deletion: none may outlive the device
  // Threads that ended free themselves through the main-thread queue; run it so none is left behind.
  CheckSynchronize();
  DeleteAndClear(DisplayListGlobal);
  DeleteAndClear(IOCtrl);
  DeleteAndClear(GlobalIniService);
  // The DirectX base goes after the displays and the test mesh and texture list made on its
  // device.
  DeleteAndClear(xBase);
  DeleteAndClear(RenderWindow);
  DeleteAndClear(SettingsWindow);
  DeleteAndClear(HardwareLock);
  DeleteAndClear(ImageBaseGlobal);
  DeleteAndClear(ResizeTimer);
  DeleteAndClear(SplashOut);
  LogListBox = nullptr;
  DeleteAndClear(LogList);
  ActionPanelRef = nullptr;
  FramePanelRef = nullptr;
  // Globals are cleared only while they still point at this window, so one set elsewhere is left
  // as it is.
  if (MainWindow == this) MainWindow = nullptr;
  if (MainWin == this) MainWin = nullptr;
}

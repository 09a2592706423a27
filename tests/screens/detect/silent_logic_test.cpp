// The silent search's verdicts, range edits and state machine, driven through its hooks.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "screens/locate/SilentSearch.h"

namespace {

TEST(SilentVerdict, Thresholds) {
  EXPECT_EQ(SilentVerdict(true, 1699.9, 10), 3);
  EXPECT_EQ(SilentVerdict(false, 5000, 10), 3);
  EXPECT_EQ(SilentVerdict(true, 1700, 499), 2);
  EXPECT_EQ(SilentVerdict(true, 1700, 500), 1);
}

// Each edit is read as atof reads it: as far as it is a number ("12x" is 12; a lone comma is the
// decimal point: "430,5" is 430.5, "1,000,5" is 1), none reading 0; only a value that is no finite
// number is refused. The range read is kept within the band and put in order.
TEST(SilentRange, ReadAsFarAsANumberKeptInTheBandAndInOrderOnlyNonFiniteRefused) {
  struct Case {
    const char *a, *b;
    double start, stop;
    const char* refused = nullptr;  // the edit text the message names
  };
  for (const Case& c :
       {Case{"100", "200", 100e6, 200e6}, Case{" 100.5 ", "200", 100.5e6, 200e6},
        Case{"430,5", "500", 430.5e6, 500e6}, Case{"1,000,5", "2", 1e6, 2e6}, Case{"abc", "200", 0, 200e6},
        Case{"12x", "2e3", 12e6, 2000e6}, Case{"100", "", 0, 100e6}, Case{"1e-400", "5", 0, 5e6},
        Case{"-50", "20000", 0, 15000e6}, Case{"300", "100", 100e6, 300e6},
        Case{"1e300", "-1e300", 0, 15000e6}, Case{"nan", "200", 0, 0, "nan"}, Case{"100", "inf", 0, 0, "inf"},
        Case{"-infinity", "200", 0, 0, "-infinity"}, Case{"100", "1e400", 0, 0, "1e400"}}) {
    SCOPED_TRACE(testing::Message() << '"' << c.a << "\" \"" << c.b << '"');
    double start = -1, stop = -1;
    std::string message = "old";
    EXPECT_EQ(ParseSilentRange(c.a, c.b, start, stop, message), c.refused == nullptr);
    if (!c.refused) {
      EXPECT_DOUBLE_EQ(start, c.start);
      EXPECT_DOUBLE_EQ(stop, c.stop);
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(start, -1);  // nothing taken from a refused range
      EXPECT_EQ(stop, -1);
      EXPECT_NE(message.find(std::string("\"") + c.refused + "\" is no finite number of MHz"), std::string::npos)
          << message;
    }
  }
}

// A candidate list and a log of what the machine asked for.
struct Harness {
  std::vector<double> frequencies;
  std::vector<std::array<int32_t, 6>> tries;
  std::vector<int> alarms;
  int scans = 0;
  std::vector<double> records;
  std::vector<bool> blinks;
  std::map<int, bool> highlighted;

  SilentSearch Make() {
    SilentSearch::Hooks h;
    h.startScan = [this] { ++scans; };
    h.startRecord = [this](double f) { records.push_back(f); };
    h.count = [this] { return int(frequencies.size()); };
    h.frequency = [this](int i) { return frequencies[i]; };
    h.tries = [this](int i) { return i < int(tries.size()) ? &tries[i] : nullptr; };
    h.raiseAlarm = [this](int i) { alarms.push_back(i); };
    h.highlight = [this](int i, bool on) { highlighted[i] = on; };
    h.listChanged = [] {};
    h.repaint = [] {};
    h.blink = [this](bool on) { blinks.push_back(on); };
    h.debugLines = [](const std::vector<std::string>&) {};
    return SilentSearch(h);
  }
  void Fill(int n) {
    frequencies.clear();
    tries.clear();
    for (int i = 0; i < n; ++i) {
      frequencies.push_back(100e6 * (i + 1));
      tries.push_back({});
    }
  }
};

TEST(SilentSearchMachine, EmptyScanStartsANewScanAtTheNextTick) {
  Harness h;
  SilentSearch s = h.Make();
  s.Tick();
  EXPECT_EQ(h.scans, 1);
  EXPECT_EQ(s.StateValue(), SilentSearch::Scanning);
  s.ScanEnded();
  s.Tick();
  EXPECT_EQ(s.StateValue(), SilentSearch::StartScan);
  s.Tick();
  EXPECT_EQ(h.scans, 2);
}

TEST(SilentSearchMachine, MatchesRetryAndANoMatchMovesOn) {
  Harness h;
  SilentSearch s = h.Make();
  h.Fill(2);
  s.Tick();
  s.ScanEnded();
  s.Tick();  // 2 -> 3 -> 5: record candidate 0
  ASSERT_EQ(h.records.size(), 1u);
  EXPECT_TRUE(h.highlighted[0]);
  s.AnalysisEnded(3000, 3000, 10);  // match
  s.Tick();
  s.AnalysisEnded(3000, 3000, 10);  // match
  s.Tick();
  s.AnalysisEnded(3000, 3000, 900);  // no match
  s.Tick();
  EXPECT_EQ(h.tries[0], (std::array<int32_t, 6>{2, 2, 1, 0, 0, 0}));
  EXPECT_EQ(s.CandidateIndex(), 1);
  EXPECT_FALSE(h.highlighted[0]);
  s.Tick();  // the next candidate is taken at the following tick
  EXPECT_EQ(h.records.back(), 200e6);
  s.RecordNotCentred();
  s.Tick();
  EXPECT_EQ(h.tries[1][0], 3);
  s.Tick();
  EXPECT_EQ(s.StateValue(), SilentSearch::StartScan);  // list exhausted
  EXPECT_EQ(h.scans, 1);
}

TEST(SilentSearchMachine, SixMatchesThenTheSeventhEvaluationRaisesTheBlinkingAlarm) {
  Harness h;
  SilentSearch s = h.Make();
  h.Fill(1);
  s.Tick();
  s.ScanEnded();
  s.Tick();
  for (int i = 0; i < 7; ++i) {
    s.AnalysisEnded(3000, 3000, 10);
    s.Tick();
  }
  EXPECT_EQ(h.tries[0], (std::array<int32_t, 6>{2, 2, 2, 2, 2, 2}));
  EXPECT_EQ(h.alarms, std::vector<int>{0});
  EXPECT_EQ(s.StateValue(), SilentSearch::Found);
  s.Tick();
  s.Tick();
  ASSERT_GE(h.blinks.size(), 3u);
  EXPECT_NE(h.blinks[h.blinks.size() - 1], h.blinks[h.blinks.size() - 2]);
  s.Reset();
  EXPECT_EQ(s.StateValue(), SilentSearch::StartScan);
  EXPECT_FALSE(s.BlinkOn());
}

TEST(SilentSearchMachine, SixTriesWithThreeMatchesMoveOn) {
  Harness h;
  SilentSearch s = h.Make();
  h.Fill(2);
  h.tries[0] = {2, 2, 2, 1, 3, 1};
  s.Tick();
  s.ScanEnded();
  s.Tick();
  s.AnalysisEnded(3000, 3000, 10);
  s.Tick();
  EXPECT_TRUE(h.alarms.empty());
  EXPECT_EQ(s.CandidateIndex(), 1);
}

}  // namespace

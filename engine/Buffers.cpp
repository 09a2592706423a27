/*
 * Keeps the levels that measurement threads write and displays draw, as relaxed atomics, in four
 * shapes: a single trace (NormalBuffer), a ring of float rows (WaterfallBuffer), ten parallel
 * channels (DigitalBuffer) and a ring of ten-channel rows (DigitalWaterBuffer). Traces and channel
 * buffers map frequency to point index through Start and PointsPerHz, which StoreRange and
 * CopyRange keep in step with Count. Every level write raises a written flag that only Clear or
 * reallocation lowers. The two rings write the row at NextRow and then advance it, and renew their
 * change stamps after the levels are stored, so a reader holding an older stamp knows to redraw.
 */
#include "engine/Buffers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "base/Guard.h"
#include "base/Log.h"

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// Callers pass the buffer's own count, so a count of 0 touches nothing.
void ZeroLevels(SharedFloat* levels, unsigned count) {
  for (unsigned i = 0; i < count; ++i) levels[i].store(0.0f, relaxed);
}

// Example: 1000 points over 0..500 Hz gives 2 points per Hz; start >= stop gives -1 instead of
// dividing by zero or a negative span.
float PointsPerHzOf(unsigned count, float start, float stop) {
  return start >= stop ? -1.0f : float(count) / (stop - start);
}

// The frequency and level range shared by traces and digital buffers: an empty or reversed frequency
// range marks the buffer unmapped (-1 points per Hz); an empty level range keeps the old one.
template <class Buffer>
void StoreRange(Buffer& buffer, float start, float stop, float levelMin, float levelMax) {
  // Start and Stop are stored even when reversed. An unmapped range returns early below, so its
  // levels are not taken even when they are valid.
  buffer.Start.store(start, relaxed);
  buffer.Stop.store(stop, relaxed);
  buffer.PointsPerHz.store(PointsPerHzOf(buffer.Count, start, stop), relaxed);
  if (start >= stop) return;
  if (levelMin < levelMax) {
    buffer.LevelMin.store(levelMin, relaxed);
    buffer.LevelMax.store(levelMax, relaxed);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// BufferBase

BufferBase::BufferBase() : BufferBase(0) {}

// A negative count is clamped to 0.
BufferBase::BufferBase(int count) : Count(count > 0 ? unsigned(count) : 0u) {}

void BufferBase::SetRange(float start, float stop, float levelMin, float levelMax) {
  StoreRange(*this, start, stop, levelMin, levelMax);
}

// Points per Hz is recomputed from this buffer's Count, not copied. Example: a source of 1000
// points over 0..500 Hz gives 2 per Hz, but a 500-point copy gets 1.
void BufferBase::CopyRange(const BufferBase& source) {
  const float start = source.Start.load(relaxed);
  const float stop = source.Stop.load(relaxed);
  Start.store(start, relaxed);
  Stop.store(stop, relaxed);
  LevelMin.store(source.LevelMin.load(relaxed), relaxed);
  LevelMax.store(source.LevelMax.load(relaxed), relaxed);
  PointsPerHz.store(PointsPerHzOf(Count, start, stop), relaxed);
}

void BufferBase::Copy(BufferBase* source) {
  if (!source) return;
  // Count is taken before CopyRange so that the recomputed points per Hz uses the source's count.
  Count = source->Count;
  CopyRange(*source);
}

// ---------------------------------------------------------------------------------------------
// NormalBuffer

NormalBuffer::NormalBuffer(int count) : BufferBase(count) {
  // Count was already clamped by BufferBase(count).
  Guarded("NormalBuffer::NormalBuffer", [&] { Allocate(int(Count)); });
}

NormalBuffer::NormalBuffer(BufferBase* source) {
  Guarded("NormalBuffer::NormalBuffer", [&] {
    if (!source) ReportFatalError("NormalBuffer::NormalBuffer");
    // Allocating first gives Copy equal counts, so every level of a NormalBuffer source is copied.
    // A source of another type passes only its range, and the levels stay 0.
    Allocate(int(source->Count));
    Copy(source);
  });
}

NormalBuffer::NormalBuffer(const float* values, unsigned count) {
  Guarded("NormalBuffer::NormalBuffer", [&] {
    if (!values) ReportFatalError("NormalBuffer::NormalBuffer");
    Allocate(int(count));
    for (unsigned i = 0; i < count; ++i) Points[i].store(values[i], relaxed);
    // An empty source leaves the buffer unwritten.
    if (count > 0) MarkWritten();
  });
}

NormalBuffer::~NormalBuffer() { DeleteLevels(Points); }

void NormalBuffer::Allocate(int count) {
  DeleteLevels(Points);
  // Nulled before NewLevels, so that if it throws, Points does not still point at freed levels.
  Points = nullptr;
  Count = count > 0 ? unsigned(count) : 0u;
  Points = NewLevels(Count);
  // Fresh levels read 0 and hold no measurement yet.
  written_.store(false, relaxed);
}

// Read before it is set, so that the writes after the first leave the flag's cache line alone (the
// render pass reads the buffer's other members from it).
void NormalBuffer::MarkWritten() {
  if (!written_.load(relaxed)) written_.store(true, relaxed);
}

// Keeps the allocation and the range.
void NormalBuffer::Clear() {
  ZeroLevels(Points, Count);
  written_.store(false, relaxed);
}

// Copies range and levels. The point array is not reallocated: a source with more points than
// this buffer holds is copied only as far as this buffer reaches (the count stays this buffer's).
void NormalBuffer::Copy(BufferBase* source) {
  if (!source) return;
  Guarded("NormalBuffer::Copy", [&] {
    CopyRange(*source);
    CopyFrom(source, 0);
  });
}

void NormalBuffer::CopyFrom(BufferBase* source, unsigned offset) {
  // Only NormalBuffer sources have levels to copy; any other source is ignored.
  auto* normal = dynamic_cast<NormalBuffer*>(source);
  if (!normal || !normal->Points) return;
  for (unsigned i = 0; i < normal->Count; ++i) {
    // The 64-bit sum cannot wrap for large offsets. Example: 100 source points at offset 950 into
    // 1000 copy 50 points and then stop.
    const uint64_t target = uint64_t(offset) + i;
    if (target >= Count) break;
    Points[target].store(normal->Points[i].load(relaxed), relaxed);
    MarkWritten();
  }
}

void NormalBuffer::SetPoint(unsigned index, float value) {
  if (index >= Count) return;
  Points[index].store(value, relaxed);
  MarkWritten();
}

void NormalBuffer::SetPoints(const float* values, unsigned count, unsigned offset) {
  if (!values || offset >= Count) return;
  // Count - offset cannot underflow after the check above. Example: Count 1000, offset 990, count
  // 20 gives n = 10.
  const unsigned n = std::min(count, Count - offset);
  for (unsigned i = 0; i < n; ++i) Points[offset + i].store(values[i], relaxed);
  if (n > 0) MarkWritten();
}

float NormalBuffer::GetPoint(unsigned index) const {
  return index < Count ? Points[index].load(relaxed) : 0.0f;
}

// Stores only for a valid range: with no range (points per Hz <= 0) every frequency would land
// on a bogus index.
void NormalBuffer::Set(float frequency, float value) {
  const float perHz = PointsPerHz.load(relaxed);
  if (!(perHz > 0.0f)) return;
  // Example: Start 100 Hz, 2 points per Hz, frequency 150.7 gives 101.4, so point 101. A NaN
  // frequency fails the next check and is dropped.
  const double index = double((frequency - Start.load(relaxed)) * perHz);
  if (!(index > -1.0) || index >= double(Count)) return;  // truncation toward zero: (-1, 0) is 0
  Points[unsigned(index)].store(value, relaxed);
  MarkWritten();
}

void NormalBuffer::Resize(int count) {
  // Levels restart at 0 and the written flag clears; the range fields are not touched.
  Guarded("NormalBuffer::Resize", [&] { Allocate(count); });
}

void NormalBuffer::FillGaps(int from, int to) {
  // With Count 0, last is -1 and the loop does not run.
  const int last = std::min<long long>(to, (long long)Count - 1);
  // Starts at 1 at the least, since point 0 has no predecessor. Walking upward reads the level
  // just filled, so a run of zeros takes the last non-zero before it: 5,0,0,7 becomes 5,5,5,7.
  for (int i = std::max(from, 1); i <= last; ++i)
    if (Points[i].load(relaxed) == 0.0f) {
      Points[i].store(Points[i - 1].load(relaxed), relaxed);
      MarkWritten();
    }
}

// ---------------------------------------------------------------------------------------------
// WaterfallBuffer

WaterfallBuffer::WaterfallBuffer(unsigned width, unsigned rows) {
  Guarded("WaterfallBuffer::WaterfallBuffer", [&] {
    Width = width;
    RowCount = rows;
    // At least one slot even for 0 rows, so Rows is never null here and delete[] has an array to
    // free. The () makes every slot null.
    Rows = new SharedFloat*[rows > 0 ? rows : 1]();
    rowVersions_ = std::make_unique<std::atomic<uint64_t>[]>(rows > 0 ? rows : 1);
    for (unsigned r = 0; r < rows; ++r) {
      Rows[r] = NewLevels(width);
      rowVersions_[r].store(NewStamp(), relaxed);
    }
    // Starts on the last row, so the first advancing insert fills row rows - 1 and wraps to row 0.
    NextRow.store(rows > 0 ? rows - 1 : 0, relaxed);
  });
  Changed();
}

uint64_t ChangeStamped::NewStamp() {
  static std::atomic<uint64_t> lastStamp{0};
  // fetch_add returns the previous value, so the first stamp is 1 and 0 is never handed out.
  return lastStamp.fetch_add(1, relaxed) + 1;
}

// The release store pairs with the acquire load in ChangeStamp, so a reader that sees the new
// stamp also sees the levels written before it.
void ChangeStamped::Changed() { stamp_.store(NewStamp(), std::memory_order_release); }

WaterfallBuffer::~WaterfallBuffer() {
  if (!Rows) return;
  for (unsigned r = 0; r < RowCount; ++r) DeleteLevels(Rows[r]);
  delete[] Rows;
}

void WaterfallBuffer::Clear() {
  for (unsigned r = 0; r < RowCount; ++r) {
    ZeroLevels(Rows[r], Width);
    // Each row's version is renewed before the buffer stamp.
    RowWritten(r);
  }
  Changed();
}

void WaterfallBuffer::RowWritten(unsigned row) {
  // Stored after the row's levels; the release pairs with the acquire in RowVersion.
  rowVersions_[row].store(NewStamp(), std::memory_order_release);
}

uint64_t WaterfallBuffer::RowVersion(unsigned row) const {
  // An out-of-range row reads 0, which no issued stamp equals.
  return row < RowCount ? rowVersions_[row].load(std::memory_order_acquire) : 0;
}

void WaterfallBuffer::SetARow(unsigned row, const float* values) { SetARow(row, values, 1.0f); }

void WaterfallBuffer::SetARow(unsigned row, const float* values, float factor) {
  if (!values || row >= RowCount) return;
  // values must hold Width floats.
  for (unsigned i = 0; i < Width; ++i) Rows[row][i].store(values[i] * factor, relaxed);
  RowWritten(row);
  Changed();
}

void WaterfallBuffer::Advance(bool keepRow) {
  unsigned next = NextRow.load(relaxed);
  // keepRow leaves NextRow in place, so the next insert overwrites the same row.
  if (!keepRow) ++next;
  // Example: RowCount 4, next 3 becomes 4 and wraps to 0.
  if (next >= RowCount) next = 0;
  NextRow.store(next, relaxed);
  Changed();
}

void WaterfallBuffer::Insert(const float* values, bool keepRow) { Insert(values, keepRow, 1.0f); }

void WaterfallBuffer::Insert(const float* values, bool keepRow, float factor) {
  // With no rows there is nothing to write or advance.
  if (RowCount == 0) return;
  SetARow(NextRow.load(relaxed), values, factor);
  Advance(keepRow);
}

SharedFloat* WaterfallBuffer::GetBufferForDisplay(int age) const {
  // The age check also guarantees RowCount > 0 before the modulo in RingRowOfAge.
  if (age < 0 || unsigned(age) >= RowCount) return nullptr;
  return Rows[RingRowOfAge(NextRow.load(relaxed), age)];
}

unsigned WaterfallBuffer::RingRowOfAge(unsigned next, int age) const {
  // Example: RowCount 4, next 1: age 0 is row 2 and age 3 is row 1. The 64-bit sum cannot wrap.
  return unsigned((uint64_t(next) + 1 + unsigned(age)) % RowCount);
}

// ---------------------------------------------------------------------------------------------
// DigitalBuffer

DigitalBuffer::DigitalBuffer(unsigned count) {
  Guarded("DigitalBuffer::DigitalBuffer", [&] {
    Count = count;
    Channels = new SharedFloat*[ChannelCount]();
    // One run holds every channel: a buffer of short channels is one mapping (or heap block)
    // instead of ten, and its untouched levels stay free like those of a long one.
    const unsigned stride = std::max(count, 1u);
    // Rejects sizes whose ChannelCount * stride would overflow unsigned.
    if (stride > std::numeric_limits<unsigned>::max() / ChannelCount) throw std::bad_alloc();
    SharedFloat* levels = NewLevels(ChannelCount * stride);
    // Example: count 1000 puts channel c at levels + c * 1000 in a run of 10000.
    for (int c = 0; c < ChannelCount; ++c) Channels[c] = levels + size_t(c) * stride;
  });
}

DigitalBuffer::~DigitalBuffer() {
  if (!Channels) return;
  // Channels[0] is the start of the shared run, so one call frees every channel.
  DeleteLevels(Channels[0]);
  delete[] Channels;
}

void DigitalBuffer::Clear(int channel) {
  if (channel < 0 || channel >= ChannelCount) return;
  ZeroLevels(Channels[channel], Count);
  written_[size_t(channel)].store(false, relaxed);
}

void DigitalBuffer::Clear() {
  for (int c = 0; c < ChannelCount; ++c) Clear(c);
}

// As NormalBuffer::MarkWritten: read first, so that later writes leave the flag's cache line alone.
void DigitalBuffer::MarkWritten(int channel) {
  // No bounds check here; every caller checks the channel first.
  std::atomic<bool>& written = written_[size_t(channel)];
  if (!written.load(relaxed)) written.store(true, relaxed);
}

bool DigitalBuffer::Written(int channel) const {
  return channel >= 0 && channel < ChannelCount && written_[size_t(channel)].load(relaxed);
}

void DigitalBuffer::Copy(const float* values, int channel, float factor) {
  if (!values || channel < 0 || channel >= ChannelCount) return;
  // values must hold Count floats.
  for (unsigned i = 0; i < Count; ++i) Channels[channel][i].store(values[i] * factor, relaxed);
  if (Count > 0) MarkWritten(channel);
}

// DigitalBuffer is not a BufferBase, hence the shared template with the same rules.
void DigitalBuffer::SetRange(float start, float stop, float levelMin, float levelMax) {
  StoreRange(*this, start, stop, levelMin, levelMax);
}

void DigitalBuffer::CopyFrom(DigitalBuffer* source, unsigned offset) {
  if (!source) return;
  for (int c = 0; c < ChannelCount; ++c)
    for (unsigned j = 0; j < source->Count; ++j) {
      const uint64_t target = uint64_t(offset) + j;
      // break leaves only the inner loop, so every channel is still copied with the same clipping
      // as NormalBuffer::CopyFrom.
      if (target >= Count) break;
      Channels[c][target].store(source->Channels[c][j].load(relaxed), relaxed);
      MarkWritten(c);
    }
}

void DigitalBuffer::Shift(unsigned channel, int offset) {
  if (channel >= unsigned(ChannelCount) || offset == 0) return;
  SharedFloat* points = Channels[channel];
  const long long n = Count;
  auto sourceValue = [&](long long i) {
    const long long from = i - offset;
    return from >= 0 && from < n ? points[from].load(relaxed) : 0.0f;
  };
  // A positive offset moves levels up and runs from the top, so each level is read before it is
  // overwritten; a negative one runs from the bottom. Vacated points read 0. Example: offset 2
  // turns a,b,c,d,e into 0,0,a,b,c.
  if (offset > 0)
    for (long long i = n - 1; i >= 0; --i) points[i].store(sourceValue(i), relaxed);
  else
    for (long long i = 0; i < n; ++i) points[i].store(sourceValue(i), relaxed);
}

void DigitalBuffer::ShiftAll(int offset) {
  for (unsigned c = 0; c < unsigned(ChannelCount); ++c) Shift(c, offset);
}

float DigitalBuffer::Get(int channel, unsigned index) const {
  if (channel < 0 || channel >= ChannelCount || index >= Count) return 0.0f;
  return Channels[channel][index].load(relaxed);
}

void DigitalBuffer::SetValue(int channel, unsigned index, float value) {
  if (channel < 0 || channel >= ChannelCount || index >= Count) return;
  Channels[channel][index].store(value, relaxed);
  MarkWritten(channel);
}

void DigitalBuffer::SetValues(int channel, const float* values, unsigned count, unsigned offset) {
  if (!values || channel < 0 || channel >= ChannelCount || offset >= Count) return;
  // Same clipping as NormalBuffer::SetPoints.
  const unsigned n = std::min(count, Count - offset);
  for (unsigned i = 0; i < n; ++i) Channels[channel][offset + i].store(values[i], relaxed);
  if (n > 0) MarkWritten(channel);
}

// ---------------------------------------------------------------------------------------------
// DigitalWaterBuffer

DigitalWaterBuffer::DigitalWaterBuffer(unsigned points, unsigned rows) {
  Guarded("DigitalWaterBuffer::DigitalWaterBuffer", [&] {
    PointsPerRow = points;
    RowCount = rows;
    Rows = new DigitalBuffer*[rows > 0 ? rows : 1]();
    // Each row is a full ten-channel buffer of points levels.
    for (unsigned r = 0; r < rows; ++r) Rows[r] = new DigitalBuffer(points);
    // Unlike WaterfallBuffer, the first insert writes row 0.
    NextRow.store(0, relaxed);
  });
  Changed();
}

DigitalWaterBuffer::~DigitalWaterBuffer() {
  if (!Rows) return;
  for (unsigned r = 0; r < RowCount; ++r) delete Rows[r];
  delete[] Rows;
}

void DigitalWaterBuffer::Clear() {
  for (unsigned r = 0; r < RowCount; ++r) Rows[r]->Clear();
  Changed();
}

void DigitalWaterBuffer::Insert(const float* values, int channel, float factor, bool keepRow) {
  if (RowCount == 0) return;
  int next = NextRow.load(relaxed);
  // Only one channel of the row is written and the others keep their levels. With keepRow set,
  // several channels can fill one row before the last call advances.
  Rows[next]->Copy(values, channel, factor);
  if (!keepRow) ++next;
  if (next >= int(RowCount)) next = 0;
  NextRow.store(next, relaxed);
  Changed();
}

SharedFloat* DigitalWaterBuffer::GetBufferForDisplay(int age, int channel) const {
  if (age < 0 || unsigned(age) >= RowCount) return nullptr;
  if (channel < 0 || channel >= DigitalBuffer::ChannelCount) return nullptr;
  // The same ring mapping as WaterfallBuffer::RingRowOfAge.
  const unsigned row = unsigned((uint64_t(NextRow.load(relaxed)) + 1 + unsigned(age)) % RowCount);
  return Rows[row]->Channels[channel];
}

// ---------------------------------------------------------------------------------------------
// Free functions

int CalcPixelY(NormalBuffer* buffer, int index, int height) {
  if (!buffer) return 0;
  // A negative index maps as level 0.
  const float value = index >= 0 ? buffer->GetPoint(unsigned(index)) : 0.0f;
  return CalcPixelY(height, value, buffer->LevelMin.load(relaxed), buffer->LevelMax.load(relaxed));
}

int CalcPixelY(DigitalBuffer* buffer, int channel, unsigned index, int height) {
  if (!buffer) return 0;
  return CalcPixelY(height, buffer->Get(channel, index), buffer->LevelMin.load(relaxed),
                    buffer->LevelMax.load(relaxed));
}

void RescaleRawAD(unsigned char* data, int count) {
  if (!data) return;
  const double factor = 255.0 / 191.0;
  for (int i = 0; i < count; ++i) {
    // Samples below 64 clamp to 0, and the product is truncated. Example: 128 gives 64 * 255 / 191
    // = 85.4, so 85.
    const int above = data[i] >= 64 ? data[i] - 64 : 0;
    data[i] = static_cast<unsigned char>(int(above * factor));
  }
}

// The parallel bus and the USB-PIC behind it: a byte-stream command parser (bursts may be
// split or joined anyhow), the synthesisers, the AD converter, sweeps and the EEPROM.
#include "sim/Model.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace usb2sim {

namespace {

// The synthesiser frequency is word × (this clock + scenario ddsClockErrorHz) / 2^28; e.g. word
// 2^23 with zero clock error gives 80e6 / 32 = 2.5 MHz.
constexpr double kDds28Clock = 80e6;
constexpr double kTwoTo28 = 268435456.0;
constexpr uint8_t kSoundPrefix = 128;
// Returned by the length tables for an opcode they do not list; Feed then drops the command as
// unknown.
constexpr size_t kUnknown = std::numeric_limits<size_t>::max();
// Added to delay_ once for each ParOut or ParIn call, however many bytes the call carries.
constexpr double kCommandSeconds = 0.0001;    // one transfer
constexpr double kConversionSeconds = 20e-6;  // one AD conversion in a sweep

// Total length of a USB-PIC command with its opcode; e.g. 13 takes 20 bytes: the opcode, a record
// number and the 18 record bytes that Execute copies.
size_t UsbPicLength(uint8_t cmd) {
  switch (cmd) {
    case 1:
    case 5:
    case 19:
      return 1;
    case 2:
    case 3:
    case 4:
    case 14:
    case 32:
      return 2;
    case 33:
      return 3;
    case 11:
      return 4;
    case 17:
    case 24:
      return 5;
    case 18:
      return 6;
    case 12:
      return 11;
    case 20:
    case 23:
    case 29:
    case 30:
      return 12;
    case 13:
      return 20;
    default:
      return kUnknown;
  }
}

// Counted from the sound opcode on, so CommandLength adds one for the prefix; e.g. 143 makes a
// 6-byte command in all.
size_t SoundPicLength(uint8_t cmd) {  // without the prefix
  switch (cmd) {
    case 130:
    case 138:
      return 1;
    case 131:
    case 132:
    case 136:
    case 137:
    case 139:
    case 140:
    case 142:
      return 4;
    case 143:
      return 5;
    default:
      return kUnknown;
  }
}

// The first byte is the most significant: Be16 of {0x12, 0x34} is 0x1234, and Be24 and Be32 build
// on the shorter readers.
uint32_t Be16(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }
uint32_t Be24(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 16) | Be16(p + 1); }
uint32_t Be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | Be24(p + 1); }

}  // namespace

// Bytes are parsed one at a time, so a command may span several calls and one call may hold
// several commands; after an injected failure the rest of this call's bytes are not fed.
int Model::ParOut(const uint8_t* data, uint32_t count) {
  if (!data && count > 0) {
    lastError_ = kErrBadArgument;
    return 0;
  }
  delay_ += kCommandSeconds;
  bool failed = false;
  for (uint32_t i = 0; i < count && !failed; ++i) Feed(data[i], failed);
  return failed ? 0 : 1;
}

// Executed commands append to answer_ and reads consume it front to back, with answerRead_ marking
// how much was taken.
int Model::ParIn(uint8_t* data, uint32_t count) {
  if (!data && count > 0) {
    lastError_ = kErrBadArgument;
    return 0;
  }
  delay_ += kCommandSeconds;
  const size_t available = answer_.size() - answerRead_;
  // A short queue is discarded whole, not only the bytes asked for; e.g. 3 bytes queued and 4
  // asked: all 3 are lost and the delay grows by parTimeoutMs_ / 1000, 1 s by default.
  if (available < count) {
    // the answer never comes complete: the module waits out its timeout, the bytes are lost
    answer_.clear();
    answerRead_ = 0;
    lastError_ = kErrParTimeout;
    delay_ += parTimeoutMs_ / 1000.0;
    return 0;
  }
  if (count > 0) std::memcpy(data, answer_.data() + answerRead_, count);
  answerRead_ += count;
  // Resetting once everything is read keeps answer_ from growing across calls.
  if (answerRead_ == answer_.size()) {
    answer_.clear();
    answerRead_ = 0;
  }
  return 1;
}

// Drops a half-parsed command, unread answers, a sound data phase and half-received DDS word
// pairs, so the next byte is parsed as a new opcode.
void Model::FlushBus() {
  command_.clear();
  answer_.clear();
  answerRead_ = 0;
  writeLeft_ = 0;
  writeArea_ = -1;
  ddsPhase_.fill(0);
}

// Needs at least one byte in command_; a lone prefix gives 0 until the sound opcode arrives.
size_t Model::CommandLength() const {
  if (command_[0] != kSoundPrefix) return UsbPicLength(command_[0]);
  if (command_.size() < 2) return 0;
  const size_t n = SoundPicLength(command_[1]);
  return n == kUnknown ? kUnknown : n + 1;
}

void Model::Feed(uint8_t b, bool& failed) {
  // During a sound data phase bytes skip the parser; the offset wraps by the area size.
  if (writeLeft_ > 0) {  // data phase of a sound write
    std::vector<uint8_t>& mem = SoundArea(writeArea_, writeBlock_);
    mem[writeOffset_ % mem.size()] = b;
    ++writeOffset_;
    --writeLeft_;
    return;
  }
  command_.push_back(b);
  const size_t length = CommandLength();
  // The whole partial command goes, so for a prefixed command both the prefix and the unknown byte
  // are dropped.
  if (length == kUnknown) {  // unknown opcode: dropped, the stream resynchronises on the next byte
    ++unknownCommands_;
    lastError_ = kErrUnknownCommand;
    command_.clear();
    return;
  }
  if (length == 0 || command_.size() < length) return;
  const uint8_t opcode = command_[0] == kSoundPrefix ? command_[1] : command_[0];
  // Checked only once the command is complete, so a failing command still consumes its full length
  // before it is discarded.
  if (scenario_.failCommands.count(opcode) != 0) {
    ++failedCommands_;
    lastError_ = kErrInjected;
    failed = true;
    command_.clear();
    return;
  }
  // command_ is emptied before the handler runs, so it holds nothing for the bytes fed next.
  const std::vector<uint8_t> c = std::move(command_);
  command_.clear();
  if (c[0] == kSoundPrefix)
    ExecuteSound(c);
  else
    Execute(c);
}

void Model::Execute(const std::vector<uint8_t>& c) {
  switch (c[0]) {
    case 1:
      Answer(Sample(adChannel_));
      break;
    case 2:
      // Only channels 0..6 are accepted, one per adSelections_ counter; others leave the channel
      // unchanged.
      if (c[1] <= 6) {
        adChannel_ = c[1];
        ++adSelections_[c[1]];
      } else
        lastError_ = kErrBadArgument;
      break;
    case 3: {
      // A count of 0 is taken as 1; the average truncates, e.g. samples 10, 11, 13 give 34 / 3 =
      // 11.
      const unsigned n = std::max<unsigned>(1, c[1]);
      unsigned sum = 0;
      for (unsigned i = 0; i < n; ++i) sum += Sample(adChannel_);
      Answer(static_cast<uint8_t>(sum / n));
      delay_ += n * kConversionSeconds;
      break;
    }
    case 4:
      // One answer byte per conversion; a count of 0 answers nothing.
      for (unsigned i = 0; i < c[1]; ++i) Answer(Sample(adChannel_));
      delay_ += c[1] * kConversionSeconds;
      break;
    case 5:
      Answer(static_cast<uint8_t>(scenario_.picVersion >> 8));
      Answer(static_cast<uint8_t>(scenario_.picVersion & 0xFF));
      break;
    case 11:
      WriteDdsWord(c[3], static_cast<uint16_t>(Be16(&c[1])));
      break;
    case 12:
      // Short form: count is byte 8 alone, conversions byte 9, synthesiser byte 10.
      Sweep28(c, c[8], c[9], c[10], false);
      break;
    case 13:
      if (c[1] < records_.size()) {
        std::copy(c.begin() + 2, c.begin() + 20, records_[c[1]].begin());
        SaveEepromFile();
      } else {
        lastError_ = kErrBadArgument;
      }
      break;
    case 14:
      // An out-of-range record answers 18 bytes of 0xFF instead of setting an error.
      for (size_t i = 0; i < 18; ++i) Answer(c[1] < records_.size() ? records_[c[1]][i] : uint8_t{0xFF});
      break;
    case 17:
      // Any subcommand other than 1 is ignored, as is any other than 4 for opcode 18.
      if (c[1] == 1) dds400Control_ = Be24(&c[2]);
      break;
    case 18:
      if (c[1] == 4) TuneDds400(Be32(&c[2]));
      break;
    case 19:
      dds400Word_ = 0;
      dds400Control_ = 0;
      ++dds400Resets_;
      break;
    case 20:
      Sweep28(c, Be16(&c[8]), c[10], c[11], false);
      break;
    case 30:
      Sweep28(c, Be16(&c[8]), c[10], c[11], true);
      break;
    case 23:
      Sweep400(c, false);
      break;
    case 29:
      Sweep400(c, true);
      break;
    case 24:
      TuneDds400(Be32(&c[1]));
      break;
    case 32:
      // The index is one byte, so it always falls inside the 256 cells.
      Answer(eeprom_[c[1]]);
      break;
    case 33:
      eeprom_[c[1]] = c[2];
      SaveEepromFile();
      break;
    default:
      break;
  }
}

// 16-bit words to a 28-bit DDS: a control word (bits 15-14 = 00; 0x2000 = output on, two
// frequency writes follow; bits 7-6 set = sleep, e.g. 0x00C0 = off), then frequency data
// words (bits 15-14 = 01) carrying bits 13-0 first and bits 27-14 second.
void Model::WriteDdsWord(uint8_t dds, uint16_t word) {
  if (dds >= dds_.size()) {
    lastError_ = kErrBadArgument;
    return;
  }
  // A control word restarts the pairing, so the next data word is taken as the low half.
  if ((word & 0xC000) == 0x0000) {
    dds_[dds].on = (word & 0x00C0) == 0;
    ddsPhase_[dds] = 0;
  } else if ((word & 0xC000) == 0x4000) {
    if (ddsPhase_[dds] == 0) {
      ddsLow_[dds] = word & 0x3FFF;
      ddsPhase_[dds] = 1;
    } else {
      // e.g. low word 0x4001 then high word 0x4002 give (2 << 14) | 1 = 0x8001; words with top
      // bits 10 or 11 are ignored.
      TuneDds(dds, (static_cast<uint32_t>(word & 0x3FFF) << 14) | ddsLow_[dds]);
      ddsPhase_[dds] = 0;
    }
  }
}

void Model::TuneDds(int dds, uint32_t word) {
  DdsState& d = dds_[static_cast<size_t>(dds)];
  // Tuning also switches the synthesiser on, even after a sleep control word.
  d.word = word & 0x0FFFFFFF;
  d.frequencyHz = d.word * (kDds28Clock + scenario_.ddsClockErrorHz) / kTwoTo28;
  d.on = true;
}

void Model::TuneDds400(uint32_t word) { dds400Word_ = word; }

// One answer per sweep point: the average of the conversions, or their minimum and maximum.
void Model::AnswerPoint(int conversions, bool words) {
  unsigned sum = 0;
  uint8_t lo = 255, hi = 0;
  // Channels 0 and 1 go through the RF scene: its power is prepared once per point, and each
  // conversion is floored at the generator level.
  if (adChannel_ <= 1) {
    const PointPower power = scene_.Prepare(Listen(adChannel_));
    const uint8_t generator = GeneratorLevel(adChannel_);
    for (int i = 0; i < conversions; ++i) {
      const uint8_t v = std::max(scene_.Convert(power, rng_), generator);
      sum += v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  } else {
    for (int i = 0; i < conversions; ++i) {
      const uint8_t v = Sample(adChannel_);
      sum += v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  if (words) {
    Answer(lo);
    Answer(hi);
  } else {
    // Truncating average, e.g. conversions 100 and 101 answer 100.
    Answer(static_cast<uint8_t>(sum / static_cast<unsigned>(conversions)));
  }
}

// Header: start word (4 bytes), step word (3 bytes), count, param, dds. The DDS steps through
// the points and stays on the last one.
void Model::Sweep28(const std::vector<uint8_t>& c, uint32_t count, uint8_t param, uint8_t dds, bool words) {
  ++sweeps_;
  const uint32_t start = Be32(&c[1]);
  const uint32_t step = Be24(&c[5]);
  const int conversions = std::max<int>(1, param);
  // With a bad synthesiser number the sweep still answers every point, only without tuning.
  const bool validDds = dds < dds_.size();
  if (!validDds) lastError_ = kErrBadArgument;
  answer_.reserve(answer_.size() + count * (words ? 2u : 1u));
  for (uint32_t i = 0; i < count; ++i) {
    // Computed in 64 bits and masked, so the word wraps at 28 bits: start 0x0FFFFFFF, step 2 gives
    // 0x00000001 at the second point.
    if (validDds) TuneDds(dds, static_cast<uint32_t>((start + static_cast<uint64_t>(i) * step) & 0x0FFFFFFF));
    AnswerPoint(conversions, words);
  }
  // e.g. 100 points of 4 conversions add 100 × 4 × 20 µs = 8 ms.
  delay_ += count * conversions * kConversionSeconds;
}

// Header: start word (4 bytes), step word (4 bytes), count (2 bytes), param.
void Model::Sweep400(const std::vector<uint8_t>& c, bool words) {
  ++sweeps_;
  const uint32_t start = Be32(&c[1]);
  const uint32_t step = Be32(&c[5]);
  // Count is two bytes here, so up to 65535 points, and the word wraps at 32 bits.
  const uint32_t count = Be16(&c[9]);
  const int conversions = std::max<int>(1, c[11]);
  answer_.reserve(answer_.size() + count * (words ? 2u : 1u));
  for (uint32_t i = 0; i < count; ++i) {
    TuneDds400(static_cast<uint32_t>((start + static_cast<uint64_t>(i) * step) & 0xFFFFFFFF));
    AnswerPoint(conversions, words);
  }
  delay_ += count * conversions * kConversionSeconds;
}

}  // namespace usb2sim

#pragma once
// Random numbers dealt from a seed text instead of the clock, so that everyone who plays a
// seed and makes the same choices gets the same boards. Each site reads its hundredths from a
// stream of its own; the pick itself (running value, window, refusals) works as it does on the
// clock.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "clock.h"
#include "random.h"

namespace console {

inline constexpr std::size_t kMaxSeedBytes = 64;

// Why a text cannot be a seed (empty, longer than kMaxSeedBytes, not UTF-8, a control
// character), or nothing when it can.
std::string seed_problem(std::string_view text);
// Whether a daily seed is a day: YYYY-MM-DD, a date the calendar has (no 2027-02-30).
bool is_day_text(std::string_view text);
// The seed as the game's screen shows it: each character as its MIK byte, "?" where MIK has none.
std::string seed_as_mik(std::string_view text);
// How the screen, the listings and the watchers name a seeded run: "SEED zebra",
// "DAILY 2026-12-25"; `text` in whatever code the caller shows it.
std::string seed_label(std::string_view text, bool daily);

// A reproducible stream of hundredths: the same key gives the same values on every machine.
class StreamClock : public Clock {
 public:
  void start(std::uint64_t key) { state_ = key; }
  // Where the stream stands: start(state()) goes on with the same values.
  std::uint64_t state() const { return state_; }
  // The next value of the stream in the hundredths; the rest of the time of day is 0.
  TimeOfDay now() override;

 private:
  std::uint64_t state_ = 0;
};

// The key of a stream: the seed, what the stream is for, and the numbers that pick it out.
std::uint64_t stream_key(std::string_view seed, std::string_view purpose,
                         std::initializer_list<int> numbers);

class SeededRandom {
 public:
  explicit SeededRandom(std::string seed) : seed_(std::move(seed)) {}
  const std::string& seed() const { return seed_; }

  // A new game: its first board is board 0 again.
  void restart() { boards_ = 0; }
  // The next board: the window and the running values start as at program start, the board's
  // stream follows from the seed, the board's number and its shape alone, and F1 and the list
  // of hidden numbers get streams of their own for this board.
  void start_board(RandomState& random, int rows, int cols, int low_border, int limit);
  // Boards dealt since the last restart().
  unsigned boards() const { return boards_; }

  Clock& clock(DrawSite site) { return stream(site); }

  // How far the seed has been dealt: a run that goes on from here deals what this one would.
  struct Position {
    unsigned boards = 0;
    std::array<std::uint64_t, 3> streams{};
    bool operator==(const Position&) const = default;
  };
  Position position() const;
  void go_to(const Position& at);

 private:
  StreamClock& stream(DrawSite site) { return streams_[static_cast<std::size_t>(site)]; }

  std::string seed_;
  unsigned boards_ = 0;
  std::array<StreamClock, 3> streams_;
};

}  // namespace console

#pragma once
// The help key, F5 (also Alt-5 and Ctrl-F 5), on every screen: a page on the screen at hand,
// its keys, what they cost now and what its words mean, from the view the screen waits at.
// Any key gives the screen back cell for cell, and the F5 then reaches the game as any key
// the screen has no use for does, so the game goes on exactly as it would have.
#include <chrono>
#include <optional>

#include "app/app.h"
#include "console/keys.h"

namespace run {

// Draws the page of `page` over the whole screen: its title on row 0, its lines from row 2 and
// on row 24 how to go back.
void draw_help(console::Console& con, const sumgrid::HelpPage& page);

class HelpKeys : public console::KeySource {
 public:
  explicit HelpKeys(console::KeySource& inner) : inner_(inner) {}
  // Until attached the keys pass untouched.
  void attach(sumgrid::App& app) { app_ = &app; }

  std::optional<console::Input> poll_input(int wait_ms) override;
  console::Input read_input() override;
  std::optional<std::chrono::seconds> consume_time_stopped() override { return inner_.consume_time_stopped(); }

 private:
  // What a wait took, the help page shown first when it is F5's scan code.
  console::Input took(console::Input in);
  void show_help();
  void note_view();

  console::KeySource& inner_;
  sumgrid::App* app_ = nullptr;
  bool after_zero_ = false;  // the last key handed on was the 0 of an extended key
  const sumgrid::TextView* view_ = nullptr;  // the screen at hand: the last view a wait named
  int line_ = 0;
};

}  // namespace run

/*
 * Turns each storage fault into its message and writes it through the app's console, ending the
 * line every time; show_faults simply repeats show_fault over a list.
 */
#include "fault_message.h"

namespace pages {

using sumgrid::App;
using storage::Fault;

namespace {

void message_line(App& app, std::string_view text) {
  app.con.write_text(text);
  app.con.new_line();
}

}  // namespace

void show_fault(App& app, const Fault& fault) {
  switch (fault.kind) {
    case Fault::Kind::open:
      app.con.write_glyphs(fault.name);  // the name's bytes are cells, not commands
      app.con.write_text(kOpenFailed);
      // Adds one more blank after the message and, through message_line, ends the line.
      message_line(app, " ");
      return;
    case Fault::Kind::create: message_line(app, kCreateFailed); return;
    case Fault::Kind::read: message_line(app, kReadFailed); return;
    case Fault::Kind::write: message_line(app, kWriteFailed); return;
  }
}

void show_faults(App& app, std::span<const Fault> faults) {
  for (const Fault& f : faults) show_fault(app, f);
}

}  // namespace pages

/*
 * Builds the folder path for a seed's score tables, escaping the seed so that it stays a single
 * path component.
 */
#include "seed_tables.h"

namespace storage {

std::string seed_folder_name(std::string_view seed, bool daily) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = daily ? "daily/" : "seeds/";
  for (char c : seed) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                       b == '-' || b == '_';
    if (plain) {
      name.push_back(c);
    } else {
      // "%" is itself escaped, so different seeds never share a name: "a.b" becomes "a%2Eb", and
      // "a%2Eb" becomes "a%252Eb".
      name.push_back('%');
      name.push_back(kHex[b >> 4]);
      name.push_back(kHex[b & 0xF]);
    }
  }
  return name;
}

std::filesystem::path seed_tables_dir(const std::filesystem::path& dir, std::string_view seed, bool daily) {
  return dir / seed_folder_name(seed, daily);
}

}  // namespace storage
